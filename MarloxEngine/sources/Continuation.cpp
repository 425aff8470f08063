#include "sources/Continuation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>

#include <fmt/format.h>

#include "base/AsciiText.h"
#include "base/JsonFields.h"
#include "base/JsonWriter.h"
#include "io/DurableFile.h"
#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/UnicodeText.h"
#include "volumes/MountFacts.h"

namespace marlox::Continuation {
namespace {

namespace fs = std::filesystem;

constexpr JsonStyle kCardRecordStyle{true, false, true};

// A screen-only sentence, looked up in the interface language by its English wording.
std::string localized(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

bool isBlank(const std::optional<std::string>& text) {
    return !text || UnicodeText::trimmingWhitespace(*text).empty();
}

std::optional<std::string> uuidKey(const SafeErase::CardIdentity& id) {
    if (isBlank(id.volumeUUID)) return std::nullopt;
    return UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*id.volumeUUID));
}

// Only a serial the medium reported itself ("media:" prefix) takes part in the proof.
std::optional<std::string> serialKey(const SafeErase::CardIdentity& id) {
    if (!id.mediaSerial) return std::nullopt;
    const std::string s = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*id.mediaSerial));
    if (s.size() <= mediaOwnSerialPrefix.size() || !s.starts_with(mediaOwnSerialPrefix)) return std::nullopt;
    return s.substr(mediaOwnSerialPrefix.size());
}

std::optional<std::string> optionalText(const nlohmann::json& j, const char* key, bool& ok) {
    auto v = JsonFields::optionalString(j, key);
    if (!v.ok) ok = false;
    return v.value;
}

// The folder's record: none when missing, else the record or why it could not be read.
std::optional<std::variant<DestinationRecord, ReadFailure>> loadRecord(const fs::path& folder) {
    const auto raw = Sentinel::readRecordBytes(folder / DestinationRecord::fileName);
    if (raw.missing()) return std::nullopt;
    if (raw.failure) return *raw.failure;
    return DestinationRecord::decode(*raw.bytes);
}

std::error_code writeRecord(const fs::path& file, const std::string& bytes) {
    if (bytes.empty()) return std::make_error_code(std::errc::invalid_argument);
    return DurableFile::write(file, bytes);
}

// Merges `names` over `into`; whether anything changed.
bool mergeInto(std::optional<Names>& into, const Names& names) {
    const bool had = into.has_value();
    Names merged = into.value_or(Names{});
    for (const auto& [k, v] : names) merged[k] = v;
    const bool changed = !had || merged != *into;
    into = std::move(merged);
    return changed;
}

std::string expandTilde(std::string_view path) {
    if (path.empty() || path.front() != '~' || (path.size() > 1 && path[1] != '/')) return std::string(path);
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string(path);
    return std::string(home) + std::string(path.substr(1));
}

}  // namespace

// ---- Destination-folder record -------------------------------------------------------------

nlohmann::ordered_json DestinationRecord::Ingest::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["date"] = date;
    j["source_path"] = source_path;
    j["files_copied"] = files_copied;
    j["files_skipped"] = files_skipped;
    j["files_total"] = files_total;
    j["mode"] = mode;
    return j;
}

std::optional<DestinationRecord::Ingest> DestinationRecord::Ingest::fromJson(const nlohmann::json& json) {
    auto date = JsonFields::requiredString(json, "date");
    auto source = JsonFields::requiredString(json, "source_path");
    const auto copied = JsonFields::requiredInt64(json, "files_copied");
    const auto skipped = JsonFields::requiredInt64(json, "files_skipped");
    const auto total = JsonFields::requiredInt64(json, "files_total");
    auto mode = JsonFields::requiredString(json, "mode");
    if (!date || !source || !copied || !skipped || !total || !mode) return std::nullopt;
    return Ingest{std::move(*date), std::move(*source), *copied, *skipped, *total, std::move(*mode)};
}

nlohmann::ordered_json DestinationRecord::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["marlox_zidodev_version"] = marlox_zidodev_version;
    j["card"] = card.toJson();
    j["card_name"] = card_name;
    if (camera_brand) j["camera_brand"] = *camera_brand;
    if (camera_model) j["camera_model"] = *camera_model;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& in : ingests) list.push_back(in.toJson());
    j["ingests"] = std::move(list);
    if (names) {
        nlohmann::ordered_json n = nlohmann::ordered_json::object();
        for (const auto& [k, v] : *names) n[k] = v;
        j["names"] = std::move(n);
    }
    return j;
}

std::optional<DestinationRecord> DestinationRecord::fromJson(const nlohmann::json& json) {
    auto version = JsonFields::requiredString(json, "marlox_zidodev_version");
    const nlohmann::json* card = JsonFields::member(json, "card");
    auto cardName = JsonFields::requiredString(json, "card_name");
    const nlohmann::json* ingests = JsonFields::member(json, "ingests");
    if (!version || !card || !cardName || !ingests || !ingests->is_array()) return std::nullopt;
    auto identity = SafeErase::CardIdentity::fromJson(*card);
    if (!identity) return std::nullopt;

    DestinationRecord r;
    r.marlox_zidodev_version = std::move(*version);
    r.card = std::move(*identity);
    r.card_name = std::move(*cardName);
    bool ok = true;
    r.camera_brand = optionalText(json, "camera_brand", ok);
    r.camera_model = optionalText(json, "camera_model", ok);
    if (!ok) return std::nullopt;
    r.ingests.reserve(ingests->size());
    for (const auto& i : *ingests) {
        auto in = Ingest::fromJson(i);
        if (!in) return std::nullopt;
        r.ingests.push_back(std::move(*in));
    }
    if (const nlohmann::json* names = JsonFields::member(json, "names"); names && !names->is_null()) {
        if (!names->is_object()) return std::nullopt;
        Names n;
        for (const auto& [k, v] : names->items()) {
            if (!v.is_string()) return std::nullopt;
            n.emplace(k, v.get<std::string>());
        }
        r.names = std::move(n);
    }
    return r;
}

std::variant<DestinationRecord, ReadFailure> DestinationRecord::decode(std::string_view bytes) {
    auto parsed = Sentinel::parseRecord(bytes);
    if (auto* bad = std::get_if<ReadFailure>(&parsed)) return std::move(*bad);
    auto record = fromJson(std::get<nlohmann::json>(parsed));
    if (!record)
        return ReadFailure{
            EngineText("The folder's record is missing a required value or holds one of the wrong type.", {})};
    return std::move(*record);
}

std::string DestinationRecord::encode() const {
    return writeJson(toJson(), kCardRecordStyle).value_or(std::string());
}

std::optional<DestinationRecord> DestinationRecord::read(const fs::path& folder) {
    auto loaded = loadRecord(folder);
    if (!loaded) return std::nullopt;
    if (auto* r = std::get_if<DestinationRecord>(&*loaded)) return std::move(*r);
    return std::nullopt;
}

DestinationRecord::AppendResult DestinationRecord::appendIngest(const fs::path& folder,
                                                               const SafeErase::CardIdentity& card,
                                                               const std::string& cardName,
                                                               const std::optional<std::string>& cameraBrand,
                                                               const std::optional<std::string>& cameraModel,
                                                               const Ingest& ingest, const Names& names) {
    DestinationRecord record;
    if (auto loaded = loadRecord(folder)) {
        if (auto* bad = std::get_if<ReadFailure>(&*loaded)) return *bad;
        record = std::move(std::get<DestinationRecord>(*loaded));
        if (auto reason = provesSameCard(record.card, card)) return ProvenanceRefusal{std::move(*reason)};
    } else {
        record.card = card;
        record.card_name = cardName;
    }
    record.marlox_zidodev_version = std::string(EngineInfo::version);
    if (cameraBrand) record.camera_brand = cameraBrand;
    if (cameraModel) record.camera_model = cameraModel;
    record.ingests.push_back(ingest);
    if (!names.empty()) mergeInto(record.names, names);
    if (auto ec = writeRecord(folder / fileName, record.encode())) return ec;
    return record;
}

DestinationRecord::MergeResult DestinationRecord::mergeNames(const fs::path& folder,
                                                            const SafeErase::CardIdentity& card,
                                                            const Names& names) {
    if (names.empty()) return {};
    auto record = read(folder);
    if (!record || provesSameCard(record->card, card)) return {};
    if (!mergeInto(record->names, names)) return {};
    if (auto ec = writeRecord(folder / fileName, record->encode())) return {false, ec};
    return {true, {}};
}

// ---- Identity and the same-card proof ------------------------------------------------------

SafeErase::CardIdentity identity(const Volume& volume, const std::optional<std::string>& mediaOwnSerial) {
    SafeErase::CardIdentity id;
    id.volumeUUID = volume.volumeUUID;
    id.volumeName = volume.name;
    id.mediaName = volume.mediaName;
    id.diskSizeBytes = volume.totalBytes;
    id.wholeDiskNode = volume.bsdName;
    if (mediaOwnSerial && !UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*mediaOwnSerial)).empty())
        id.mediaSerial = std::string(mediaOwnSerialPrefix) + *mediaOwnSerial;
    return id;
}

std::optional<std::string> provesSameCard(const SafeErase::CardIdentity& recorded,
                                          const SafeErase::CardIdentity& live) {
    const auto recordedUUID = uuidKey(recorded);
    if (!recordedUUID)
        return localized("the folder's record has no volume UUID, so nothing in it can identify one card rather "
                         "than another of the same name");
    const auto liveUUID = uuidKey(live);
    if (!liveUUID) return localized("the card in the reader reports no volume UUID, so it cannot be matched against the folder's record");
    if (*recordedUUID != *liveUUID) return localized("its volume UUID is not the one recorded for that folder");
    if (live.diskSizeBytes >= 1 && recorded.diskSizeBytes >= 1 && live.diskSizeBytes != recorded.diskSizeBytes)
        return localized("its volume UUID matches but its size does not (%lld bytes vs %lld), so one of the two "
                         "readings is wrong",
                         {live.diskSizeBytes, recorded.diskSizeBytes});
    const auto recordedSerial = serialKey(recorded);
    const auto liveSerial = serialKey(live);
    if (recordedSerial && liveSerial && *recordedSerial != *liveSerial)
        return localized("its volume UUID matches but the recorded serial does not, so one of the two readings is wrong");
    return std::nullopt;
}

// ---- The continuation decision -------------------------------------------------------------

std::string normalizedPath(std::string_view path) {
    std::string expanded = expandTilde(path);
    if (expanded.empty()) return expanded;
    std::string s = fs::path(expanded).lexically_normal().generic_string();
    if (s.empty()) s = ".";
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool sentinelNamesFolder(const std::optional<SentinelFile>& sentinel, std::string_view folderPath,
                         const SafeErase::CardIdentity& live) {
    if (!sentinel) return false;
    const std::string folder = normalizedPath(folderPath);
    for (const auto& ingest : sentinel->ingests) {
        if (normalizedPath(ingest.destination) != folder) continue;
        if (!ingest.card || !provesSameCard(*ingest.card, live)) return true;
    }
    return false;
}

std::vector<std::string> recordedFolders(const SentinelFile& sentinel, std::string_view root) {
    const std::string normalRoot = normalizedPath(root);
    const std::string prefix = normalRoot == "/" ? "/" : normalRoot + "/";
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto it = sentinel.ingests.rbegin(); it != sentinel.ingests.rend(); ++it) {
        const std::string dest = normalizedPath(it->destination);
        if (!dest.starts_with(prefix)) continue;
        std::string rel = dest.substr(prefix.size());
        if (rel.empty()) continue;
        bool climbs = false;
        for (std::size_t start = 0; start <= rel.size();) {
            const std::size_t end = std::min(rel.find('/', start), rel.size());
            if (std::string_view(rel).substr(start, end - start) == "..") climbs = true;
            start = end + 1;
        }
        if (climbs || !seen.insert(rel).second) continue;
        out.push_back(std::move(rel));
    }
    return out;
}

std::string cardLabel(const DestinationRecord& record, const SafeErase::CardIdentity& live) {
    std::string name;
    if (!isBlank(live.volumeName)) name = *live.volumeName;
    else if (!record.card_name.empty()) name = record.card_name;
    else if (record.card.volumeName) name = *record.card.volumeName;
    else name = "card";

    const std::optional<std::string>& media = live.mediaName ? live.mediaName : record.card.mediaName;
    const std::int64_t size = live.diskSizeBytes > 0 ? live.diskSizeBytes : record.card.diskSizeBytes;

    std::string label = "\u201C" + name + "\u201D";
    if (media && !AsciiText::trimmingSpacesAndTabs(*media).empty()) label = *media + " \u00B7 " + label;
    if (size >= 1) label += " (" + ByteFormat::human(size) + ")";
    return label;
}

Decision decide(const std::string& folderName, const std::string& folderPath, bool folderExists, bool allowed,
                const std::optional<SafeErase::CardIdentity>& live, const std::optional<DestinationRecord>& record,
                const std::optional<SentinelFile>& sentinel) {
    if (!folderExists) return Decision::fresh();
    const std::string shown = Bidi::isolated(folderName);
    if (!allowed)
        return Decision::separateFolder(localized(
            "continuing an offload into an existing folder is turned off, so \u201C%@\u201D is left untouched",
            {shown}));
    if (!live)
        return Decision::separateFolder(
            localized("\u201C%@\u201D already exists and this source is not a mounted card with a readable identity, "
                      "so it cannot be shown to be the card that folder belongs to",
                      {shown}));
    if (!record)
        return Decision::separateFolder(localized(
            "\u201C%@\u201D already exists but carries no record of which card produced it (it was made by hand, by "
            "another tool, or by a build older than this one), so it cannot be shown to be this card's folder",
            {shown}));
    if (auto reason = provesSameCard(record->card, *live))
        return Decision::separateFolder(
            localized("\u201C%@\u201D already exists and belongs to a different card: %@", {shown, *reason}));
    if (!sentinelNamesFolder(sentinel, folderPath, *live))
        return Decision::separateFolder(localized(
            "\u201C%@\u201D names this card, but the card itself holds no record of having been offloaded there (it "
            "may have been write-protected during the earlier offload, or the folder has since been moved), so the "
            "two cannot be tied together",
            {shown}));

    const auto priorIngests = static_cast<std::int64_t>(record->ingests.size());
    std::int64_t priorFiles = 0;
    if (record->names && !record->names->empty()) {
        priorFiles = static_cast<std::int64_t>(record->names->size());
    } else {
        for (const auto& in : record->ingests) priorFiles = std::max(priorFiles, in.files_total);
    }
    std::optional<std::string> lastDate;
    if (!record->ingests.empty()) lastDate = record->ingests.back().date;
    const std::string label = cardLabel(*record, *live);
    const std::string number = fmt::format("{}", priorIngests + 1);

    EngineText sentence =
        lastDate ? EngineText("Continuing into \u201C%@\u201D: ingest %@ of %@ (last offload %@). It already holds "
                              "%lld files; only files that are not already there, proven by content, will be copied.",
                              {shown, number, Bidi::isolated(label), *lastDate, priorFiles})
                 : EngineText("Continuing into \u201C%@\u201D: ingest %@ of %@. It already holds %lld files; only "
                              "files that are not already there, proven by content, will be copied.",
                              {shown, number, Bidi::isolated(label), priorFiles});
    return Decision::continueInto(
        Proof::make(folderName, folderPath, label, priorIngests, priorFiles, lastDate, std::string(), sentence));
}

Decision decideOnDisk(const std::string& destRoot, const std::string& folderName, bool allowed,
                      const std::optional<SafeErase::CardIdentity>& live, const std::optional<fs::path>& cardRoot) {
    if (destRoot.find("://") != std::string::npos) return Decision::fresh();
    const fs::path folder = fs::path(destRoot) / folderName;
    std::error_code ec;
    const auto status = fs::status(folder, ec);
    if (!fs::exists(status)) return Decision::fresh();
    if (!fs::is_directory(status))
        return Decision::separateFolder(localized(
            "\u201C%@\u201D exists at the destination but is not a folder, so nothing can be continued into it",
            {Bidi::isolated(folderName)}));

    std::optional<SentinelFile> sentinel;
    if (cardRoot) {
        if (auto loaded = Sentinel::load(*cardRoot))
            if (auto* file = std::get_if<SentinelFile>(&*loaded)) sentinel = std::move(*file);
    }
    return decide(folderName, folder.string(), true, allowed, live, DestinationRecord::read(folder), sentinel);
}

// ---- Marking a finished offload ------------------------------------------------------------

std::vector<EngineText> recordIngestText(const std::optional<fs::path>& cardRoot, const SafeErase::CardIdentity& card,
                                         const std::string& cardName, const std::optional<std::string>& cameraBrand,
                                         const std::optional<std::string>& cameraModel, const fs::path& destFolder,
                                         bool marksFolder, const DestinationRecord::Ingest& ingest,
                                         const Names& names, Moment date) {
    static const std::string folderNotMarked =
        "The delivered folder could not be marked with the card it came from (%@), so a later offload of this card "
        "will be written to a NEW folder rather than continuing into this one.";
    std::vector<EngineText> warnings;

    if (marksFolder) {
        auto result =
            DestinationRecord::appendIngest(destFolder, card, cardName, cameraBrand, cameraModel, ingest, names);
        if (auto* bad = std::get_if<ReadFailure>(&result)) {
            warnings.emplace_back(
                "The delivered folder's record of the card it came from could not be read (%@), so it was left "
                "exactly as it was rather than replaced. The copy is unaffected, but a later offload of this card "
                "will be written to a NEW folder rather than continuing into this one.",
                std::vector<LocalizedPayload::Arg>{bad->reason});
            return warnings;
        }
        if (auto* refusal = std::get_if<ProvenanceRefusal>(&result)) {
            warnings.emplace_back(folderNotMarked, std::vector<LocalizedPayload::Arg>{refusal->reason});
            return warnings;
        }
        if (auto* ec = std::get_if<std::error_code>(&result))
            warnings.emplace_back(folderNotMarked, std::vector<LocalizedPayload::Arg>{ec->message()});
    }

    if (!cardRoot) return warnings;
    // A card mounted read-only (a locked SD card) is not even tried: the write could only fail.
    const auto facts = MountFacts::of(*cardRoot);
    Sentinel::AppendResult appended = std::make_error_code(std::errc::read_only_file_system);
    if (!facts || !facts->readOnly)
        appended = Sentinel::appendIngest(*cardRoot, destFolder.string(), {}, card, ingest.files_copied,
                                          ingest.files_skipped, ingest.files_total, date);
    if (auto* bad = std::get_if<ReadFailure>(&appended))
        warnings.emplace_back(
            "The card's own record of its offloads could not be read (%@), so it was left exactly as it was "
            "rather than replaced. The copy is unaffected, but a later offload of this card will be written to a "
            "NEW folder rather than continuing into this one.",
            std::vector<LocalizedPayload::Arg>{bad->reason});
    if (auto* ec = std::get_if<std::error_code>(&appended)) {
        // A card whose record already names this folder (an earlier offload went there) still
        // lets the next offload continue, as long as the folder's record proves the card.
        const std::optional<DestinationRecord> folderRecord = DestinationRecord::read(destFolder);
        const bool continuesLater = folderRecord && !provesSameCard(folderRecord->card, card) &&
                                    sentinelNamesFolder(Sentinel::read(*cardRoot), destFolder.string(), card);
        warnings.emplace_back(continuesLater
                                  ? "The card could not be marked with this offload (%@). It may be write-protected. "
                                    "The copy is unaffected, and the card's record of an earlier offload into this "
                                    "folder still lets a later offload of this card continue into it."
                                  : "The card could not be marked with this offload (%@). It may be write-protected. "
                                    "The copy is unaffected, but a later offload of this card will be written to a NEW "
                                    "folder rather than continuing into this one.",
                              std::vector<LocalizedPayload::Arg>{ec->message()});
    }
    return warnings;
}

std::vector<std::string> recordIngest(const std::optional<fs::path>& cardRoot, const SafeErase::CardIdentity& card,
                                      const std::string& cardName, const std::optional<std::string>& cameraBrand,
                                      const std::optional<std::string>& cameraModel, const fs::path& destFolder,
                                      bool marksFolder, const DestinationRecord::Ingest& ingest, const Names& names,
                                      Moment date) {
    return english(recordIngestText(cardRoot, card, cardName, cameraBrand, cameraModel, destFolder, marksFolder,
                                    ingest, names, date));
}

// ---- Report replacement notice -------------------------------------------------------------

std::vector<std::string> filesThatWouldBeReplaced(const fs::path& directory, std::string_view base,
                                                  const std::vector<std::string>& extensions) {
    std::vector<std::string> out;
    for (const auto& ext : extensions) {
        std::string name = std::string(base) + "." + ext;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(directory / name, ec))) out.push_back(std::move(name));
    }
    return out;
}

std::optional<std::string> replacementNotice(const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty()) joined += ", ";
        joined += Bidi::isolated(name);
    }
    return localized(
        "replaces the earlier report for this card today (%@): the new one covers everything now in the folder",
        {joined});
}

}  // namespace marlox::Continuation
