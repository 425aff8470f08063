#pragma once
// Where the files of a verification record go and what they are called: a name from the target
// and the moment the check finished, the folder beside the target, and the write of one form
// under the first free name ("S.pdf", "S (2).pdf" … "S (99).pdf"), each name taken by exclusive
// creation so nothing already there is ever replaced. Synchronous; any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "verify/VerifyRecord.h"

namespace marlox::VerifyRecordFile {

enum class Format { pdf, text, json };
std::string_view rawValue(Format format);
std::optional<Format> formatFromRawValue(std::string_view raw);
std::string_view fileExtension(Format format);

struct Written {
    std::filesystem::path file;
    friend bool operator==(const Written&, const Written&) = default;
};
// One sentence, in the application language, saying that nothing was saved and why.
struct Failed {
    std::string sentence;
    friend bool operator==(const Failed&, const Failed&) = default;
};
using Outcome = std::variant<Written, Failed>;

// "Verification <name> <yyyy-MM-dd HHmm>" in the given time zone (an ICU zone ID; empty is the
// system's).
std::string stem(const VerifyRecord& record, const std::string& timeZone = {});
// Slashes, colons, backslashes, NUL, control and format characters become "-"; leading dots and
// dashes go; at most 80 characters; "folder" when nothing is left.
std::string safeComponent(std::string_view name);
// The parent folder, or the target itself when it is "/" or the root of a mounted volume.
std::filesystem::path besideDirectory(const std::filesystem::path& target);
Outcome write(std::string_view bytes, const std::string& stem, Format format, const std::filesystem::path& folder);

}  // namespace marlox::VerifyRecordFile
