#include "automation/VerificationIssueLog.h"

#include <algorithm>

namespace marlox::StatusCompanion {

std::string_view issueKindWire(IssueKind kind) {
    return kind == IssueKind::destinationMismatch ? "destination_mismatch" : "source_unstable";
}

std::optional<IssueKind> issueKindFromWire(std::string_view word) {
    for (auto kind : {IssueKind::destinationMismatch, IssueKind::sourceUnstable})
        if (issueKindWire(kind) == word) return kind;
    return std::nullopt;
}

std::optional<IssueKind> issueKindFromEventStatus(const std::optional<std::string>& status) {
    if (!status) return std::nullopt;
    if (*status == "verify-failed") return IssueKind::destinationMismatch;
    if (*status == "source-unstable") return IssueKind::sourceUnstable;
    return std::nullopt;
}

nlohmann::json VerificationIssue::json() const {
    return nlohmann::json{{"id", id},       {"transferId", transferId}, {"card", card}, {"destination", destination},
                          {"kind", issueKindWire(kind)}, {"files", files}, {"at", wireDate(at)}};
}

std::string VerificationIssueLog::id(const std::string& transferId, IssueKind kind) {
    return transferId + "." + std::string(issueKindWire(kind));
}

bool VerificationIssueLog::record(const std::string& transferId, const std::string& card,
                                  const std::string& destination, IssueKind kind, std::int64_t files, Moment at) {
    const std::string entryId = id(transferId, kind);
    for (auto& issue : issues) {
        if (issue.id != entryId) continue;
        issue.files = std::max(issue.files, files);
        return false;
    }
    issues.push_back(VerificationIssue{entryId, transferId, card, destination, kind, files < 1 ? 1 : files, at});
    orderNewestFirst(issues, [](const VerificationIssue& i) { return i.at; }, maxVerificationIssues);
    return true;
}

void VerificationIssueLog::forget(const std::string& transferId) {
    std::erase_if(issues, [&](const VerificationIssue& i) { return i.transferId == transferId; });
}

nlohmann::json VerificationIssueLog::json() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& issue : issues) list.push_back(issue.json());
    return list;
}

}  // namespace marlox::StatusCompanion
