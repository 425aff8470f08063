#pragma once
// The "verificationIssues" list: one entry per transfer and kind of problem its verification
// found, newest first, at most maxVerificationIssues. A value owned by one thread.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/StatusCompanion.h"

namespace marlox::StatusCompanion {

enum class IssueKind { destinationMismatch, sourceUnstable };
std::string_view issueKindWire(IssueKind kind);  // "destination_mismatch", "source_unstable"
std::optional<IssueKind> issueKindFromWire(std::string_view word);
// "verify-failed" and "source-unstable", exactly; anything else gives none.
std::optional<IssueKind> issueKindFromEventStatus(const std::optional<std::string>& status);

struct VerificationIssue {
    std::string id;  // transfer id "." kind
    std::string transferId;
    std::string card;
    std::string destination;
    IssueKind kind = IssueKind::destinationMismatch;
    std::int64_t files = 1;
    Moment at{};

    bool operator==(const VerificationIssue&) const = default;
    nlohmann::json json() const;
};

struct VerificationIssueLog {
    std::vector<VerificationIssue> issues;

    bool operator==(const VerificationIssueLog&) const = default;
    static std::string id(const std::string& transferId, IssueKind kind);
    // True when a new entry was added; an existing one only raises its file count.
    bool record(const std::string& transferId, const std::string& card, const std::string& destination, IssueKind kind,
                std::int64_t files, Moment at);
    void forget(const std::string& transferId);
    nlohmann::json json() const;
};

}  // namespace marlox::StatusCompanion
