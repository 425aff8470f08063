#include "presets/PresetTemplate.h"

#include <fmt/format.h>

#include "naming/Tokens.h"
#include "text/UnicodeText.h"

namespace marlox::PresetTemplate {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    return fmt::format("{}", fmt::join(parts, separator));
}

}  // namespace

std::string folderFormat(std::string_view category, std::string_view label, bool date) {
    std::vector<std::string> parts;
    if (auto trimmed = UnicodeText::trimmedNonEmpty(category)) parts.push_back(std::move(*trimmed));
    if (date) parts.emplace_back(dateSegment);
    if (auto trimmed = UnicodeText::trimmedNonEmpty(label)) parts.push_back(std::move(*trimmed));
    return joined(parts, "/");
}

std::string renameFormat(std::string_view label, bool client, bool date, std::string_view clientName) {
    std::vector<std::string> parts;
    if (auto trimmed = UnicodeText::trimmedNonEmpty(label)) parts.push_back(std::move(*trimmed));
    if (client) {
        if (const auto name = UnicodeText::trimmedNonEmpty(clientName)) parts.push_back(fmt::format("{{{}}}", *name));
    }
    if (date) parts.emplace_back(dateSegment);
    parts.emplace_back("{Filename}");
    return joined(parts, "_");
}

std::pair<std::string, std::string> formats(std::string_view category, std::string_view label, bool client, bool date,
                                            std::string_view clientName) {
    return {folderFormat(category, label, date), renameFormat(label, client, date, clientName)};
}

Preset makePreset(std::string id, std::string name, std::string_view category, std::string_view label, bool client,
                  bool date, std::string_view clientName, std::vector<std::string> skipExtensions, bool flatten,
                  CopyMode mode, std::string queueMode, std::string cameraMatch, std::string volumeNameMatch) {
    IgnoreRules ignore;
    ignore.skipExtensions = std::move(skipExtensions);
    ignore.flatten = flatten;
    auto [folder, rename] = formats(category, label, client, date, clientName);
    return Preset(std::move(id), std::move(name), std::move(folder), std::move(rename), {}, std::move(ignore), mode,
                  std::move(queueMode), std::move(cameraMatch), std::move(volumeNameMatch),
                  UnicodeText::trimHorizontal(label));
}

}  // namespace marlox::PresetTemplate
