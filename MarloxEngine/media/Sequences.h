#pragma once
// Numbered runs of DPX and OpenEXR frames, one file per frame in one folder, treated as one
// clip: recognising a frame file by its name, grouping files into runs, and a run's range,
// holes and coverage sentence. Pure functions of their arguments; any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox::Sequences {

// Lower-case extensions that can form a run.
inline constexpr std::array<std::string_view, 2> extensions{"dpx", "exr"};
// A run needs at least this many files; its frame numbers need at least three digits.
inline constexpr int minimumFrames = 3;
inline constexpr int minimumDigits = 3;

// What the name of one frame file says.
struct Member {
    std::string prefix;  // before the frame number; may be empty
    std::int64_t frame = 0;
    int digits = 0;      // as written, leading zeros included
    std::string ext;     // lower-cased

    friend bool operator==(const Member&, const Member&) = default;
};

// What makes files members of one run. Texts compare case-sensitively, canonically equivalent
// forms being equal, so the hash is over their NFC forms.
struct Key {
    std::string directory;  // the folder part of the relative path, "" at the top
    std::string prefix;
    int digits = 0;
    std::string ext;

    friend bool operator==(const Key& a, const Key& b);
    std::size_t hash() const;
};

// A closed range of frame numbers.
struct FrameRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    friend bool operator==(const FrameRange&, const FrameRange&) = default;
};

// One run.
struct FrameSequence {
    Key key;
    std::vector<std::int64_t> frames;  // present numbers, ascending, each once
    std::int64_t totalBytes = 0;       // every file counted into the run, duplicates included

    FrameSequence() = default;
    // Sorts the frame numbers and keeps each once.
    FrameSequence(Key key, std::vector<std::int64_t> frames, std::int64_t totalBytes);

    friend bool operator==(const FrameSequence&, const FrameSequence&) = default;

    // Lowest and highest frame number; 0 without frames.
    std::int64_t first() const { return frames.empty() ? 0 : frames.front(); }
    std::int64_t last() const { return frames.empty() ? 0 : frames.back(); }
    std::int64_t fileCount() const { return static_cast<std::int64_t>(frames.size()); }
    // last − first + 1, saturating; 0 without frames.
    std::int64_t expectedCount() const;

    // A frame number written with the run's digit count, "-" before the zeros when negative.
    std::string padded(std::int64_t frame) const;
    // "SHOT_[0001-0120].dpx".
    std::string displayName() const;

    // Missing numbers between first and last, given the delivered ones; delivered numbers
    // outside that span are ignored.
    std::vector<FrameRange> gaps(const std::set<std::int64_t>& delivered) const;
    // The holes in the run itself.
    std::vector<FrameRange> gaps() const;
    bool isComplete() const { return gaps().empty(); }
    bool isWhole(const std::set<std::int64_t>& delivered) const { return gaps(delivered).empty(); }

    // "5 of 10 frames, missing 0004–0006, 0008–0009" or "120 frames, complete".
    EngineText coverageText(const std::set<std::int64_t>& delivered) const;
    // English, over the run's own frame numbers.
    std::string coverageSentence() const;
    std::string coverageSentence(const std::set<std::int64_t>& delivered) const;
    std::string coverageSentence(const std::set<std::int64_t>& delivered, ReportLanguage language) const;

private:
    std::set<std::int64_t> frameSet() const { return {frames.begin(), frames.end()}; }
};

// One file offered for grouping.
struct File {
    std::string rel;  // relative path, "/" between components
    std::int64_t size = 0;
};

struct Grouping {
    std::vector<FrameSequence> sequences;  // in the order of each run's first file
    std::vector<std::string> loose;        // everything else, in input order
};

// None when the name (one path component) is no frame file.
std::optional<Member> member(std::string_view name);
std::optional<Key> key(std::string_view name, std::string_view directory);
// The key of a relative path: its last component is the name, the rest the directory.
std::optional<Key> key(std::string_view rel);
Grouping group(const std::vector<File>& files);

}  // namespace marlox::Sequences

template <> struct std::hash<marlox::Sequences::Key> {
    std::size_t operator()(const marlox::Sequences::Key& k) const { return k.hash(); }
};
