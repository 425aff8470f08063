#pragma once
// The digests of one skip proof: a file already at the destination counts as an earlier copy
// only when, in this run, both files were read in full and gave the same digest. Plain value.
#include <optional>
#include <string>

namespace marlox::CopyEngine {

struct SkipProof {
    std::optional<std::string> source;       // the whole source file, the run's algorithm
    std::optional<std::string> companion;    // the source file in the legacy kind, when that list is kept
    std::optional<std::string> destination;  // the copy read back; none when that read failed

    // The companion never takes part: it only feeds the legacy list.
    bool holds() const { return source && destination && *source == *destination; }
    friend bool operator==(const SkipProof&, const SkipProof&) = default;
};

}  // namespace marlox::CopyEngine
