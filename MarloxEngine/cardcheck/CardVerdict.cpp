#include "cardcheck/CardVerdict.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>

#include "base/PathText.h"
#include "text/UnicodeText.h"
#include "volumes/MountedVolumes.h"

namespace marlox::CardVerdict {

Copy::Copy(const Transfer& transfer, CopyMode queuedMode)
    : id(transfer.id),
      destRoot(transfer.destRoot),
      state(transfer.state),
      mode(queuedMode),
      scanIncomplete(transfer.stats.scanIncomplete),
      warnings(static_cast<std::int64_t>(transfer.warningTexts.size())),
      unstable(transfer.stats.unstableFiles),
      failure(transfer.failure),
      placedFiles(transfer.stats.copiedFiles),
      totalBytes(transfer.stats.totalBytes),
      verifyTotalBytes(transfer.stats.verifyTotalBytes),
      verifiedBytes(transfer.stats.verifiedBytes) {}

std::optional<std::string> normalizedPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string out(path);
    if (out.find("/.") != std::string::npos || out.find("//") != std::string::npos)
        out = std::filesystem::path(out).lexically_normal().string();
    return PathText::withoutTrailingSlashes(out);
}

std::optional<std::string> normalizedUUID(const std::optional<std::string>& uuid) {
    if (!uuid) return std::nullopt;
    std::string trimmed = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*uuid));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

CardKey makeKey(std::string_view path, const std::optional<std::string>& volumeUUID) {
    return CardKey{UnicodeText::nfc(normalizedPath(path).value_or(std::string(path))), normalizedUUID(volumeUUID)};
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

namespace {

std::optional<EngineText> failureReason(const std::vector<Copy>& copies) {
    const auto firstFailed =
        std::find_if(copies.begin(), copies.end(), [](const Copy& c) { return c.state == TransferState::failed; });
    if (firstFailed != copies.end() && firstFailed->failure) return firstFailed->failure;
    if (std::any_of(copies.begin(), copies.end(), [](const Copy& c) { return c.state == TransferState::canceled; }))
        return EngineText("A copy was canceled before it finished.", {});
    return std::nullopt;
}

}  // namespace

Summary summarize(const std::vector<Copy>& copies, const Card& card) {
    Summary s = countCopies(copies);
    std::int64_t unstable = 0;
    bool scanIncomplete = false;
    std::vector<CopyMode> weak;
    for (const auto& c : copies) {
        unstable = std::max(unstable, c.unstable);
        scanIncomplete = scanIncomplete || c.scanIncomplete;
        if (c.mode != CopyMode::pro) weak.push_back(c.mode);
    }
    const auto withheld = [&](Withheld::Kind kind) {
        WithheldVerdict v{{}, s.proven, s.requested};
        v.reason.kind = kind;
        return v;
    };

    if (s.requested == 0) {
        s.verdict = NotYet{0, 0};
    } else if (s.failed > 0) {
        s.verdict = Failed{s.failed, s.requested, failureReason(copies)};
    } else if (!weak.empty()) {
        s.verdict = SizeOnly{*CopyMode::weakest(weak)};
    } else if (s.active > 0 || s.waiting > 0) {
        s.verdict = NotYet{s.proven, s.requested};
    } else if (scanIncomplete) {
        s.verdict = withheld(Withheld::Kind::scanIncomplete);
    } else if (unstable > 0) {
        auto v = withheld(Withheld::Kind::cardUnstable);
        v.reason.unstableFiles = unstable;
        s.verdict = v;
    } else if (s.proven < s.requested) {
        s.verdict = withheld(Withheld::Kind::notReadBack);
    } else if (!card.volumePath) {
        s.verdict = withheld(Withheld::Kind::notMounted);
    } else if (const auto recorded = normalizedUUID(card.recordedUUID), live = normalizedUUID(card.liveUUID);
               recorded && live && *recorded != *live) {
        s.verdict = withheld(Withheld::Kind::differentCard);
    } else if (normalizedPath(card.sourcePath) != normalizedPath(*card.volumePath)) {
        auto v = withheld(Withheld::Kind::folderOnly);
        v.reason.folderLabel = offloadedFolderLabel(card.sourcePath, card.volumePath);
        s.verdict = v;
    } else if (card.backup.kind != BackupGate::Kind::verified) {
        auto v = withheld(Withheld::Kind::backup);
        v.reason.backup = card.backup;
        s.verdict = v;
    } else {
        s.verdict = SafeToErase{s.proven, s.requested};
    }
    return s;
}

std::optional<std::string> enclosingMount(const std::string& path, const std::vector<std::string>& mountPaths) {
    const auto target = normalizedPath(path);
    if (!target) return std::nullopt;
    std::optional<std::string> best;
    std::size_t bestLength = 0;
    for (const auto& mount : mountPaths) {
        const auto m = normalizedPath(mount);
        if (!m) continue;
        const bool encloses = *target == *m || *m == "/" || target->starts_with(*m + "/");
        if (encloses && (!best || m->size() > bestLength)) {
            best = mount;
            bestLength = m->size();
        }
    }
    return best;
}

std::optional<std::string> cardMount(const std::string& path, const std::vector<std::string>& mountPaths) {
    return cardMount(path, mountPaths, Volumes::mountRoots());
}

std::optional<std::string> cardMount(const std::string& path, const std::vector<std::string>& mountPaths,
                                     const std::vector<std::string>& mountRoots) {
    auto mount = enclosingMount(path, mountPaths);
    if (!mount || normalizedPath(*mount) != "/") return mount;
    const auto target = normalizedPath(path);
    for (const auto& root : mountRoots) {
        const auto r = normalizedPath(root);
        if (r && *r != "/" && target->starts_with(*r + "/")) return std::nullopt;
    }
    return mount;
}

std::string offloadedFolderLabel(const std::string& sourcePath, const std::optional<std::string>& volumePath) {
    const auto source = normalizedPath(sourcePath);
    if (!source) return sourcePath;
    if (const auto volume = volumePath ? normalizedPath(*volumePath) : std::nullopt) {
        const std::string prefix = *volume == "/" ? "/" : *volume + "/";
        if (source->starts_with(prefix) && source->size() > prefix.size()) return source->substr(prefix.size());
    }
    const auto slash = source->rfind('/');
    return *source == "/" ? *source : source->substr(slash + 1);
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

namespace marlox::SafeErase {

std::vector<Transfer> transfersOfCard(const std::vector<Transfer>& transfers, const std::string& volumePath,
                                      const std::optional<std::string>& volumeUUID,
                                      const std::function<std::optional<std::string>(const std::string& id)>& recordedUUID) {
    const auto card = CardVerdict::makeKey(volumePath, volumeUUID);
    std::vector<Transfer> out;
    for (const Transfer& t : transfers)
        if (CardVerdict::makeKey(t.originSource().path, recordedUUID ? recordedUUID(t.id) : std::nullopt) == card)
            out.push_back(t);
    return out;
}

}  // namespace marlox::SafeErase
