// The record of an ended transfer: built from what the queue knows, written through the record
// files, handed to the record writer while late facts are due, and the offload group settled
// when its last member has been recorded. Also the payload of a transfer's events.
#include "queue/TransferManager.h"

#include <filesystem>

#include "platform/EngineInfo.h"
#include "queue/TransferManagerDetail.h"
#include "records/Logs.h"
#include "text/Bidi.h"
#include "text/Clock.h"
#include "text/UnicodeText.h"

namespace marlox {

using namespace queue_detail;

namespace {

// Whether a text with this English rendering is already in the list.
bool hasEnglish(const std::vector<EngineText>& texts, const EngineText& text) {
    return std::ranges::any_of(texts, [&](const EngineText& other) { return other.english() == text.english(); });
}

std::optional<std::string> deliveredFolder(const Transfer& transfer, const TransferOutcome& outcome) {
    const std::string folder = outcome.destPathFinal ? *outcome.destPathFinal : transfer.destPath;
    if (folder.empty()) return std::nullopt;
    return folder;
}

// The record with notes added after its own warnings, each English wording once.
TransferLog withNotes(const TransferLog& log, const std::vector<EngineText>& notes) {
    std::vector<EngineText> items = log.warningItems();
    bool added = false;
    for (const EngineText& note : notes) {
        if (hasEnglish(items, note)) continue;
        items.push_back(note);
        added = true;
    }
    if (!added) return log;
    TransferLog r = log;
    r.warnings.clear();
    for (const EngineText& item : items) r.warnings.push_back(item.english());
    r.warningTexts = std::move(items);
    return TransferLog::make(std::move(r));
}

// The receipt and JSON-copy names the placement and the delivered folder allow; the record must
// be the cleaned one the names are made from.
std::vector<std::string> logFileNames(const TransferLog& log, const std::optional<fs::path>& destFolder,
                                      const ReceiptPlacement& placement, bool jsonBeside) {
    std::error_code ec;
    const bool exists = destFolder && fs::exists(*destFolder, ec);
    std::vector<std::string> names;
    switch (placement.kind) {
    case ReceiptPlacement::Kind::inSubfolder:
        if (exists) names.push_back(Logs::sharedFolderReceiptName(log, *destFolder / placement.text));
        break;
    case ReceiptPlacement::Kind::fixedFolder:
        if (!placement.text.empty()) names.push_back(Logs::sharedFolderReceiptName(log, fs::path(placement.text)));
        break;
    case ReceiptPlacement::Kind::besideFootage:
        if (exists) names.push_back(Logs::sharedFolderReceiptName(log, *destFolder));
        break;
    case ReceiptPlacement::Kind::off: break;
    }
    if (exists && jsonBeside) names.push_back(Logs::destinationJSONFileName(log, *destFolder));
    return names;
}

}  // namespace

std::optional<TransferManager::WrittenLog> TransferManager::writtenLog(const std::string& id) const {
    return entryPart(id, &Entry::writtenLog);
}

std::optional<TransferLog> TransferManager::zidodevReceiptLog(const std::string& id) const {
    if (const auto log = entryPart(id, &Entry::zidodevReceiptLog)) return *log;
    return std::nullopt;
}

namespace {

// The record's run-wide facts completed with the system version and the run's per-file lists,
// then cleaned. `probed`: a clip probe follows when the delivered files hold clips.
TransferLog completedRecord(TransferLog r, const TransferOutcome& outcome, const std::string& systemVersion,
                            bool probed) {
    r.os = UnicodeText::trimHorizontal(systemVersion);
    r.transferred = outcome.transferredRels;
    r.skipped = outcome.skippedRels;
    r.renamed = outcome.renamedRels;
    r.failed = outcome.failedRels;
    r.unstable = outcome.unstableRels;
    if (probed) {
        if (const std::int64_t expected = TransferManager::expectedClipCount(outcome.transferredRels); expected >= 1) {
            r.clipsPending = true;
            r.clipsExpected = expected;
        }
    }
    r.checksums = outcome.checksumEntries;
    r.deliveredNames = outcome.deliveredNames;
    r.skippedDestinations = outcome.skippedDestinationRels;
    r.excluded = outcome.excludedRels();
    r.excludedEntries = outcome.excludedEntries;
    return TransferLog::make(std::move(r));
}

// One write of a record, fixed on the executor's thread: the record thread reads nothing of the
// manager. `facts` are the record's run-wide facts; the record thread completes them.
struct RecordWrite {
    TransferLog facts;
    std::function<std::string()> systemVersion;
    bool probed = false;
    bool keepsReceipt = false;  // the transfer's offload group settles later, from this record
    std::optional<fs::path> folder;
    std::optional<fs::path> logsRoot;
    std::optional<fs::path> secondaryLogsRoot;
    bool jsonBeside = false;
    ReceiptPlacement receipt;
    TransferRecordWriter::Location at;

    Logs::WrittenLog perform(const TransferLog& log) const {
        return Logs::write(log, folder, logsRoot, secondaryLogsRoot, jsonBeside, receipt);
    }
};

RecordWrite recordWrite(TransferLog facts, const Transfer& transfer, const TransferOutcome& outcome,
                        const TransferManager::Settings& settings, std::function<std::string()> systemVersion,
                        bool probed, bool keepsReceipt) {
    const auto asPath = [](const std::optional<std::string>& p) {
        return p ? std::optional<fs::path>(*p) : std::nullopt;
    };
    const auto folder = deliveredFolder(transfer, outcome);
    RecordWrite w{std::move(facts),
                  std::move(systemVersion),
                  probed,
                  keepsReceipt,
                  folder ? std::optional<fs::path>(*folder) : std::nullopt,
                  asPath(settings.logsRoot),
                  asPath(settings.secondaryLogsRoot),
                  settings.writesLogJSONToDestination,
                  settings.receiptPlacement,
                  {}};
    w.at = {w.logsRoot, w.secondaryLogsRoot, w.jsonBeside ? w.folder : std::nullopt};
    return w;
}

}  // namespace

void TransferManager::writeRecordThenConclude(Transfer ended, std::shared_ptr<const TransferOutcome> outcome,
                                              TrailStep trail, bool ran, std::function<void()> then) {
    if (!settings.writesLogs && !trail) return concludeFinish(std::move(ended), std::move(outcome), {}, ran, then);
    // Only the run-wide facts are fixed here; the record thread reads the run's files.
    std::shared_ptr<const RecordWrite> w;
    if (settings.writesLogs) {
        w = std::make_shared<const RecordWrite>(recordWrite(recordFacts(ended, *outcome), ended, *outcome, settings,
                                                            platform_.systemVersion, clipProbeWanted(ended, *outcome),
                                                            zidodevGroup(ended.id).has_value()));
    }
    recordJob([w, trail = std::move(trail), writer = recordWriter_, ended = std::move(ended), outcome, ran,
               then = std::move(then)]() mutable -> std::function<void(TransferManager&)> {
        auto recorded = std::make_shared<Recorded>();
        if (trail) {
            try {
                recorded->trailNotes = trail();
            } catch (...) {
                // The marks are best effort; the record is written all the same.
            }
        }
        if (w) {
            TransferLog log = withNotes(completedRecord(w->facts, *outcome, w->systemVersion(), w->probed),
                                        recorded->trailNotes);
            log.logFiles = logFileNames(log, w->folder, w->receipt, w->jsonBeside);
            try {
                recorded->written = w->perform(log);
            } catch (...) {
                // Nothing was claimed: the transfer still ends, without paths to its record.
            }
            recorded->logged = true;
            recorded->clipsPending = log.clipsPending.value_or(false);
            writer->adopt(log, w->at);
            if (w->keepsReceipt) recorded->receiptLog = std::make_shared<const TransferLog>(std::move(log));
        }
        return [recorded, ended = std::move(ended), outcome = std::move(outcome), ran,
                then = std::move(then)](TransferManager& manager) mutable {
            manager.concludeFinish(std::move(ended), std::move(outcome), *recorded, ran, then);
        };
    });
}

void TransferManager::adoptWritten(const Transfer& transfer, const Recorded& recorded) {
    Entry& entry = entries_[transfer.id];
    entry.writtenLog = recorded.written;
    if (entry.zidodevGroup) entry.zidodevReceiptLog = recorded.receiptLog;
}

void TransferManager::releaseOffThread(std::shared_ptr<const void> value) {
    if (value) recordJobs_->add([value = std::move(value)] {});
}

void TransferManager::enqueueRecordWork(std::function<void(TransferRecordWriter&)> step) {
    // The writer is held strongly, the manager not at all: a pending step neither keeps the
    // manager alive nor needs it.
    recordJob([writer = recordWriter_, step = std::move(step)] {
        step(*writer);
        return std::function<void(TransferManager&)>();
    });
}

void TransferManager::recordJob(std::function<std::function<void(TransferManager&)>()> work) {
    ++recordJobsPending_;
    std::weak_ptr<Anchor> weak = anchor_;
    recordJobs_->add([executor = executor_, weak, work = std::move(work)] {
        std::function<void(TransferManager&)> then;
        try {
            then = work();
        } catch (...) {
        }
        executor->post([weak, then = std::move(then)] {
            auto anchor = weak.lock();
            if (!anchor || !anchor->manager) return;
            --anchor->manager->recordJobsPending_;
            if (then) then(*anchor->manager);
        });
    });
}

TransferLog TransferManager::makeLog(const Transfer& transfer, const TransferOutcome& outcome,
                                     const std::optional<std::vector<ClipInfo>>& clips) const {
    TransferLog log = recordOf(transfer, outcome, clips);
    const auto folder = deliveredFolder(transfer, outcome);
    log.logFiles = logFileNames(log, folder ? std::optional<fs::path>(*folder) : std::nullopt,
                                settings.receiptPlacement, settings.writesLogJSONToDestination);
    return log;
}

TransferLog TransferManager::recordOf(const Transfer& transfer, const TransferOutcome& outcome,
                                      const std::optional<std::vector<ClipInfo>>& clips) const {
    TransferLog r = recordFacts(transfer, outcome);
    r.clips = clips;
    return completedRecord(std::move(r), outcome, platform_.systemVersion(),
                           !clips && clipProbeWanted(transfer, outcome));
}

TransferLog TransferManager::recordFacts(const Transfer& transfer, const TransferOutcome& outcome) const {
    const std::string& id = transfer.id;
    const TransferSource& origin = transfer.originSource();
    const TransferOptions options = entryPart(id, &Entry::options).value_or(TransferOptions{});
    const std::optional<OrganizeSpec> spec = organizeSpec(id);
    const Moment now = platform_.now();

    TransferLog r;
    r.version = std::string(EngineInfo::version);
    r.id = id;
    r.state = std::string(transfer.state.rawValue());
    r.mode = std::string(options.mode.rawValue());
    r.checksumAlgo = outcome.checksumAlgo;
    r.effectiveDate =
        Logs::iso(spec ? spec->context.effectiveDate : Clock::effectiveDate(options.effectiveDatePrefs, now));
    r.sourceName = origin.name;
    r.sourceLabel = origin.label;
    r.sourcePath = origin.path;
    r.sourceVolumeUUID = origin.volumeUUID;
    r.destRoot = transfer.destRoot;
    r.destFolder = transfer.destName;
    r.destPath = outcome.destPathFinal ? *outcome.destPathFinal : transfer.destPath;
    if (auto volume = entryPart(id, &Entry::destVolume)) {
        r.destVolumeName = volume->name;
        r.destVolumeKind = std::string(volume->kind.rawValue());
    }
    r.destVolumeUUID = destVolumeUUID(id);
    r.label = spec ? spec->context.label : std::string();
    r.folderFormat = spec ? spec->folderFormat : options.folderFormat;
    r.renameFormat = spec ? spec->renameFormat : options.renameFormat;
    r.elements = options.elements;
    r.production = options.production;
    const auto started = entryPart(id, &Entry::startTime);
    r.startedAt = Logs::iso(started ? *started : now);
    r.finishedAt = Logs::iso(now);
    r.copyMs = outcome.copyMs;
    r.verifyMs = outcome.verifyMs;
    r.durationMs = outcome.durationMs;
    r.totalFiles = transfer.stats.totalFiles;
    r.totalBytes = transfer.stats.totalBytes;
    r.copiedFiles = transfer.stats.copiedFiles;
    r.copiedBytes = outcome.copiedBytes;

    // The outcome's warnings first, then the queue's own notes, each English wording once.
    std::vector<EngineText> warnings = outcome.warningTexts;
    std::vector<EngineText> notes;
    // A folder other than the one asked for says why, whether its card was another of the same
    // name, continuing was off, or another transfer held the name.
    if (auto decision = entryPart(id, &Entry::continuationNote); decision && decision->refusal())
        notes.push_back(EngineText("This offload was written to “%@” rather than into an existing folder: %@",
                                   {Bidi::isolated(transfer.destName), EngineText::verbatim(*decision->refusal())}));
    if (auto note = suppressedMoveNote(id)) notes.push_back(*note);
    for (const EngineText& note : enqueueNotes(id)) notes.push_back(note);
    const std::vector<EngineText> trail = entryPart(id, &Entry::cardTrailNotes);
    notes.insert(notes.end(), trail.begin(), trail.end());
    for (const EngineText& note : notes) {
        if (!hasEnglish(warnings, note)) warnings.push_back(note);
    }
    for (const EngineText& w : warnings) r.warnings.push_back(w.english());
    r.warningTexts = warnings;

    r.reportLanguage = reportLanguage(id);
    r.reused = outcome.reused;
    r.cascadeVia = transfer.cascadeVia;
    r.legacyChecksumAlgo = outcome.legacyChecksumAlgo;
    r.legacyChecksumFile = outcome.legacyChecksumFile;
    r.checksumFile = outcome.checksumFile.value_or(std::string());
    if (outcome.fingerprintsWritten >= 1 || outcome.fingerprintFailures >= 1 || outcome.fingerprintsSkipped >= 1 ||
        outcome.fingerprintVolumeNoteText) {
        r.fingerprintsWritten = outcome.fingerprintsWritten;
        r.fingerprintFailures = outcome.fingerprintFailures;
        r.fingerprintsSkipped = outcome.fingerprintsSkipped;
    }
    r.fingerprintVolumeNoteText = outcome.fingerprintVolumeNoteText;
    r.fingerprintKind = outcome.fingerprintKind;
    r.manifestRequested = outcome.manifestRequested;
    r.moved = outcome.moved;
    r.movedAcrossVolumes = outcome.movedAcrossVolumes;
    r.sourceConsumptionHalted = outcome.sourceConsumptionHalted;
    r.scanIncomplete = outcome.scanIncomplete;
    if (!options.presetName.empty()) r.presetName = options.presetName;
    if (auto decision = continuationDecision(id); decision && decision->isContinuation()) {
        r.continuation = decision->proof();
    }
    r.excludedFiles = outcome.excludedFiles;
    r.excludedBytes = outcome.excludedBytes;
    r.zidodev = zidodevGroupFor(transfer);
    return r;
}

std::optional<ZidodevGroup> TransferManager::zidodevGroupFor(const Transfer& transfer) const {
    auto group = zidodevGroup(transfer.id);
    if (!group) return std::nullopt;
    for (ZidodevDestination& destination : group->destinations) {
        if (destination.transferId == transfer.id) {
            destination.state = std::string(transfer.state.rawValue());
        } else if (const auto ending = entryPart(destination.transferId, &Entry::endingAs)) {
            destination.state = std::string(ending->rawValue());
        } else if (auto member = this->transfer(destination.transferId); member && member->state.isTerminal()) {
            destination.state = std::string(member->state.rawValue());
        }
    }
    return group;
}

void TransferManager::settleZidodevGroup(const Transfer& transfer) {
    auto group = zidodevGroup(transfer.id);
    if (!group) return;
    // The group settles once, when the record of its last member to end has been written.
    for (ZidodevDestination& destination : group->destinations) {
        auto member = this->transfer(destination.transferId);
        if (!member || !member->state.isTerminal()) return;
        destination.state = std::string(member->state.rawValue());
    }
    std::vector<std::string> ids;
    std::vector<std::pair<std::shared_ptr<const TransferLog>, fs::path>> receipts;
    for (const ZidodevDestination& destination : group->destinations) {
        const std::string& member = destination.transferId;
        ids.push_back(member);
        auto found = entries_.find(member);
        if (found == entries_.end()) continue;
        Entry& entry = found->second;
        if (!entry.zidodevReceiptLog || !entry.writtenLog || !entry.writtenLog->textPath) continue;
        receipts.emplace_back(std::move(entry.zidodevReceiptLog), *entry.writtenLog->textPath);
        entry.zidodevReceiptLog.reset();
    }
    enqueueRecordWork([group = *group, ids, receipts = std::move(receipts)](TransferRecordWriter& writer) {
        // Best effort: a missing or unwritable receipt keeps what it said.
        for (const auto& [log, path] : receipts) Logs::rewriteText(log->withZidodevGroup(group), path);
        writer.applyZidodevGroup(group, ids);
    });
}

EventPayload TransferManager::eventPayload(const Transfer& transfer, const std::string& status,
                                           const std::optional<TransferOutcome>& outcome) const {
    EventPayload payload;
    const TransferSource& origin = transfer.originSource();
    payload.sourceName = origin.name;
    payload.sourcePath = origin.path;
    payload.destPath = transfer.destPath;
    payload.transferId = transfer.id;
    payload.status = status;
    payload.bytesCopied = outcome ? outcome->copiedBytes : transfer.stats.copiedBytes;
    payload.bytesTotal = transfer.stats.totalBytes;
    payload.filesCopied = transfer.stats.copiedFiles;
    payload.filesTotal = transfer.stats.totalFiles;
    payload.durationSec = durationSeconds(transfer.id, outcome);
    if (auto options = entryPart(transfer.id, &Entry::options)) {
        if (!options->presetName.empty()) payload.presetName = options->presetName;
        payload.verificationMode = std::string(options->mode.rawValue());
    }
    if (outcome) payload.checksumAlgo = outcome->checksumAlgo;
    if (auto written = writtenLog(transfer.id)) {
        payload.transferLogJSONPath = written->jsonPath;
        payload.transferLogTextPath = written->textPath;
        payload.transferLogDestJSONPath = written->destJSONPath;
    }
    if (transfer.failure && !transfer.failure->english().empty()) payload.errorMessage = transfer.failure->english();
    return payload;
}

std::optional<double> TransferManager::durationSeconds(const std::string& id,
                                                       const std::optional<TransferOutcome>& outcome) const {
    if (outcome && outcome->durationMs > 0) return outcome->durationMs / 1000;
    if (auto started = entryPart(id, &Entry::startTime)) {
        return std::max(0.0, epochSeconds(platform_.now()) - epochSeconds(*started));
    }
    return std::nullopt;
}

}  // namespace marlox
