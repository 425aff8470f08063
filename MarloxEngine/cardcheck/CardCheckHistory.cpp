#include "cardcheck/CardCheckHistory.h"

#include "base/JsonHistory.h"

namespace marlox::CardCheckHistory {

std::filesystem::path defaultPath(const std::filesystem::path& appSupport) {
    return appSupport / "card-check-history.json";
}

std::optional<CardCheckHistoryFile> decode(std::string_view text) {
    return JsonHistory::decode(text, {maxFileBytes, maxNesting}, "records", &CardCheckHistoryFile::records,
                               CardCheckRecord::fromJson);
}

CardCheckHistoryFile load(const std::filesystem::path& path) {
    return JsonHistory::load(path, {maxFileBytes, maxNesting}, "records", &CardCheckHistoryFile::records,
                             CardCheckRecord::fromJson);
}

}  // namespace marlox::CardCheckHistory
