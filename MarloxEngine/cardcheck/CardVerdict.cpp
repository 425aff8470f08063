#include "cardcheck/CardVerdict.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>

namespace marlox::CardVerdict {

namespace {

std::string trimmedLower(std::string_view text) {
    auto begin = text.begin(), end = text.end();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    while (end != begin && std::isspace(static_cast<unsigned char>(*(end - 1)))) --end;
    std::string out(begin, end);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

Copy::Copy(const Transfer& transfer, CopyMode queuedMode)
    : id(transfer.id),
      destRoot(transfer.destRoot),
      state(transfer.state),
      mode(queuedMode),
      scanIncomplete(transfer.stats.scanIncomplete),
      warnings(static_cast<std::int64_t>(transfer.warningTexts.size())),
      unstable(transfer.stats.unstableFiles),
      placedFiles(transfer.stats.copiedFiles),
      totalBytes(transfer.stats.totalBytes),
      verifyTotalBytes(transfer.stats.verifyTotalBytes),
      verifiedBytes(transfer.stats.verifiedBytes) {}

std::optional<std::string> normalizedPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string out(path);
    if (out.find("/.") != std::string::npos || out.find("//") != std::string::npos)
        out = std::filesystem::path(out).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

CardKey makeKey(std::string_view path, const std::optional<std::string>& volumeUUID) {
    CardKey key{normalizedPath(path).value_or(std::string(path)), std::nullopt};
    if (volumeUUID) {
        auto uuid = trimmedLower(*volumeUUID);
        if (!uuid.empty()) key.volumeUUID = std::move(uuid);
    }
    return key;
}

bool isContentProven(const Copy& copy) {
    if (copy.state != TransferState::done || copy.mode != CopyMode::pro || copy.scanIncomplete) return false;
    // Files placed without a read-back (a same-volume rename) prove nothing about their content.
    if (copy.placedFiles >= 1 && copy.totalBytes >= 1 && copy.verifyTotalBytes == 0) return false;
    return copy.verifiedBytes >= copy.verifyTotalBytes;
}

Summary countCopies(const std::vector<Copy>& copies) {
    Summary summary;
    std::vector<std::string> roots;
    std::map<std::string, std::vector<const Copy*>> byRoot;
    std::vector<CopyMode> modes;
    for (const auto& copy : copies) {
        if (!byRoot.count(copy.destRoot)) roots.push_back(copy.destRoot);
        byRoot[copy.destRoot].push_back(&copy);
        if (copy.state.isActive()) ++summary.active;
        if (copy.state == TransferState::queued) ++summary.waiting;
        summary.warnings += copy.warnings;
        modes.push_back(copy.mode);
    }
    summary.requested = static_cast<std::int64_t>(roots.size());
    for (const auto& root : roots) {
        const auto& list = byRoot[root];
        if (std::all_of(list.begin(), list.end(), [](const Copy* c) { return isContentProven(*c); })) ++summary.proven;
        if (std::any_of(list.begin(), list.end(), [](const Copy* c) {
                return c->state == TransferState::failed || c->state == TransferState::canceled;
            }))
            ++summary.failed;
    }
    summary.weakestTier = CopyMode::weakest(modes);
    return summary;
}

std::vector<Group> group(const std::vector<Transfer>& transfers,
                         const std::function<std::optional<std::string>(const std::string& id)>& uuid) {
    std::vector<Group> groups;
    for (const auto& transfer : transfers) {
        const auto key = makeKey(transfer.originSource().path, uuid ? uuid(transfer.id) : std::nullopt);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.first == key; });
        if (it == groups.end()) groups.push_back({key, {transfer}});
        else it->second.push_back(transfer);
    }
    return groups;
}

std::optional<double> etaOf(const std::vector<Transfer>& running) {
    std::optional<double> eta;
    for (const auto& t : running) {
        if (t.state == TransferState::queued) return std::nullopt;
        if (!t.state.isActive() || !std::isfinite(t.stats.eta) || t.stats.eta <= 0) continue;
        eta = std::max(eta.value_or(0), t.stats.eta);
    }
    return eta;
}

Overall overall(const std::vector<std::pair<Summary, std::vector<Transfer>>>& cards) {
    Overall result;
    std::vector<Transfer> running;
    for (const auto& [summary, transfers] : cards) {
        result.provenCopies += summary.proven;
        result.requestedCopies += summary.requested;
        if (summary.active == 0 && summary.waiting == 0) continue;
        ++result.cardsRunning;
        running.insert(running.end(), transfers.begin(), transfers.end());
    }
    for (const auto& t : running) {
        if (t.state.isActive() && std::isfinite(t.stats.speed) && t.stats.speed > 0) result.speed += t.stats.speed;
    }
    result.etaSeconds = etaOf(running);
    result.bar = TransferProgressBar::aggregate(running);
    return result;
}

}  // namespace marlox::CardVerdict
