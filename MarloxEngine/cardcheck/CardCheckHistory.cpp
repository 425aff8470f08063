#include "cardcheck/CardCheckHistory.h"

#include "base/FileIO.h"
#include "base/JsonRead.h"

namespace marlox::CardCheckHistory {

std::filesystem::path defaultPath(const std::filesystem::path& appSupport) {
    return appSupport / "card-check-history.json";
}

std::optional<CardCheckHistoryFile> decode(std::string_view text) {
    const auto json = JsonRead::document(text, {maxFileBytes, maxNesting});
    if (!json) return std::nullopt;
    JsonRead::Members in(*json);
    CardCheckHistoryFile file;
    file.version = in.int64("version");
    auto records = in.optList<CardCheckRecord>("records", CardCheckRecord::fromJson);
    if (!in.ok() || !records) return std::nullopt;
    file.records = std::move(*records);
    return file;
}

CardCheckHistoryFile load(const std::filesystem::path& path) {
    if (const auto text = FileIO::readWhole(path, maxFileBytes))
        if (auto file = decode(*text)) return std::move(*file);
    return {};
}

}  // namespace marlox::CardCheckHistory
