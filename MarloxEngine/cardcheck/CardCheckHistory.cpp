#include "cardcheck/CardCheckHistory.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/JsonHistory.h"
#include "base/JsonWriter.h"
#include "cardcheck/CardLedger.h"
#include "io/HistoryAppend.h"
#include "text/Bidi.h"
#include "text/EngineText.h"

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

namespace {

// A record of the card: the same volume UUID, or the same ledger key, without a conflicting serial.
bool sameCard(const SafeErase::CardIdentity& a, const SafeErase::CardIdentity& b) {
    return CardLedger::describesSameCard(a, b) || (!CardLedger::serialsConflict(a, b) && CardLedger::key(a) == CardLedger::key(b));
}

}  // namespace

std::optional<std::string> encode(const CardCheckHistoryFile& file) {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const CardCheckRecord& r : file.records) records.push_back(r.toJson());
    nlohmann::ordered_json doc;
    doc["version"] = file.version;
    doc["records"] = std::move(records);
    return writeJson(doc, JsonStyle{true, true, false});
}

std::optional<std::string> append(const CardCheckRecord& record, const std::filesystem::path& path) {
    return append(record, path, std::chrono::system_clock::now());
}

std::optional<std::string> append(const CardCheckRecord& record, const std::filesystem::path& path, Moment now) {
    CardCheckHistoryFile file;
    const HistoryAppend::Texts texts{
        [](const std::string& name) {
            return appText("The Card Check history in %@ could not be read or moved aside, so this run was not "
                           "added rather than written over it.",
                           {name});
        },
        [](const std::string& name, const std::string& asideName) {
            return appText("The Card Check history in %@ could not be read. It was kept, unchanged, as %@, and a new "
                           "history was started beside it.",
                           {name, asideName});
        }};
    return HistoryAppend::append(
        path, maxFileBytes, now, texts,
        [&](std::string_view text) {
            auto decoded = decode(text);
            if (decoded) file = std::move(*decoded);
            return decoded.has_value();
        },
        [&] {
            file.version = currentVersion;
            std::erase_if(file.records, [&](const CardCheckRecord& r) { return r.id == record.id; });
            file.records.push_back(record);
            if (file.records.size() > recordCap)
                file.records.erase(file.records.begin(), file.records.begin() + static_cast<std::ptrdiff_t>(
                                                                                     file.records.size() - recordCap));
            return encode(file);
        });
}

std::vector<CardCheckRecord> records(const SafeErase::CardIdentity& card, const CardCheckHistoryFile& file) {
    std::vector<CardCheckRecord> out;
    for (const CardCheckRecord& r : file.records)
        if (sameCard(r.card, card)) out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const CardCheckRecord& a, const CardCheckRecord& b) { return a.date > b.date; });
    return out;
}

std::optional<std::string> readerKey(const std::optional<Volumes::ReaderInfo>& reader) {
    if (!reader || reader->isEmpty()) return std::nullopt;
    const auto id = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string(); };
    return fmt::format("{}|{}|{}|{}:{}", reader->productName.value_or(""), reader->usbVendorName.value_or(""),
                       reader->usbProductName.value_or(""), id(reader->usbVendorID), id(reader->usbProductID));
}

std::optional<std::string> readerLabel(const std::optional<Volumes::ReaderInfo>& reader) {
    if (!reader) return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& part : {reader->usbVendorName, reader->usbProductName ? reader->usbProductName : reader->productName})
        if (part && !part->empty()) parts.push_back(*part);
    if (parts.empty()) return reader->productName;
    return fmt::format("{}", fmt::join(parts, " "));
}

std::optional<Estimate> estimate(const SafeErase::CardIdentity& card, const std::optional<Volumes::ReaderInfo>& reader,
                                 const CardCheckHistoryFile& file) {
    const auto key = readerKey(reader);
    if (!key) return std::nullopt;
    std::vector<CardCheckRecord> qualifying;
    for (const CardCheckRecord& r : records(card, file)) {
        if (qualifying.size() == 3) break;
        if (readerKey(r.reader) != key || r.cancelled) continue;
        if (!r.averageWriteMBps || !(*r.averageWriteMBps > 0) || !r.averageReadMBps || !(*r.averageReadMBps > 0))
            continue;
        qualifying.push_back(r);
    }
    if (qualifying.empty()) return std::nullopt;
    Estimate e;
    e.writeBytesPerSecond = *qualifying.front().averageWriteMBps;
    e.readBytesPerSecond = *qualifying.front().averageReadMBps;
    for (const CardCheckRecord& r : qualifying) {
        e.writeBytesPerSecond = std::min(e.writeBytesPerSecond, *r.averageWriteMBps);
        e.readBytesPerSecond = std::min(e.readBytesPerSecond, *r.averageReadMBps);
    }
    e.writeBytesPerSecond *= 1'000'000;
    e.readBytesPerSecond *= 1'000'000;
    e.date = qualifying.front().date;
    e.readerLabel = readerLabel(qualifying.front().reader);
    return e;
}

}  // namespace marlox::CardCheckHistory
