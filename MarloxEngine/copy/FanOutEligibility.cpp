#include "copy/FanOutEligibility.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include <sys/stat.h>

#include "naming/CopyEngine.h"
#include "text/UnicodeText.h"

namespace marlox::FanOutEligibility {
namespace {

namespace fs = std::filesystem;

// Free space is probed per destination, so it never keeps transfers apart.
TransferOptions withoutCapacity(TransferOptions options) {
    options.destinationCapacity = DestinationCapacity::unprobed();
    return options;
}

template <typename Field>
bool anyDiffersFromFirst(const std::vector<Candidate>& candidates, Field field) {
    const auto& first = candidates.front();
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const Candidate& c) { return !field(c, first); });
}

}  // namespace

Decision decide(const std::vector<Candidate>& candidates) {
    using UnicodeText::canonicallyEqual;
    if (candidates.size() < 2) return Decision::independent("a fan-out needs at least two destinations for one source");
    if (anyDiffersFromFirst(candidates, [](const Candidate& c, const Candidate& first) {
            return canonicallyEqual(c.sourcePath, first.sourcePath);
        }))
        return Decision::independent("these transfers do not read the same source");
    if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.isCascadeSecondary; }))
        return Decision::independent(
            "a cascade secondary copies another destination's delivery, so it is sequential by design");
    if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.movesSource; }))
        return Decision::independent("a Move consumes the source, which needs a per-destination content proof");
    if (std::any_of(candidates.begin(), candidates.end(),
                    [](const Candidate& c) { return c.destRoot.find("://") != std::string::npos; }))
        return Decision::independent("an object-store destination is not written from a shared local read pass");
    const TransferOptions firstOptions = withoutCapacity(candidates.front().options);
    if (std::any_of(candidates.begin(), candidates.end(),
                    [&](const Candidate& c) { return !(withoutCapacity(c.options) == firstOptions); }))
        return Decision::independent("these transfers do not run with identical options");
    if (anyDiffersFromFirst(candidates, [](const Candidate& c, const Candidate& first) {
            return canonicallyEqual(c.destFolderName, first.destFolderName);
        }))
        return Decision::independent("these transfers reserved different destination folder names");
    if (anyDiffersFromFirst(candidates,
                            [](const Candidate& c, const Candidate& first) { return c.organize == first.organize; }))
        return Decision::independent("these transfers resolve different organization specs");
    std::set<std::string> roots;
    for (const auto& c : candidates) roots.insert(UnicodeText::nfc(c.destRoot));
    if (roots.size() < candidates.size())
        return Decision::independent("two of these transfers target the same destination root");
    if (anyDiffersFromFirst(candidates, [](const Candidate& c, const Candidate& first) {
            return c.destinationFolderExists == first.destinationFolderExists;
        }))
        return Decision::independent(
            "one destination already holds this folder and another does not, so they cannot share one "
            "duplicate-detect pass");
    if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.hasExistingASCMHLChain; }))
        return Decision::independent("a destination already carries an ASC MHL chain, whose generations are per destination");
    return Decision::fanOut();
}

std::optional<ExistingState> existingRegularFile(const std::string& rel, const std::vector<fs::path>& roots) {
    if (roots.empty()) return std::nullopt;
    std::optional<ExistingState> expected;
    for (const auto& root : roots) {
        const fs::path entry = rel.empty() ? root : root / rel;
        ExistingState state;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) == 0) {
            state.absent = false;
            state.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return std::nullopt;
        }
        if (!expected) expected = state;
        else if (!(*expected == state)) return std::nullopt;
    }
    return expected;
}

bool existingContentsAgree(const std::vector<fs::path>& destRoots, const std::vector<std::string>& plannedRels,
                           std::int64_t maxIncrements, const std::function<bool()>& shouldStop) {
    if (destRoots.size() < 2) return true;
    std::set<std::string, std::less<>> seen;
    for (const auto& rel : plannedRels) {
        if (!seen.insert(rel).second) continue;
        if (shouldStop && shouldStop()) return true;
        const auto state = existingRegularFile(rel, destRoots);
        if (!state) return false;
        if (state->absent) continue;
        bool freeNameFound = false;
        for (std::int64_t n = 2; n <= maxIncrements + 1; ++n) {
            const auto numbered = existingRegularFile(CopyEngine::numberedName(rel, n), destRoots);
            if (!numbered) return false;
            if (numbered->absent) {
                freeNameFound = true;
                break;
            }
        }
        if (!freeNameFound) return false;
    }
    return true;
}

}  // namespace marlox::FanOutEligibility
