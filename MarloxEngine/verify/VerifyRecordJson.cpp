// The JSON form of a verification record: English, every file of every bucket, keys sorted.
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/JsonWriter.h"
#include "base/Utf8.h"
#include "hashlists/ASCMHLGeneration.h"
#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "verify/VerifyRecord.h"

namespace marlox {

namespace {

using nlohmann::json;

json strippedList(const std::vector<std::string>& texts) {
    json out = json::array();
    for (const auto& t : texts) out.push_back(Bidi::stripped(t));
    return out;
}

json plainList(const std::vector<std::string>& texts) {
    json out = json::array();
    for (const auto& t : texts) out.push_back(t);
    return out;
}

// Every text and key of the document is UTF-8; a byte that is not cannot be written faithfully.
bool validText(const json& value) {
    if (value.is_string()) return Utf8::isValid(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            if (!Utf8::isValid(key) || !validText(member)) return false;
    }
    if (value.is_array())
        for (const auto& member : value)
            if (!validText(member)) return false;
    return true;
}

}  // namespace

std::optional<std::string> VerifyRecord::json() const {
    const ReportLanguage english = ReportLanguage::english();
    if (!std::isfinite(durationMs) || std::fabs(durationMs) >= 9.2e18) return std::nullopt;
    if (coverage && !std::isfinite(*coverage)) return std::nullopt;

    nlohmann::json doc = nlohmann::json::object();
    doc["schema"] = std::string(jsonSchema);
    doc["document"] = Bidi::stripped(title(english));
    doc["check"] = std::string(rawValue(check));
    doc["verdict"] = std::string(rawValue(verdict));
    doc["passed"] = verdict == Verdict::verified;
    doc["summary"] = Bidi::stripped(summary(english));
    doc["reasons"] = strippedList(reasons(english));
    doc["notes"] = strippedList(notes(english));
    doc["target"] = target;
    doc["targetIsFile"] = targetIsFile;
    if (reference) doc["reference"] = *reference;
    if (recordFormat)
        doc["record"] = {{"format", std::string(VerifyFolder::rawValue(*recordFormat))},
                         {"path", recordPath.value_or("")},
                         {"paths", plainList(recordPaths)},
                         {"count", recordCount},
                         {"setAside", plainList(recordsSetAside)},
                         {"unlisted", plainList(unlistedGenerations)}};
    nlohmann::json kinds = nlohmann::json::array();
    for (ChecksumKind k : algorithms) kinds.push_back(std::string(k.rawValue()));
    doc["algorithms"] = kinds;
    if (compareMode)
        doc["compareMode"] = compareMode->kind() ? "content:" + std::string(compareMode->kind()->rawValue()) : "name-and-size";
    if (evidence) doc["evidence"] = std::string(VerifyFolder::rawValue(*evidence));
    doc["evidenceStrength"] = Bidi::stripped(strength(english));
    doc["startedAt"] = ASCMHL::internetDate(startedAt);
    doc["finishedAt"] = ASCMHL::internetDate(finishedAt);
    doc["durationMs"] = static_cast<std::int64_t>(std::round(durationMs));
    doc["bytesChecked"] = bytesChecked;
    nlohmann::json counts = nlohmann::json::object(), files = nlohmann::json::object();
    for (const Bucket& b : buckets) {
        const std::string word(rawValue(b.kind));
        counts[word] = b.count();
        nlohmann::json list = nlohmann::json::array();
        for (const Entry& e : b.entries) {
            nlohmann::json entry = {{"path", e.path}, {"size", e.size}};
            if (e.renamedTo) entry["renamedTo"] = *e.renamedTo;
            if (e.expected) entry["expected"] = *e.expected;
            if (e.actual) entry["actual"] = *e.actual;
            if (e.detail) entry["detail"] = Bidi::stripped(*e.detail);
            if (e.writtenAt) entry["writtenAt"] = *e.writtenAt;
            list.push_back(std::move(entry));
        }
        files[word] = std::move(list);
    }
    doc["counts"] = counts;
    doc["files"] = files;
    doc["scanFailures"] = strippedList(scanFailures);
    doc["canceled"] = canceled;
    doc["incomplete"] = incomplete();
    if (coverage) doc["coverage"] = *coverage;
    if (failureReason) doc["failureReason"] = failureReason->english();
    nlohmann::json macJson = {{"name", mac.name}, {"system", mac.system}};
    if (mac.model) macJson["model"] = *mac.model;
    doc["mac"] = macJson;
    doc["app"] = {{"name", std::string(EngineInfo::productName)}, {"version", appVersion}};
    if (generation)
        doc["ascmhlGeneration"] = {{"sequence", generation->sequence},
                                   {"file", std::string(ASCMHL::dirName) + "/" + generation->fileName}};
    if (!validText(doc)) return std::nullopt;
    return writeJson(doc, JsonStyle{true, true, false});
}

}  // namespace marlox
