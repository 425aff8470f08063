#include "model/EventPayload.h"

#include "base/JsonWriter.h"
#include "base/PathText.h"
#include "base/Utf8.h"

#include <cmath>
#include <fmt/format.h>

namespace marlox {

namespace {

// Visits the exported fields in declaration order with their JSON key and variable name.
template <typename Visit>
void forEachField(const EventPayload& p, Visit&& visit) {
    visit("sourceName", "MARLOX_SOURCE_NAME", p.sourceName);
    visit("sourcePath", "MARLOX_SOURCE_PATH", p.sourcePath);
    visit("destPath", "MARLOX_DEST_PATH", p.destPath);
    visit("transferId", "MARLOX_TRANSFER_ID", p.transferId);
    visit("status", "MARLOX_STATUS", p.status);
    visit("bytesCopied", "MARLOX_BYTES_COPIED", p.bytesCopied);
    visit("bytesTotal", "MARLOX_BYTES_TOTAL", p.bytesTotal);
    visit("filesCopied", "MARLOX_FILES_COPIED", p.filesCopied);
    visit("filesTotal", "MARLOX_FILES_TOTAL", p.filesTotal);
    visit("durationSec", "MARLOX_DURATION_SEC", p.durationSec);
    visit("presetName", "MARLOX_PRESET_NAME", p.presetName);
    visit("verificationMode", "MARLOX_VERIFICATION_MODE", p.verificationMode);
    visit("checksumAlgo", "MARLOX_CHECKSUM_ALGO", p.checksumAlgo);
    visit("transferLogJSONPath", "MARLOX_TRANSFER_LOG_JSON_PATH", p.transferLogJSONPath);
    visit("transferLogTextPath", "MARLOX_TRANSFER_LOG_TEXT_PATH", p.transferLogTextPath);
    visit("transferLogDestJSONPath", "MARLOX_TRANSFER_LOG_DEST_JSON_PATH", p.transferLogDestJSONPath);
    visit("reportHTMLPath", "MARLOX_REPORT_HTML_PATH", p.reportHTMLPath);
    visit("reportPDFPath", "MARLOX_REPORT_PDF_PATH", p.reportPDFPath);
    visit("proxyRoot", "MARLOX_PROXY_ROOT", p.proxyRoot);
    visit("proxiesVideoOnly", "MARLOX_PROXIES_VIDEO_ONLY", p.proxiesVideoOnly);
    visit("fileRel", "MARLOX_FILE_REL", p.fileRel);
    visit("filePath", "MARLOX_FILE_PATH", p.filePath);
    visit("issueIndex", "MARLOX_ISSUE_INDEX", p.issueIndex);
    visit("issueCount", "MARLOX_ISSUE_COUNT", p.issueCount);
    visit("errorMessage", "MARLOX_ERROR_MESSAGE", p.errorMessage);
}

std::optional<std::string> formatted(const std::optional<std::string>& v) { return v; }
std::optional<std::string> formatted(const std::optional<std::int64_t>& v) {
    if (!v) return std::nullopt;
    return fmt::format("{}", *v);
}
// Three decimals with a full stop, whatever the locale; NaN and infinities count as absent.
std::optional<std::string> formatted(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return fmt::format("{:.3f}", *v);
}

}  // namespace

std::vector<EventPayload::Field> EventPayload::fields(EventName) const {
    std::vector<Field> out;
    forEachField(*this, [&](const char* json, const char* env, const auto& value) {
        if (auto text = formatted(value)) out.push_back({json, env, std::move(*text)});
    });
    return out;
}

const std::vector<std::pair<std::string, std::string>>& EventPayload::allFields() {
    static const auto all = [] {
        std::vector<std::pair<std::string, std::string>> pairs;
        forEachField(EventPayload{}, [&](const char* json, const char* env, const auto&) { pairs.emplace_back(json, env); });
        return pairs;
    }();
    return all;
}

std::map<std::string, std::string> EventPayload::jsonObject(EventName event) const {
    std::map<std::string, std::string> object{{"event", std::string(event.rawValue())}};
    for (auto& field : fields(event)) object[field.json] = std::move(field.value);
    return object;
}

std::map<std::string, std::string> EventPayload::environment(EventName event) const {
    std::map<std::string, std::string> env{{"MARLOX_EVENT", std::string(event.rawValue())}};
    for (auto& field : fields(event)) env[field.env] = std::move(field.value);
    nlohmann::json object = nlohmann::json::object();
    for (auto& [key, value] : jsonObject(event)) object[key] = value;
    // A field holding bytes that are not UTF-8 would be rewritten by the writer: leave the
    // payload out rather than hand a hook an altered copy.
    bool allUtf8 = true;
    for (auto& [key, value] : object.items()) allUtf8 = allUtf8 && Utf8::isValid(value.get_ref<const std::string&>());
    if (auto text = writeJson(object, kCompactSorted); text && allUtf8) env["MARLOX_PAYLOAD"] = std::move(*text);
    return env;
}

EventPayload EventPayload::reportCreated(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                         std::optional<std::string> destPath, std::optional<std::string> htmlPath,
                                         std::optional<std::string> pdfPath, std::optional<std::string> transferId) {
    EventPayload p;
    p.status = "report-created";
    p.sourceName = std::move(sourceName);
    p.sourcePath = std::move(sourcePath);
    p.destPath = std::move(destPath);
    p.transferId = std::move(transferId);
    p.reportHTMLPath = std::move(htmlPath);
    p.reportPDFPath = std::move(pdfPath);
    return p;
}

EventPayload EventPayload::reportFailed(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                        std::optional<std::string> destPath, std::string reason,
                                        std::optional<std::string> htmlPath, std::optional<std::string> pdfPath,
                                        std::optional<std::string> transferId) {
    EventPayload p = reportCreated(std::move(sourceName), std::move(sourcePath), std::move(destPath),
                                   std::move(htmlPath), std::move(pdfPath), std::move(transferId));
    p.status = "report-failed";
    p.errorMessage = std::move(reason);
    return p;
}

EventPayload EventPayload::proxiesCreated(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                          std::string proxyRoot, std::int64_t written, std::int64_t requested,
                                          std::int64_t videoOnly, std::optional<std::int64_t> bytes,
                                          std::optional<double> durationSec, std::optional<std::string> transferId) {
    EventPayload p;
    p.status = "proxies-created";
    p.sourceName = std::move(sourceName);
    p.sourcePath = std::move(sourcePath);
    p.transferId = std::move(transferId);
    p.destPath = proxyRoot;
    p.proxyRoot = std::move(proxyRoot);
    p.filesCopied = written;
    p.filesTotal = requested;
    p.proxiesVideoOnly = videoOnly;
    p.bytesCopied = bytes;
    p.durationSec = durationSec;
    return p;
}

EventPayload EventPayload::proxiesFailed(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                         std::optional<std::string> proxyRoot, std::string reason,
                                         std::optional<std::int64_t> written, std::optional<std::int64_t> requested,
                                         std::optional<std::string> transferId) {
    EventPayload p;
    p.status = "proxies-failed";
    p.sourceName = std::move(sourceName);
    p.sourcePath = std::move(sourcePath);
    p.transferId = std::move(transferId);
    p.destPath = proxyRoot;
    p.proxyRoot = std::move(proxyRoot);
    p.filesCopied = written;
    p.filesTotal = requested;
    p.errorMessage = std::move(reason);
    return p;
}

std::vector<EventPayload> EventPayload::verificationIssues(const EventPayload& base,
                                                           const std::vector<VerificationFailure>& failures,
                                                           const std::string& fileBasePath, const std::string& status,
                                                           int cap) {
    std::vector<EventPayload> out;
    const std::size_t kept = std::min(failures.size(), static_cast<std::size_t>(std::max(cap, 0)));
    for (std::size_t i = 0; i < kept; ++i) {
        const auto& failure = failures[i];
        EventPayload p = base;
        p.status = status;
        p.fileRel = failure.file;
        if (fileBasePath.empty()) {
            p.filePath = failure.file;
        } else {
            std::string path = PathText::withoutTrailingSlashes(fileBasePath);
            std::string_view rel = failure.file;
            while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
            if (path != "/") path += '/';
            p.filePath = path + std::string(rel);
        }
        p.issueIndex = static_cast<std::int64_t>(i + 1);
        p.issueCount = static_cast<std::int64_t>(failures.size());
        p.errorMessage = failure.text.english();
        p.errorMessageText = failure.text;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace marlox
