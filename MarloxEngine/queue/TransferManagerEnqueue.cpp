// Enqueueing: each source of an add() is planned first, reading the card and the destinations
// but changing nothing of the queue, then committed pair by pair: the folder reserved, the
// transfer listed and announced, its entry made.
#include <map>

#include "naming/ContentDate.h"
#include "naming/Tokens.h"
#include "naming/TransferElement.h"
#include "queue/MoveEligibility.h"
#include "queue/TransferManager.h"
#include "queue/TransferManagerDetail.h"
#include "text/Clock.h"
#include "volumes/FailureDomains.h"

namespace marlox {

using namespace queue_detail;

// What enqueueing decides for one source. The source's first pair decides for the whole source;
// later pairs contribute only their destination fields.
struct TransferManager::SourcePlan {
    struct Destination {
        const Pair* pair = nullptr;
        ContinuationContext continuation;
        TransferOptions options;  // what the transfer runs with
    };

    TransferSource source;
    std::string folderFormat;
    std::string renameFormat;
    IgnoreRules ignore;
    TokenContext context;  // its counter is the source's {Counter}
    std::string expanded;  // the folder name the format gives; the source's name when that is empty
    bool perFile = false;
    std::vector<EngineText> warnings;  // the shared-device warning, then the content-date note
    std::vector<Destination> destinations;
};

namespace {

// The pairs of each source path, in order of the path's first appearance.
std::vector<std::vector<const TransferManager::Pair*>> groupedBySource(
    const std::vector<TransferManager::Pair>& pairs) {
    std::vector<std::vector<const TransferManager::Pair*>> groups;
    std::map<std::string, std::size_t> indexByPath;
    for (const TransferManager::Pair& pair : pairs) {
        auto [it, inserted] = indexByPath.try_emplace(pair.source.path, groups.size());
        if (inserted) groups.emplace_back();
        groups[it->second].push_back(&pair);
    }
    return groups;
}

}  // namespace

void TransferManager::add(const std::vector<Pair>& pairs, const TransferOptions& options) {
    const Moment effectiveDate = Clock::effectiveDate(options.effectiveDatePrefs, platform_.now());
    idleFired_ = false;
    for (const auto& group : groupedBySource(pairs)) commitSource(planSource(group, options, effectiveDate));
    revokeMoveConsents();
    schedule();
}

TransferManager::SourcePlan TransferManager::planSource(const std::vector<const Pair*>& group,
                                                        const TransferOptions& options,
                                                        const Moment& effectiveDate) const {
    const Pair& first = *group.front();
    const std::optional<Preset>& preset = first.preset;
    SourcePlan plan;

    plan.source = first.source;
    if (!plan.source.volumeUUID) plan.source.volumeUUID = volumeUUID(plan.source.path);
    const TransferSource& source = plan.source;
    // Every destination of one source shares one {Counter}; committing the source advances it.
    const std::int64_t sourceCounter = counter_;

    plan.folderFormat = options.folderFormat.empty() ? "{Source Name}" : options.folderFormat;
    plan.renameFormat = options.renameFormat;
    plan.ignore = options.ignore;
    if (preset) {
        if (!preset->folderFormat.empty()) plan.folderFormat = preset->folderFormat;
        plan.renameFormat = preset->renameFormat;
        plan.ignore = preset->ignore;
    }

    std::map<std::string, std::string> elements = options.elements;
    std::set<std::string> freeText = options.freeTextElements;
    if (preset && !preset->elements.empty()) {
        for (auto& [name, value] :
             TransferElement::values(preset->elements, options.elements, effectiveDate, sourceCounter)) {
            elements[name] = value;
        }
        for (const TransferElement& element : preset->elements) freeText.erase(element.name);
        freeText.merge(TransferElement::freeTextNames(preset->elements));
    }

    std::string label;
    if (source.label && !isBlank(*source.label)) {
        label = *source.label;
    } else if (preset && !preset->cardName.empty()) {
        label = preset->cardName;
    } else {
        label = source.name;
    }

    std::optional<Moment> contentDate;
    std::optional<EngineText> contentNote;
    if (Tokens::usesContentTokens({plan.folderFormat, plan.renameFormat})) {
        auto oldest = Tokens::oldestMTimeChecked(source.path, plan.ignore);
        contentDate = oldest.date;
        if (oldest.unreadable) {
            contentNote = EngineText(
                "Part of this source could not be read while its content date was worked out, so the {Content …} "
                "date in its folder or file names is the oldest of what could be read and may not be the "
                "footage's day.",
                {});
        } else if (!oldest.date) {
            contentNote = EngineText(
                "No content date could be read from this source, so its {Content …} tokens expanded to nothing in "
                "its folder or file names.",
                {});
        }
    }

    plan.perFile = Tokens::folderIsPerFile(plan.folderFormat);
    if (group.size() >= 2) {
        std::vector<std::string> roots;
        for (const Pair* pair : group) roots.push_back(pair->destRoot);
        if (auto shared = FailureDomains::sharedDeviceWarning(FailureDomains::redundancy(roots))) {
            plan.warnings.push_back(*shared);
        }
    }
    if (contentNote) plan.warnings.push_back(*contentNote);

    TokenContext& context = plan.context;
    context.sourceName = source.name;
    context.counter = sourceCounter;
    context.fileCounter = 1;
    context.label = label;
    context.effectiveDate = effectiveDate;
    context.contentDate = contentDate;
    context.elements = elements;
    context.freeTextElements = freeText;
    context.production = options.production;
    plan.expanded = Tokens::expandFolder(plan.folderFormat, context);
    if (plan.expanded.empty()) plan.expanded = source.name;

    TransferOptions sourceOptions = options;
    if (preset) {
        sourceOptions.mode = preset->mode;
        if (preset->modeAlgorithmPin) sourceOptions.algo = *preset->modeAlgorithmPin;
        sourceOptions.folderFormat = plan.folderFormat;
        sourceOptions.renameFormat = plan.renameFormat;
        sourceOptions.ignore = plan.ignore;
        sourceOptions.elements = elements;
        sourceOptions.freeTextElements = freeText;
        if (!preset->name.empty()) sourceOptions.presetName = preset->name;
    }
    for (const Pair* pair : group) {
        SourcePlan::Destination destination{
            pair, {pair->cardRoot, pair->cardIdentity, options.continueExistingFolder}, sourceOptions};
        if (pair->overrideMode) {
            destination.options.mode = *pair->overrideMode;
            if (pair->overrideAlgo) destination.options.algo = *pair->overrideAlgo;
        }
        plan.destinations.push_back(std::move(destination));
    }
    return plan;
}

void TransferManager::commitSource(const SourcePlan& plan) {
    const TransferSource& source = plan.source;
    counter_ += 1;
    if (onCounterChanged) onCounterChanged(counter_);

    const std::string groupId = platform_.freshId();
    std::map<std::string, std::string> idByRoot;
    std::vector<ZidodevDestination> destinations;

    for (const SourcePlan::Destination& planned : plan.destinations) {
        const Pair& pair = *planned.pair;
        FolderReservation reservation;
        std::string manifestName, destName, destPath, base;
        if (plan.perFile) {
            reservation = FolderReservation{plan.expanded, Continuation::Decision::fresh()};
            base = Tokens::cleanComponent(source.name);
            manifestName = claims_.reserveManifestName(base, pair.destRoot);
            destName = plan.expanded;
            destPath = pair.destRoot;
        } else {
            reservation = claims_.reserveFolder(plan.expanded, pair.destRoot, planned.continuation);
            base = plan.expanded;
            destName = reservation.name;
            manifestName = PathText::lastComponent(destName);
            destPath = joinedDestPath(pair.destRoot, destName);
        }

        OrganizeSpec spec(plan.folderFormat, plan.renameFormat, plan.context, plan.ignore, manifestName);
        if (!plan.perFile && reservation.isContinuation()) {
            auto record = Continuation::DestinationRecord::read(destPath);
            if (record && record->names && !record->names->empty()) {
                auto narrowed = namesNarrowed(safeRecordedNames(*record->names), source.path, pair.cardRoot);
                if (!narrowed.empty()) spec.recordedNames = std::move(narrowed);
            }
        }

        // Only an earlier pair of the same source can be the one a cascade copies from.
        std::optional<std::string> dependsOn, cascadeVia;
        if (pair.cascadeParentDestRoot) {
            if (auto parent = idByRoot.find(*pair.cascadeParentDestRoot); parent != idByRoot.end()) {
                dependsOn = parent->second;
                cascadeVia = pair.cascadeViaName;
            }
        }

        const std::string id = platform_.freshId();
        transfers_.emplace_back(id, source, pair.destRoot, destName, destPath, TransferState::queued, TransferStats{},
                                std::nullopt, std::vector<std::string>{}, std::nullopt, plan.warnings, dependsOn,
                                cascadeVia);
        publish();

        claims_.bind(plan.perFile ? manifestName : destName, pair.destRoot, id);

        const std::optional<std::string> destUUID =
            pair.destVolumeUUID ? pair.destVolumeUUID : volumeUUID(pair.destRoot);
        std::optional<std::string> volumeName, volumeKind;
        if (pair.destVolume && !isBlank(pair.destVolume->name)) {
            volumeName = pair.destVolume->name;
            volumeKind = std::string(pair.destVolume->kind.rawValue());
        }
        std::optional<std::string> trimmedUUID;
        if (destUUID && !isBlank(*destUUID)) trimmedUUID = std::string(AsciiText::trimmingWhitespace(*destUUID));
        destinations.push_back(
            ZidodevDestination::make(id, pair.destRoot, destPath, volumeName, volumeKind, trimmedUUID));

        Entry& entry = entries_[id];
        entry.enqueueNotes = plan.warnings;
        entry.reportLanguage = std::string(ReportLanguage::current().lproj());
        idByRoot[pair.destRoot] = id;
        entry.cancelBox = std::make_shared<CancelBox>();
        entry.progressBox = std::make_shared<ProgressBox>();
        entry.consentBox = std::make_shared<ConsentBox>();
        entry.organizeSpec = spec;
        entry.continuationContext = planned.continuation;
        entry.reservationBase = base;
        if (plan.perFile) entry.perFileFolderBase = plan.expanded;
        entry.destVolume = pair.destVolume;
        entry.destVolumeUUID = destUUID;
        if (reservation.decision.kind() != Continuation::Decision::Kind::fresh) {
            entry.continuationNote = reservation.decision;
        }
        entry.options = planned.options;

        if (onEvent) {
            EventPayload payload;
            payload.sourceName = source.name;
            payload.sourcePath = source.path;
            payload.destPath = destPath;
            payload.transferId = id;
            payload.status = "queued";
            if (!planned.options.presetName.empty()) payload.presetName = planned.options.presetName;
            payload.verificationMode = std::string(planned.options.mode.rawValue());
            onEvent(EventName::transferAdded, payload);
        }
    }

    if (destinations.size() >= 2) {
        const ZidodevGroup zidodev{groupId, destinations};
        for (const auto& destination : destinations) entries_[destination.transferId].zidodevGroup = zidodev;
    }
}

void TransferManager::revokeMoveConsents() {
    for (auto& [id, entry] : entries_) {
        if (entry.consentBox && !MoveEligibility::verdict(id, transfers_).isAllowed()) entry.consentBox->withdraw();
    }
}

}  // namespace marlox
