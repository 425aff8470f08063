#pragma once
// The shape the tools' history files share: {"version": <integer>, "<list>": [<entries>]}, read
// whole within bounds; one entry that does not read spoils the document. Pure; any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/FileIO.h"
#include "base/JsonRead.h"

namespace marlox::JsonHistory {

// `File` has an integer `version` and the list `list` of entries; `read` turns one JSON entry
// into an optional entry. None when the text is no document within `limits`, lacks either
// member, or any entry does not read.
template <class File, class Entry, class Read>
std::optional<File> decode(std::string_view text, JsonRead::Limits limits, std::string_view listKey,
                           std::vector<Entry> File::*list, Read read) {
    const auto json = JsonRead::document(text, limits);
    if (!json) return std::nullopt;
    JsonRead::Members in(*json);
    File file;
    file.version = in.int64("version");
    auto entries = in.template optList<Entry>(listKey, read);
    if (!in.ok() || !entries) return std::nullopt;
    file.*list = std::move(*entries);
    return file;
}

// The file at `path` decoded as above; a default `File` when it cannot be read, is larger than
// the limits allow or does not decode.
template <class File, class Entry, class Read>
File load(const std::filesystem::path& path, JsonRead::Limits limits, std::string_view listKey,
          std::vector<Entry> File::*list, Read read) {
    const auto text = FileIO::readWhole(path, limits.maxBytes);
    if (!text) return File{};
    return decode(*text, limits, listKey, list, read).value_or(File{});
}

}  // namespace marlox::JsonHistory
