#include "app/AcceptanceRecord.h"

#include <QUuid>

#include <charconv>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/MachineIdentity.h"
#include "base/FileIO.h"
#include "base/JsonWriter.h"
#include "hashing/Hashing.h"
#include "platform/AppPaths.h"
#include "platform/EngineInfo.h"
#include "text/Clock.h"

namespace marlox::zidodev {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr std::uintmax_t maxDocumentBytes = 1024 * 1024;

const char* sourceText(AcceptanceRecord::Source source) {
    return source == AcceptanceRecord::Source::press ? "press" : "device_record";
}

// Reading stops at the first problem with its reason.
struct Refusal {
    std::string reason;
};

const json& required(const json& object, const char* key, bool (json::*is)() const noexcept, const char* type) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) throw Refusal{fmt::format("missing \"{}\"", key)};
    if (!((*found).*is)()) throw Refusal{fmt::format("\"{}\" is not {}", key, type)};
    return *found;
}

const json* optional(const json& object, const char* key, bool (json::*is)() const noexcept, const char* type) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    if (!((*found).*is)()) throw Refusal{fmt::format("\"{}\" is not {}", key, type)};
    return &*found;
}

std::int64_t integer(const json& value, const char* key) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw Refusal{fmt::format("\"{}\" is out of range", key)};
        return value.get<std::int64_t>();
    }
    const double d = value.get<double>();
    if (d != std::trunc(d) || std::fabs(d) > 9.0e15) throw Refusal{fmt::format("\"{}\" is not an integer", key)};
    return static_cast<std::int64_t>(d);
}

AcceptanceTime date(const json& value) {
    const auto text = value.get<std::string>();
    const auto parsed = AcceptanceCodec::parseDate(text);
    if (!parsed) throw Refusal{"not an ISO-8601 date: " + text};
    return *parsed;
}

std::optional<std::string> optionalText(const json& object, const char* key) {
    const json* value = optional(object, key, &json::is_string, "a string");
    return value ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::optional<AcceptanceTime> optionalDate(const json& object, const char* key) {
    const json* value = optional(object, key, &json::is_string, "a string");
    return value ? std::optional(date(*value)) : std::nullopt;
}

AcceptanceRecord readRecord(const json& object) {
    AcceptanceRecord r;
    r.acceptanceID = required(object, "acceptanceID", &json::is_string, "a string").get<std::string>();
    r.agreementVersion = required(object, "agreementVersion", &json::is_string, "a string").get<std::string>();
    r.privacyVersion = optionalText(object, "privacyVersion");
    r.acceptedAt = date(required(object, "acceptedAt", &json::is_string, "a string"));
    if (const json* offset = optional(object, "tzOffsetMinutes", &json::is_number, "a number"))
        r.tzOffsetMinutes = integer(*offset, "tzOffsetMinutes");
    r.appVersion = required(object, "appVersion", &json::is_string, "a string").get<std::string>();
    r.appBuild = optionalText(object, "appBuild");
    r.osVersion = required(object, "osVersion", &json::is_string, "a string").get<std::string>();
    r.hw = optionalText(object, "hw");
    const auto source = required(object, "source", &json::is_string, "a string").get<std::string>();
    if (source == "press") r.source = AcceptanceRecord::Source::press;
    else if (source == "device_record") r.source = AcceptanceRecord::Source::deviceRecord;
    else throw Refusal{"unknown source: " + source};
    return r;
}

std::string randomID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(); }

}  // namespace

namespace AcceptanceCodec {

std::optional<AcceptanceTime> parseDate(std::string_view text) {
    const auto stamp = Clock::date(text, Clock::StampForm::internet);
    if (!stamp) return std::nullopt;
    return AcceptanceTime(milliseconds(stamp->seconds * 1000 + stamp->nanoseconds / 1'000'000));
}

std::string formatDate(AcceptanceTime time) {
    const auto ms = time.time_since_epoch().count();
    std::int64_t seconds = ms / 1000, millis = ms % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
}

std::optional<std::string> encode(const AcceptanceOutbox& outbox) {
    json entries = json::array();
    for (const auto& e : outbox.entries) {
        const auto& r = e.record;
        json record = {{"acceptanceID", r.acceptanceID},
                       {"acceptedAt", formatDate(r.acceptedAt)},
                       {"agreementVersion", r.agreementVersion},
                       {"appVersion", r.appVersion},
                       {"osVersion", r.osVersion},
                       {"source", sourceText(r.source)}};
        if (r.appBuild) record["appBuild"] = *r.appBuild;
        if (r.hw) record["hw"] = *r.hw;
        if (r.privacyVersion) record["privacyVersion"] = *r.privacyVersion;
        if (r.tzOffsetMinutes) record["tzOffsetMinutes"] = *r.tzOffsetMinutes;
        json entry = {{"attempts", e.attempts}, {"record", std::move(record)}};
        if (e.deliveredAt) entry["deliveredAt"] = formatDate(*e.deliveredAt);
        if (e.lastAttemptAt) entry["lastAttemptAt"] = formatDate(*e.lastAttemptAt);
        if (e.linkedAt) entry["linkedAt"] = formatDate(*e.linkedAt);
        if (e.stopped) entry["stopped"] = *e.stopped;
        entries.push_back(std::move(entry));
    }
    json document = {{"entries", std::move(entries)}};
    if (outbox.lastResult) document["lastResult"] = *outbox.lastResult;
    return writeJson(document);
}

std::variant<AcceptanceOutbox, std::string> decode(std::string_view bytes) {
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return std::string("not JSON");
    if (!document.is_object()) return std::string("not a JSON object");
    try {
        AcceptanceOutbox outbox;
        for (const auto& e : required(document, "entries", &json::is_array, "an array")) {
            if (!e.is_object()) throw Refusal{"an entry is not an object"};
            AcceptanceEntry entry;
            entry.record = readRecord(required(e, "record", &json::is_object, "an object"));
            entry.attempts = integer(required(e, "attempts", &json::is_number, "a number"), "attempts");
            entry.lastAttemptAt = optionalDate(e, "lastAttemptAt");
            entry.deliveredAt = optionalDate(e, "deliveredAt");
            entry.linkedAt = optionalDate(e, "linkedAt");
            entry.stopped = optionalText(e, "stopped");
            outbox.entries.push_back(std::move(entry));
        }
        outbox.lastResult = optionalText(document, "lastResult");
        return outbox;
    } catch (const Refusal& refusal) {
        return refusal.reason;
    }
}

}  // namespace AcceptanceCodec

namespace CloudAccount {

std::string hardwareHash(std::string_view uuid, std::string_view salt) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = uuid.find_first_not_of(blanks);
    std::string id = first == std::string_view::npos
                         ? std::string()
                         : std::string(uuid.substr(first, uuid.find_last_not_of(blanks) - first + 1));
    for (auto& c : id)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    SHA256Hasher hasher;
    hasher.update(salt);
    hasher.update(std::string_view("|"));
    hasher.update(std::string_view(id));
    return hasher.finalizeHex();
}

}  // namespace CloudAccount

AcceptanceRecorder::Storage AcceptanceRecorder::Storage::live() {
    return {&UserDefaults::standard(), AppPaths::dataFolder() / "acceptance" / "acceptance.json"};
}

AcceptanceRecorder::Facts AcceptanceRecorder::Facts::live() {
    // Linux programs carry no bundle build number: the record leaves appBuild out.
    return {[] { return platformUUID(); }, [] { return EngineInfo::currentSystemVersion(); },
            [] { return std::optional<std::string>(); }, randomID};
}

AcceptanceRecorder& AcceptanceRecorder::shared() {
    static AcceptanceRecorder recorder(true);
    return recorder;
}

AcceptanceRecorder::AcceptanceRecorder(bool persists, Storage storage, Facts facts)
    : persists_(persists), storage_(std::move(storage)), facts_(std::move(facts)) {
    if (persists_) load();
    lastResult_ = outbox_.lastResult;
}

void AcceptanceRecorder::load() {
    loadProblem_.reset();
    std::vector<std::string> problems;
    std::error_code missing;
    if (std::filesystem::exists(storage_.file, missing)) {
        const auto bytes = FileIO::readWhole(storage_.file, maxDocumentBytes);
        auto decoded = bytes ? AcceptanceCodec::decode(*bytes) : std::variant<AcceptanceOutbox, std::string>(
                                                                     std::string("cannot be read"));
        if (auto* outbox = std::get_if<AcceptanceOutbox>(&decoded)) {
            outbox_ = std::move(*outbox);
            return;
        }
        problems.push_back(fmt::format("{}: {}", storage_.file.string(), std::get<std::string>(decoded)));
        // The next record rewrites the file: the unreadable one is kept beside it, never lost.
        const auto aside = storage_.file.string() + fmt::format(".unreadable-{}", std::chrono::duration_cast<milliseconds>(
                                                                                     std::chrono::system_clock::now().time_since_epoch())
                                                                                     .count());
        std::error_code error;
        std::filesystem::rename(storage_.file, aside, error);
    }
    outbox_ = {};
    if (storage_.defaults) {
        if (const auto value = storage_.defaults->value(std::string(defaultsKey))) {
            auto decoded = value->is_string() ? AcceptanceCodec::decode(value->get<std::string>())
                                              : std::variant<AcceptanceOutbox, std::string>(std::string("not a data value"));
            if (auto* outbox = std::get_if<AcceptanceOutbox>(&decoded)) {
                outbox_ = std::move(*outbox);
            } else {
                problems.push_back(fmt::format("{}: {}", defaultsKey, std::get<std::string>(decoded)));
                storage_.defaults->set(std::string(defaultsKey) + ".unreadable", *value);
            }
        }
    }
    if (!problems.empty()) {
        loadProblem_ = fmt::format("{}", fmt::join(problems, "; "));
        std::fprintf(stderr, "marlox-zidodev: acceptance record: %s (kept aside)\n", loadProblem_->c_str());
    }
}

void AcceptanceRecorder::persist() {
    lastResult_ = outbox_.lastResult;
    if (!persists_) return;
    const auto bytes = AcceptanceCodec::encode(outbox_);
    if (!bytes) return;
    if (storage_.defaults) storage_.defaults->set(std::string(defaultsKey), *bytes);
    // A failure here is tried again at the next record; the defaults hold the outbox meanwhile.
    FileIO::makeFolders(storage_.file.parent_path(), 0700);
    FileIO::writeAtomically(storage_.file, *bytes, 0600);
}

std::int64_t AcceptanceRecorder::timeZoneOffsetMinutes(AcceptanceTime at) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::tzset();
    ::localtime_r(&whole, &local);
    return local.tm_gmtoff / 60;
}

AcceptanceRecord AcceptanceRecorder::make(const std::string& version, AcceptanceTime at,
                                          std::optional<std::int64_t> offset, AcceptanceRecord::Source source) const {
    AcceptanceRecord r;
    r.acceptanceID = facts_.newID();
    r.agreementVersion = version;
    r.acceptedAt = at;
    r.tzOffsetMinutes = offset;
    r.appVersion = std::string(EngineInfo::version);
    r.appBuild = facts_.appBuild();
    r.osVersion = facts_.osVersion();
    if (const auto id = facts_.machineID()) r.hw = CloudAccount::hardwareHash(*id, CloudAccount::hardwareSalt);
    r.source = source;
    return r;
}

AcceptanceRecord AcceptanceRecorder::append(AcceptanceRecord record) {
    outbox_.entries.push_back({record, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    persist();
    return record;
}

std::optional<AcceptanceRecord> AcceptanceRecorder::recordPress(const std::string& agreementVersion,
                                                                AcceptanceTime at, bool isDemo) {
    if (isDemo) return std::nullopt;
    const auto offset = timeZoneOffsetMinutes(at);
    for (const auto& e : outbox_.entries)
        if (e.record.agreementVersion == agreementVersion) return std::nullopt;
    if (outbox_.entries.size() >= maxEntries) return std::nullopt;
    return append(make(agreementVersion, at, offset, AcceptanceRecord::Source::press));
}

std::optional<AcceptanceRecord> AcceptanceRecorder::recordDeviceRecord(const std::optional<std::string>& agreementVersion,
                                                                       const std::optional<AcceptanceTime>& acceptedAt,
                                                                       bool isDemo) {
    if (isDemo || !agreementVersion || !acceptedAt) return std::nullopt;
    if (!outbox_.entries.empty()) return std::nullopt;
    return append(make(*agreementVersion, *acceptedAt, std::nullopt, AcceptanceRecord::Source::deviceRecord));
}

}  // namespace marlox::zidodev
