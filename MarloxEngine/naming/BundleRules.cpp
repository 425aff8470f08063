#include "naming/BundleRules.h"

#include <fmt/format.h>

#include "naming/Tokens.h"
#include "text/ByteFormat.h"
#include "text/UnicodeText.h"

namespace marlox::CopyEngine {

std::optional<BundleRule::Op> BundleRule::opFromRaw(std::string_view raw) {
    if (raw == "<") return Op::lessThan;
    if (raw == ">") return Op::greaterThan;
    return std::nullopt;
}

std::string_view BundleRule::rawValue(Op op) { return op == Op::lessThan ? "<" : ">"; }

bool BundleRule::targets(std::string_view dirName) const {
    if (UnicodeText::lowercased(dirName) == target) return true;
    const std::string_view extension = Tokens::extensionOf(dirName);
    return !extension.empty() && UnicodeText::lowercased(extension) == target;
}

bool BundleRule::satisfied(std::int64_t sizeBytes) const {
    return op == Op::greaterThan ? sizeBytes > thresholdBytes : sizeBytes < thresholdBytes;
}

std::string BundleRule::display() const {
    return fmt::format("{} {} {}", UnicodeText::uppercased(target, icu::Locale::getRoot()), rawValue(op),
                       BundleRules::formatBytes(thresholdBytes));
}

namespace BundleRules {

std::vector<BundleRule> parse(std::string_view text) {
    std::vector<BundleRule> rules;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string piece = UnicodeText::trimHorizontal(text.substr(start, end - start));
        start = end + 1;
        const std::size_t at = piece.find_first_of("<>");
        if (at == std::string::npos) continue;
        std::string name = UnicodeText::lowercased(UnicodeText::trimHorizontal(std::string_view(piece).substr(0, at)));
        if (name.starts_with('.')) name.erase(0, 1);
        if (name.empty()) continue;
        const auto size = parseSize(UnicodeText::trimHorizontal(std::string_view(piece).substr(at + 1)));
        if (!size) continue;
        rules.push_back({std::move(name), *BundleRule::opFromRaw(piece.substr(at, 1)), *size});
    }
    return rules;
}

std::optional<std::int64_t> parseSize(std::string_view text) { return ByteFormat::parse(text); }

std::string formatBytes(std::int64_t bytes) { return ByteFormat::exact(bytes); }

bool anyTargets(std::string_view dirName, const std::vector<BundleRule>& rules) {
    for (const BundleRule& rule : rules)
        if (rule.targets(dirName)) return true;
    return false;
}

bool shouldSkip(std::string_view dirName, std::int64_t sizeBytes, const std::vector<BundleRule>& rules) {
    for (const BundleRule& rule : rules)
        if (rule.targets(dirName) && rule.satisfied(sizeBytes)) return true;
    return false;
}

}  // namespace BundleRules
}  // namespace marlox::CopyEngine
