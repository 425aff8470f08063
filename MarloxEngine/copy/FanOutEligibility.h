#pragma once
// When several transfers of one source may share one read pass (a fan-out copy), and whether
// what already lies at the planned names agrees across their destinations, so that one pass of
// duplicate detection holds for all of them. Stateless; any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"
#include "model/SpacePreflight.h"
#include "model/TransferOptions.h"
#include "naming/Organize.h"

namespace marlox {

namespace FanOutEligibility {

// One queued transfer offered for a shared read pass.
struct Candidate {
    std::string id;
    std::string sourcePath;
    std::string destRoot;  // a folder path, or an object-store address (contains "://")
    std::string destFolderName;  // the folder name the queue reserved for the transfer
    bool isCascadeSecondary = false;  // copies another destination's delivery, not the source
    bool movesSource = false;  // the options ask for a move, so the source is consumed
    TransferOptions options;
    std::optional<OrganizeSpec> organize;
    bool destinationFolderExists = false;
    // ascmhl/ascmhl_chain.xml already in the destination folder (looked for in pro mode with
    // ASC MHL on only).
    bool hasExistingASCMHLChain = false;
};

class Decision {
public:
    // The reason is one of the fixed English phrases of `decide`, not a translated text.
    static Decision independent(std::string reason) { return Decision(std::move(reason)); }
    static Decision fanOut() { return Decision(std::nullopt); }

    bool fansOut() const { return !reason_; }
    const std::optional<std::string>& reason() const { return reason_; }

    friend bool operator==(const Decision&, const Decision&) = default;

private:
    explicit Decision(std::optional<std::string> reason) : reason_(std::move(reason)) {}
    std::optional<std::string> reason_;
};

// What stands at one relative path on every root.
struct ExistingState {
    // The file size when a regular file stands there, -1 for any other kind of entry, 0 when
    // nothing does.
    std::int64_t size = 0;
    bool absent = true;  // nothing stands there on any root
    friend bool operator==(const ExistingState&, const ExistingState&) = default;
};

// Whether the transfers (all offered for one source) may run as one fan-out copy, or why not.
// Stops at the first failing rule and touches no file.
Decision decide(const std::vector<Candidate>& candidates);

// True when every distinct planned path, and every numbered sibling it would fall back on up to
// maxIncrements + 1, stands alike (same kind, same size, or missing) on every root. Any doubt
// (a root that cannot be examined, a disagreement, no free numbered name in reach) answers
// false. `shouldStop` is asked before each distinct path; true ends the check with true.
// maxIncrements must be below the largest int64.
bool existingContentsAgree(const std::vector<std::filesystem::path>& destRoots, const std::vector<std::string>& plannedRels,
                           std::int64_t maxIncrements, const std::function<bool()>& shouldStop);

// The common state of `rel` on every root (lstat: a final link is not followed). None when the
// roots disagree, a root cannot be examined, or there are no roots.
std::optional<ExistingState> existingRegularFile(const std::string& rel, const std::vector<std::filesystem::path>& roots);

}  // namespace FanOutEligibility
}  // namespace marlox
