#pragma once
// What one event occurrence carries to hooks: MARLOX_* environment variables and one JSON
// object (MARLOX_PAYLOAD), which is also the event's line in the events log. Pure values; any
// thread.
#include "model/EventName.h"
#include "model/QueueTypes.h"
#include "text/EngineText.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marlox {

// The most per-file verification-issue events one occurrence produces.
inline constexpr int verificationIssueEventCap = 25;

struct EventPayload {
    // One exported field of one payload, its value already formatted as text.
    struct Field {
        std::string json;
        std::string env;
        std::string value;
        bool operator==(const Field&) const = default;
    };

    // The 25 exported fields, in the order hooks see them.
    std::optional<std::string> sourceName;
    std::optional<std::string> sourcePath;
    std::optional<std::string> destPath;  // for proxy events, the proxy root
    std::optional<std::string> transferId;
    std::optional<std::string> status;
    std::optional<std::int64_t> bytesCopied;
    std::optional<std::int64_t> bytesTotal;
    std::optional<std::int64_t> filesCopied;
    std::optional<std::int64_t> filesTotal;
    std::optional<double> durationSec;  // not finite counts as absent
    std::optional<std::string> presetName;
    std::optional<std::string> verificationMode;
    std::optional<std::string> checksumAlgo;
    std::optional<std::string> transferLogJSONPath;
    std::optional<std::string> transferLogTextPath;
    std::optional<std::string> transferLogDestJSONPath;
    std::optional<std::string> reportHTMLPath;
    std::optional<std::string> reportPDFPath;
    std::optional<std::string> proxyRoot;
    std::optional<std::int64_t> proxiesVideoOnly;
    std::optional<std::string> fileRel;
    std::optional<std::string> filePath;
    std::optional<std::int64_t> issueIndex;
    std::optional<std::int64_t> issueCount;
    std::optional<std::string> errorMessage;  // English, for scripts
    // The same error for the app's own notifications; never exported.
    std::optional<EngineText> errorMessageText;

    bool operator==(const EventPayload&) const = default;

    // The present exported fields, formatted, in declaration order. The event does not change it.
    std::vector<Field> fields(EventName event) const;
    // JSON key and environment name of every exported field, in declaration order.
    static const std::vector<std::pair<std::string, std::string>>& allFields();
    // {"event": raw name} plus every present field; every value is a JSON string.
    std::map<std::string, std::string> jsonObject(EventName event) const;
    // MARLOX_EVENT, one variable per present field and MARLOX_PAYLOAD (compact JSON, keys
    // sorted, slashes escaped). Absent fields have no variable at all.
    std::map<std::string, std::string> environment(EventName event) const;

    static EventPayload reportCreated(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                      std::optional<std::string> destPath, std::optional<std::string> htmlPath,
                                      std::optional<std::string> pdfPath, std::optional<std::string> transferId);
    static EventPayload reportFailed(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                     std::optional<std::string> destPath, std::string reason,
                                     std::optional<std::string> htmlPath, std::optional<std::string> pdfPath,
                                     std::optional<std::string> transferId);
    static EventPayload proxiesCreated(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                       std::string proxyRoot, std::int64_t written, std::int64_t requested,
                                       std::int64_t videoOnly, std::optional<std::int64_t> bytes,
                                       std::optional<double> durationSec, std::optional<std::string> transferId);
    static EventPayload proxiesFailed(std::optional<std::string> sourceName, std::optional<std::string> sourcePath,
                                      std::optional<std::string> proxyRoot, std::string reason,
                                      std::optional<std::int64_t> written, std::optional<std::int64_t> requested,
                                      std::optional<std::string> transferId);
    // One payload per failed file (at most `cap`), each a copy of `base`; issueCount counts them all.
    static std::vector<EventPayload> verificationIssues(const EventPayload& base,
                                                        const std::vector<VerificationFailure>& failures,
                                                        const std::string& fileBasePath, const std::string& status,
                                                        int cap);
};

}  // namespace marlox
