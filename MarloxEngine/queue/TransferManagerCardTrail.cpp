// The trail an offload leaves: the card's record in each delivered folder and the card's own
// record of its offloads, the check of a reserved folder's record before a start, and the
// names an earlier offload of the same card gave its footage.
#include "queue/TransferManager.h"

#include <filesystem>

#include "naming/Tokens.h"
#include "queue/TransferManagerDetail.h"
#include "records/Logs.h"
#include "sources/Sentinel.h"

namespace marlox {

using namespace queue_detail;

namespace {

std::string deliveredFolderOf(const Transfer& transfer, const TransferOutcome& outcome) {
    return outcome.destPathFinal ? *outcome.destPathFinal : transfer.destPath;
}

bool perFileFolders(const std::optional<OrganizeSpec>& spec) {
    return spec && Tokens::folderIsPerFile(spec->folderFormat);
}

// A relative path that stays inside its folder.
bool staysInside(const std::string& rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string::npos) return false;
    std::size_t from = 0;
    while (from <= rel.size()) {
        std::size_t slash = rel.find('/', from);
        if (slash == std::string::npos) slash = rel.size();
        const std::string_view part(rel.data() + from, slash - from);
        if (part.empty() || part == "." || part == "..") return false;
        from = slash + 1;
    }
    return true;
}

}  // namespace

std::optional<std::string> TransferManager::relativePath(const std::string& path,
                                                         const std::optional<std::string>& root) {
    if (!root) return std::string();
    const std::string p = standardized(path);
    const std::string r = standardized(*root);
    if (p == r) return std::string();
    const std::string prefix = r == "/" ? "/" : r + "/";
    if (startsWith(p, prefix)) return p.substr(prefix.size());
    return std::nullopt;
}

std::map<std::string, std::string> TransferManager::namesNarrowed(const std::map<std::string, std::string>& names,
                                                                  const std::string& path,
                                                                  const std::optional<std::string>& root) {
    const auto sub = relativePath(path, root);
    if (!sub) return {};
    if (sub->empty()) return names;
    const std::string prefix = *sub + "/";
    std::map<std::string, std::string> result;
    for (const auto& [key, value] : names) {
        if (!startsWith(key, prefix)) continue;
        std::string rest = key.substr(prefix.size());
        if (!rest.empty()) result[rest] = value;
    }
    return result;
}

std::map<std::string, std::string> TransferManager::safeRecordedNames(const std::map<std::string, std::string>& names) {
    std::map<std::string, std::string> safe;
    for (const auto& [key, value] : names) {
        if (staysInside(value)) safe.emplace(key, value);
    }
    return safe;
}

bool TransferManager::destinationRecordConflicts(const Transfer& transfer) const {
    if (perFileFolders(organizeSpec(transfer.id))) return false;
    if (isRemote(transfer.destRoot)) return false;
    if (transfer.destName.empty() || transfer.destPath.empty()) return false;
    if (standardized(transfer.destPath) == standardized(transfer.destRoot)) return false;
    const auto record = Continuation::DestinationRecord::read(transfer.destPath);
    if (!record) return false;
    const auto context = entryPart(transfer.id, &Entry::continuationContext);
    if (!context || !context->identity) return true;
    return Continuation::provesSameCard(record->card, *context->identity).has_value();
}

void TransferManager::adoptRecordedNames(const std::string& id) {
    const auto t = transfer(id);
    if (!t || t->dependsOn) return;
    auto spec = organizeSpec(id);
    if (!spec || Tokens::folderIsPerFile(spec->folderFormat)) return;
    const auto context = entryPart(id, &Entry::continuationContext);
    if (!context || !context->allowed || !context->identity) return;
    if (t->destPath.empty() || isRemote(t->destPath)) return;
    const auto record = Continuation::DestinationRecord::read(t->destPath);
    if (!record || Continuation::provesSameCard(record->card, *context->identity)) return;
    if (!record->names || record->names->empty()) return;
    auto narrowed = namesNarrowed(safeRecordedNames(*record->names), t->originSource().path, context->cardRoot);
    if (narrowed.empty() || spec->recordedNames == narrowed) return;
    spec->recordedNames = std::move(narrowed);
    entries_[id].organizeSpec = std::move(spec);
}

std::map<std::string, std::string> TransferManager::deliveredCardNames(const Transfer& transfer,
                                                                       const TransferOutcome& outcome) const {
    return cardNaming(transfer)(outcome);
}

TransferManager::CardNaming TransferManager::cardNaming(const Transfer& transfer) const {
    const CardNaming none = [](const TransferOutcome&) { return std::map<std::string, std::string>(); };
    if (perFileFolders(organizeSpec(transfer.id))) return none;
    if (transfer.destName.empty()) return none;
    std::string prefix = transfer.destName.ends_with("/") ? transfer.destName : transfer.destName + "/";
    if (transfer.dependsOn) {
        auto keys = entryPart(transfer.id, &Entry::cascadeCardKeys);
        if (!keys || keys->empty()) return none;
        return [prefix = std::move(prefix), keys = std::move(*keys)](const TransferOutcome& outcome) {
            std::map<std::string, std::string> map;
            for (const DeliveredName& entry : outcome.nameMap) {
                if (!startsWith(entry.rel, prefix)) continue;
                std::string rest = entry.rel.substr(prefix.size());
                auto key = keys.find(entry.sourceRel);
                if (!rest.empty() && key != keys.end()) map[key->second] = std::move(rest);
            }
            return map;
        };
    }
    const auto context = entryPart(transfer.id, &Entry::continuationContext);
    const std::optional<std::string> cardRoot = context ? context->cardRoot : std::nullopt;
    auto sub = relativePath(transfer.originSource().path, cardRoot);
    if (!sub) return none;
    return [prefix = std::move(prefix), sub = std::move(*sub)](const TransferOutcome& outcome) {
        std::map<std::string, std::string> map;
        for (const DeliveredName& entry : outcome.nameMap) {
            if (!startsWith(entry.rel, prefix) || entry.sourceRel.empty()) continue;
            std::string rest = entry.rel.substr(prefix.size());
            if (rest.empty()) continue;
            map[sub.empty() ? entry.sourceRel : sub + "/" + entry.sourceRel] = std::move(rest);
        }
        return map;
    };
}

bool TransferManager::isSharedDelivery(const std::optional<OrganizeSpec>& spec, const std::string& folder,
                                       const std::string& destRoot) const {
    return perFileFolders(spec) || standardized(folder) == standardized(destRoot);
}

std::optional<EngineText> TransferManager::cardTrailRefusal(const std::optional<std::string>& queuedVolumeUUID,
                                                            const std::optional<std::string>& liveVolumeUUID) {
    if (!queuedVolumeUUID) return std::nullopt;
    const std::string queued = AsciiText::lowercased(AsciiText::trimmingWhitespace(*queuedVolumeUUID));
    if (queued.empty()) return std::nullopt;
    const std::string live =
        liveVolumeUUID ? AsciiText::lowercased(AsciiText::trimmingWhitespace(*liveVolumeUUID)) : std::string();
    if (live.empty()) {
        return EngineText(
            "The card was not marked with this offload: the card mounted at its path now could not be identified as "
            "the one these copies were made from. The copy is unaffected, but a later offload of the card it came "
            "from will be written to a NEW folder rather than continuing into this one.",
            {});
    }
    if (live == queued) return std::nullopt;
    return EngineText(
        "The card was not marked with this offload: the card mounted at its path now is not the one these copies "
        "were made from. The copy is unaffected, but a later offload of the card it came from will be written to a "
        "NEW folder rather than continuing into this one.",
        {});
}

TransferManager::TrailStep TransferManager::cardTrailStep(const Transfer& transfer,
                                                         std::shared_ptr<const TransferOutcome> outcome) const {
    const auto context = entryPart(transfer.id, &Entry::continuationContext);
    if (!context || !context->allowed || !context->identity) return {};
    const std::string folder = deliveredFolderOf(transfer, *outcome);
    if (folder.empty() || isRemote(folder)) return {};

    const TransferOptions options = entryPart(transfer.id, &Entry::options).value_or(TransferOptions{});
    const bool shared = isSharedDelivery(organizeSpec(transfer.id), folder, transfer.destRoot);
    const TransferSource& origin = transfer.originSource();
    const Moment now = platform_.now();

    Continuation::DestinationRecord::Ingest ingest;
    ingest.date = Sentinel::ingestDate(now);
    ingest.source_path = origin.path;
    ingest.files_copied = outcome->copiedFiles;
    ingest.files_skipped = outcome->skipped;
    ingest.files_total = outcome->totalFiles;
    ingest.mode = std::string(options.mode.rawValue());

    // Whether the card is still the one at its path is asked when the marks are made, as they
    // are made: off this thread, since a card that went away can keep a probe waiting.
    return [cardRoot = context->cardRoot, identity = *context->identity, origin, folder, shared, ingest, now,
            naming = cardNaming(transfer), outcome, isMounted = platform_.isMountedVolume,
            uuidAt = platform_.volumeUUIDAt] {
        std::vector<EngineText> notes;
        std::optional<fs::path> markedCard;
        if (cardRoot && !isMounted(*cardRoot)) {
            // An ejected card leaves an empty mount-point folder on the system disk; a record
            // written there would be found by whatever is mounted there next.
            notes.push_back(EngineText(
                "The card could not be marked with this offload (%@). It may be write-protected. The copy is "
                "unaffected, but a later offload of this card will be written to a NEW folder rather than "
                "continuing into this one.",
                std::vector<LocalizedPayload::Arg>{std::make_error_code(std::errc::no_such_device).message()}));
        } else if (cardRoot) {
            auto liveUUID = uuidAt(*cardRoot);
            if (liveUUID && isBlank(*liveUUID)) liveUUID.reset();
            if (auto refusal = cardTrailRefusal(origin.volumeUUID, liveUUID)) {
                notes.push_back(*refusal);
            } else {
                markedCard = fs::path(*cardRoot);
            }
        }
        const std::string cardName = identity.volumeName.value_or(origin.name);
        auto more = Continuation::recordIngestText(markedCard, identity, cardName, origin.cameraBrand,
                                                   origin.cameraModel, fs::path(folder), !shared, ingest,
                                                   naming(*outcome), now);
        notes.insert(notes.end(), more.begin(), more.end());
        return notes;
    };
}

TransferManager::TrailStep TransferManager::deliveredNamesStep(const Transfer& transfer,
                                                               std::shared_ptr<const TransferOutcome> outcome) const {
    const auto context = entryPart(transfer.id, &Entry::continuationContext);
    if (!context || !context->allowed || !context->identity) return {};
    const std::string folder = deliveredFolderOf(transfer, *outcome);
    if (folder.empty() || isRemote(folder)) return {};
    if (isSharedDelivery(organizeSpec(transfer.id), folder, transfer.destRoot)) return {};
    if (outcome->nameMap.empty()) return {};
    // A run that stopped part-way still teaches the folder's record the names it gave.
    return [folder, identity = *context->identity, naming = cardNaming(transfer), outcome] {
        const auto names = naming(*outcome);
        if (!names.empty()) (void)Continuation::DestinationRecord::mergeNames(fs::path(folder), identity, names);
        return std::vector<EngineText>();
    };
}

}  // namespace marlox
