#pragma once
// Rules that drop a whole source folder (a small AVCHD or PRIVATE tree, an application bundle)
// by its name or name extension and the total size of its regular files. The rules are typed by
// the user as one setting text such as "AVCHD<2MB;PRIVATE<1MB". Plain values and pure
// functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::CopyEngine {

struct BundleRule {
    enum class Op { lessThan, greaterThan };

    // Lower-case, without a leading full stop when parsed; a rule built directly is used as given.
    std::string target;
    Op op = Op::lessThan;
    std::int64_t thresholdBytes = 0;

    // "<" or ">"; none for anything else.
    static std::optional<Op> opFromRaw(std::string_view raw);
    static std::string_view rawValue(Op op);

    // The folder's lower-cased name, or its non-empty lower-cased extension, equals the target.
    bool targets(std::string_view dirName) const;
    // Strict comparison: a size equal to the threshold satisfies neither operator.
    bool satisfied(std::int64_t sizeBytes) const;
    // "AVCHD < 2 MB".
    std::string display() const;

    friend bool operator==(const BundleRule&, const BundleRule&) = default;
};

namespace BundleRules {

// The setting text into rules, in text order, duplicates kept. Pieces it cannot read are left
// out silently; never fails.
std::vector<BundleRule> parse(std::string_view text);
// Decimal sizes such as "2MB", "1.5 GB" or "512"; the same reading as every typed size.
std::optional<std::int64_t> parseSize(std::string_view text);
// "2 MB", "1.5 GB", "999 B".
std::string formatBytes(std::int64_t bytes);

// The cheap test made before a folder is measured.
bool anyTargets(std::string_view dirName, const std::vector<BundleRule>& rules);
// Some rule both targets the folder and is satisfied by its size; rules for one target are
// alternatives.
bool shouldSkip(std::string_view dirName, std::int64_t sizeBytes, const std::vector<BundleRule>& rules);

}  // namespace BundleRules
}  // namespace marlox::CopyEngine
