#include "model/VerifyPlusModel.h"

#include <chrono>
#include <set>

#include <QPointer>

#include "base/PathText.h"
#include "model/AppClock.h"
#include "model/Background.h"
#include "model/ToolText.h"
#include "model/VerifyFlow.h"
#include "model/VerifyStores.h"
#include "verify/VerifySentences.h"

namespace marlox::zidodev {

namespace VF = VerifyFolder;

std::string_view rawValue(VerifyPlusJob job) {
    switch (job) {
    case VerifyPlusJob::verify: return "verify";
    case VerifyPlusJob::seal: return "seal";
    case VerifyPlusJob::batch: return "batch";
    case VerifyPlusJob::compare: return "compare";
    }
    return "verify";
}

std::string title(VerifyPlusJob job) {
    switch (job) {
    case VerifyPlusJob::verify: return appString("Verify");
    case VerifyPlusJob::seal: return appString("Seal");
    case VerifyPlusJob::batch: return appString("Batch");
    case VerifyPlusJob::compare: return appString("Compare");
    }
    return {};
}

VerifyPlusModel::VerifyPlusModel(ToolHost& host, std::shared_ptr<const VerifyEngine> engine, QObject* parent)
    : QObject(parent), host_(host), engine_(std::move(engine)) {
    pump_.setInterval(pumpIntervalMs);
    connect(&pump_, &QTimer::timeout, this, &VerifyPlusModel::pumpOnce);
}

VerifyPlusModel::~VerifyPlusModel() {
    if (cancelBox_) cancelBox_->cancel();
}

#define MARLOX_SETTER(Name, field, Type)   \
    void VerifyPlusModel::Name(Type value) { \
        field = std::move(value);            \
        emit changed();                      \
    }
MARLOX_SETTER(setJob, job_, VerifyPlusJob)
MARLOX_SETTER(setPhase, phase_, VerifyPlusPhase)
MARLOX_SETTER(setSealFolder, sealFolder_, std::optional<std::filesystem::path>)
MARLOX_SETTER(setSealFormat, sealFormat_, VF::SealFormat)
MARLOX_SETTER(setSealKind, sealKind_, ChecksumKind)
MARLOX_SETTER(setSealDirectoryHashes, sealDirectoryHashes_, bool)
MARLOX_SETTER(setSealReseal, sealReseal_, VF::ResealPolicy)
MARLOX_SETTER(setBatchFolders, batchFolders_, std::vector<std::filesystem::path>)
MARLOX_SETTER(setBatchSeals, batchSeals_, bool)
MARLOX_SETTER(setBatchRows, batchRows_, std::vector<VF::BatchItem>)
MARLOX_SETTER(setCompareReference, compareReference_, std::optional<std::filesystem::path>)
MARLOX_SETTER(setCompareCandidate, compareCandidate_, std::optional<std::filesystem::path>)
MARLOX_SETTER(setCompareByContent, compareByContent_, bool)
MARLOX_SETTER(setCompareKind, compareKind_, ChecksumKind)
#undef MARLOX_SETTER

void VerifyPlusModel::loadSettings(const VerifyToolSettings& settings) {
    sealFormat_ = settings.sealFormat == "checksumList" ? VF::SealFormat::checksumList
                  : settings.sealFormat == "classicMHL" ? VF::SealFormat::classicMHL
                                                        : VF::SealFormat::ascmhl;
    // A stored pair the format cannot carry (settings this screen never wrote) takes the
    // format's first digest, so the seal screen never opens on a refused combination.
    if (VF::supports(sealFormat_, settings.sealChecksum)) sealKind_ = settings.sealChecksum;
    else if (VF::supports(sealFormat_, ChecksumKind::xxh128)) sealKind_ = ChecksumKind::xxh128;
    else sealKind_ = VF::offeredKinds(sealFormat_).empty() ? ChecksumKind(ChecksumKind::md5)
                                                           : VF::offeredKinds(sealFormat_).front();
    sealDirectoryHashes_ = settings.sealDirectoryHashes;
    compareByContent_ = settings.compareByContent;
    emit changed();
}

void VerifyPlusModel::chooseSealFolder() {
    const auto picked =
        host_.choose({ChooserRequest::Select::oneFolder, appText("Choose"),
                      appText("Choose a folder to seal. Every file in it will be read and recorded.")});
    if (picked.empty()) return;
    sealFolder_ = picked.front();
    setPhase(VerifyPlusPhase::Idle{});
}

void VerifyPlusModel::chooseCompareFolder(bool reference) {
    const auto picked = host_.choose(
        {ChooserRequest::Select::oneFolder, appText("Choose"),
         reference ? appText("Choose the REFERENCE folder: the one whose files must all be present in the other.")
                   : appText("Choose the CANDIDATE folder: the copy being checked.")});
    if (picked.empty()) return;
    (reference ? compareReference_ : compareCandidate_) = picked.front();
    setPhase(VerifyPlusPhase::Idle{});
}

void VerifyPlusModel::addBatchFolders() {
    const auto picked =
        host_.choose({ChooserRequest::Select::folders, appText("Add"), appText("Choose one or more folders to queue.")});
    if (!picked.empty()) addToBatch(picked);
}

void VerifyPlusModel::addToBatch(const std::vector<std::filesystem::path>& picked) {
    if (picked.empty()) return;
    const auto standard = [](const std::filesystem::path& p) { return PathText::standardized(p.native()); };
    std::set<std::string> queued;
    for (const auto& folder : batchFolders_) queued.insert(standard(folder));
    for (const auto& folder : picked)
        if (queued.insert(standard(folder)).second) batchFolders_.push_back(folder);
    batchRows_.clear();
    setPhase(VerifyPlusPhase::Idle{});
}

VF::SealOptions VerifyPlusModel::sealOptions() const {
    VF::SealOptions options;
    options.format = sealFormat_;
    options.kind = sealKind_;
    options.reseal = sealReseal_;
    options.directoryHashes = sealDirectoryHashes_;
    options.noCache = true;
    return options;
}

void VerifyPlusModel::startSeal() {
    if (!sealFolder_) return;
    if (host_.isDemo()) return setPhase(VerifyPlusPhase::Failed{appString("Demo mode cannot run a real seal.")});
    const auto folder = *sealFolder_;
    const auto options = sealOptions();
    runJob(PathText::lastComponent(folder.string()), nullptr,
           [engine = engine_, folder, options](const auto& cancel, const auto& progress) -> VerifyPlusPhase {
               try {
                   return VerifyPlusPhase::Sealed{engine->seal(
                       folder, options, [cancel] { return cancel->cancelled(); },
                       [progress](const VF::Progress& p) { progress->store(p); })};
               } catch (const std::exception& error) {
                   return VerifyPlusPhase::Failed{VF::sealFailureText(error).app()};
               }
           });
}

void VerifyPlusModel::startBatch() {
    if (batchFolders_.empty()) return;
    if (host_.isDemo())
        return setPhase(VerifyPlusPhase::Failed{batchSeals_ ? appString("Demo mode cannot run a real seal.")
                                                            : appString("Demo mode cannot run a real verification.")});
    const auto folders = batchFolders_;
    const auto operation = batchSeals_ ? VF::BatchOperation::seal(sealOptions()) : VF::BatchOperation::verify(true);
    batchRows_.clear();
    auto rows = std::make_shared<VerifyBatchRowBox>();
    runJob(PathText::lastComponent(folders.front().string()), rows,
           [engine = engine_, folders, operation, rows](const auto& cancel, const auto& progress) -> VerifyPlusPhase {
               return VerifyPlusPhase::Batched{engine->runBatch(
                   folders, operation, [cancel] { return cancel->cancelled(); },
                   [rows](std::int64_t, std::int64_t, const std::string& folder) { rows->folderStarted(folder); },
                   [progress](const VF::Progress& p) { progress->store(p); },
                   [rows](const VF::BatchItem& item) { rows->append(item); })};
           });
}

void VerifyPlusModel::startCompare() {
    if (!compareReference_ || !compareCandidate_) return;
    if (host_.isDemo())
        return setPhase(VerifyPlusPhase::Failed{appString("Demo mode cannot run a real comparison.")});
    const auto reference = *compareReference_;
    const auto candidate = *compareCandidate_;
    const auto mode = compareByContent_ ? VF::CompareMode::content(compareKind_) : VF::CompareMode::nameAndSize();
    runJob(PathText::lastComponent(reference.string()), nullptr,
           [engine = engine_, reference, candidate, mode](const auto& cancel, const auto& progress) -> VerifyPlusPhase {
               try {
                   return VerifyPlusPhase::Compared{engine->compare(
                       reference, candidate, mode, [cancel] { return cancel->cancelled(); },
                       [progress](const VF::Progress& p) { progress->store(p); })};
               } catch (const std::exception& error) {
                   return VerifyPlusPhase::Failed{verifyFailureText(error)};
               }
           });
}

void VerifyPlusModel::runJob(std::string label, std::shared_ptr<VerifyBatchRowBox> rows, Work work) {
    if (cancelBox_) cancelBox_->cancel();
    auto box = std::make_shared<CancelBox>();
    cancelBox_ = box;
    progressBox_ = std::make_shared<VerifyProgressBox>();
    rowBox_ = std::move(rows);
    setPhase(VerifyPlusPhase::Running{std::move(label), {}});
    pump_.start();
    host_.toolBegan(RunningTool::verifyPlus);
    runInBackground("verify-job", [host = &host_, work = std::move(work), box, progress = progressBox_,
                                   guard = QPointer(this)] {
        VerifyPlusPhase value;
        try {
            value = work(box, progress);
        } catch (const std::exception& error) {
            value = VerifyPlusPhase::Failed{error.what()};
        }
        postToMain([host, guard, box, value = std::move(value)]() mutable {
            host->toolEnded(RunningTool::verifyPlus);
            if (VerifyPlusModel* self = guard.data()) self->complete(box, std::move(value));
        });
    });
}

void VerifyPlusModel::complete(const std::shared_ptr<CancelBox>& box, VerifyPlusPhase value) {
    if (cancelBox_ != box) return;
    pump_.stop();
    if (rowBox_)
        for (auto& item : rowBox_->takePending()) batchRows_.push_back(std::move(item));
    cancelBox_.reset();
    progressBox_.reset();
    rowBox_.reset();
    if (const auto* compared = value.as<VerifyPlusPhase::Compared>())
        VerifyStores::shared().setFinishTime(
            recordKey("c", compared->result.candidate, compared->result.durationMs),
            AppClock::now());
    setPhase(std::move(value));
}

void VerifyPlusModel::pumpOnce() {
    if (!cancelBox_ || !progressBox_) return;
    std::optional<std::string> folder;
    bool moved = false;
    if (rowBox_) {
        auto pending = rowBox_->takePending();
        moved = !pending.empty();
        for (auto& item : pending) batchRows_.push_back(std::move(item));
        folder = rowBox_->folder();
    }
    if (const auto* running = phase_.as<VerifyPlusPhase::Running>()) {
        if (auto taken = progressBox_->take()) {
            return setPhase(VerifyPlusPhase::Running{folder.value_or(running->label), *taken});
        }
        if (folder && *folder != running->label) return setPhase(VerifyPlusPhase::Running{*folder, {}});
    }
    if (moved) emit changed();
}

void VerifyPlusModel::cancelJob() {
    if (cancelBox_) cancelBox_->cancel();
}

void VerifyPlusModel::reset() {
    if (cancelBox_) cancelBox_->cancel();
    cancelBox_.reset();
    progressBox_.reset();
    rowBox_.reset();
    pump_.stop();
    batchRows_.clear();
    setPhase(VerifyPlusPhase::Idle{});
}

}  // namespace marlox::zidodev
