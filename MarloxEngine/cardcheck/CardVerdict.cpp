#include "cardcheck/CardVerdict.h"

#include <algorithm>
#include <map>

#include "text/UnicodeText.h"
#include "volumes/MountedVolumes.h"

namespace marlox::CardVerdict {

std::optional<std::string> normalizedUUID(const std::optional<std::string>& uuid) {
    if (!uuid) return std::nullopt;
    std::string trimmed = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*uuid));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> normalizedPath(const std::string& path) {
    if (!path.starts_with('/')) return std::nullopt;
    std::string out = path;
    if (path.find("/.") != std::string::npos || path.find("//") != std::string::npos) {
        std::vector<std::string> parts;
        std::size_t start = 1;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            const std::string part = path.substr(start, end - start);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
        out.clear();
        for (const auto& part : parts) out += "/" + part;
        if (out.empty()) out = "/";
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

CardKey CardKey::make(const std::string& path, const std::optional<std::string>& volumeUUID) {
    // Keys compare as text: the same name composed or decomposed is one card.
    return CardKey{UnicodeText::nfc(normalizedPath(path).value_or(path)), normalizedUUID(volumeUUID)};
}

Copy Copy::of(const Transfer& transfer, CopyMode mode) {
    return Copy{.id = transfer.id,
                .destRoot = transfer.destRoot,
                .state = transfer.state,
                .mode = mode,
                .scanIncomplete = transfer.stats.scanIncomplete,
                .warnings = static_cast<std::int64_t>(transfer.warningTexts.size()),
                .unstable = transfer.stats.unstableFiles,
                .failure = transfer.failure,
                .placedFiles = transfer.stats.copiedFiles,
                .totalBytes = transfer.stats.totalBytes,
                .verifyTotalBytes = transfer.stats.verifyTotalBytes,
                .verifiedBytes = transfer.stats.verifiedBytes};
}

bool isContentProven(const Copy& copy) {
    if (copy.state != TransferState::done || copy.mode != CopyMode::pro || copy.scanIncomplete) return false;
    // Placed by a same-volume rename: nothing was read back.
    if (copy.placedFiles >= 1 && copy.totalBytes >= 1 && copy.verifyTotalBytes == 0) return false;
    return copy.verifiedBytes >= copy.verifyTotalBytes;
}

namespace {

bool failedOrCanceled(const Copy& c) { return c.state == TransferState::failed || c.state == TransferState::canceled; }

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
    Summary s;
    std::vector<std::string> roots;
    std::map<std::string, std::pair<bool, bool>> byRoot;  // root → (all proven, any failed)
    std::vector<CopyMode> modes;
    std::int64_t unstable = 0;
    bool scanIncomplete = false;
    for (const auto& c : copies) {
        auto [it, fresh] = byRoot.try_emplace(c.destRoot, true, false);
        if (fresh) roots.push_back(c.destRoot);
        it->second.first = it->second.first && isContentProven(c);
        it->second.second = it->second.second || failedOrCanceled(c);
        if (c.state.isActive()) ++s.active;
        if (c.state == TransferState::queued) ++s.waiting;
        modes.push_back(c.mode);
        s.warnings = saturatingAdd(s.warnings, c.warnings);
        unstable = std::max(unstable, c.unstable);
        scanIncomplete = scanIncomplete || c.scanIncomplete;
    }
    s.requested = static_cast<std::int64_t>(roots.size());
    for (const auto& [root, facts] : byRoot) {
        if (facts.first) ++s.proven;
        if (facts.second) ++s.failed;
    }
    s.weakestTier = CopyMode::weakest(modes);

    std::vector<CopyMode> weak;
    std::copy_if(modes.begin(), modes.end(), std::back_inserter(weak), [](CopyMode m) { return m != CopyMode::pro; });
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

std::vector<std::pair<CardKey, std::vector<Transfer>>> group(const std::vector<Transfer>& transfers,
                                                             const UUIDLookup& uuid) {
    std::vector<std::pair<CardKey, std::vector<Transfer>>> groups;
    for (const auto& t : transfers) {
        const CardKey key = CardKey::make(t.originSource().path, uuid ? uuid(t.id) : std::nullopt);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) it = groups.insert(groups.end(), {key, {}});
        it->second.push_back(t);
    }
    return groups;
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

}  // namespace marlox::CardVerdict
