#include "model/VerifyFlow.h"

#include <chrono>
#include <variant>

#include "base/PathText.h"
#include "model/AppClock.h"
#include "model/Background.h"
#include "model/ToolHost.h"
#include "model/ToolText.h"
#include "model/VerifyStores.h"
#include "text/Bidi.h"
#include "verify/VerifySentences.h"

namespace marlox::zidodev {

namespace {

// What a background step hands back: its value, or the error it threw.
template <class T>
using Outcome = std::variant<T, std::exception_ptr>;

template <class T, class Work>
Outcome<T> capture(Work&& work) {
    try {
        return work();
    } catch (...) {
        return std::current_exception();
    }
}

std::string failureSentence(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return verifyFailureText(e);
    } catch (...) {
        return appString("The check could not be done.");
    }
}

}  // namespace

std::string verifyFailureText(const std::exception& error) {
    const auto* failure = dynamic_cast<const VerifyFolder::Failure*>(&error);
    if (!failure) return VerifyFolder::failureReason(error);
    using F = VerifyFolder::Failure;
    const auto name = [](const std::string& path) { return Bidi::isolated(PathText::lastComponent(path)); };
    if (const auto* f = failure->as<F::NoManifest>())
        return appString("No manifest was found in %@. This folder was not offloaded by a mode that writes one (Fast "
                         "does not), or the sidecar has been moved away. There is nothing here to verify against.",
                         {name(f->folder)});
    if (const auto* f = failure->as<F::ManifestUnreadable>())
        return appString("The manifest at %@ could not be trusted: %@. Nothing was verified. A damaged record is the "
                         "finding, not something to work around by checking against a weaker sidecar beside it.",
                         {name(f->path), f->reason});
    if (const auto* f = failure->as<F::NotADirectory>())
        return appString("%@ is not a folder.", {Bidi::isolated(f->path)});
    if (const auto* f = failure->as<F::NoFingerprints>())
        return appString("No file in %@ carries a stored fingerprint, so no check was made. Marlox writes one only on "
                         "a PRO offload, only for files it read back off the drive and proved, and only onto a volume "
                         "that can carry extended attributes (exFAT and FAT32 cannot). If this delivery has a manifest "
                         "beside it, verify against that instead.",
                         {name(f->folder)});
    if (const auto* f = failure->as<F::NotFound>())
        return appString("%@ does not exist.", {Bidi::isolated(f->path)});
    if (const auto* f = failure->as<F::FolderUnreadable>())
        return appString("The folder %@ could not be read (%@), so whether it carries a manifest is unknown. Nothing "
                         "was verified. Check that the drive is still connected and that this Mac may read the folder, "
                         "then try again.",
                         {name(f->path), f->reason});
    return VerifyFolder::failureReason(error);
}

VerifyFlow::VerifyFlow(ToolHost& host, std::shared_ptr<const VerifyEngine> engine, QObject* parent)
    : QObject(parent), host_(host), engine_(std::move(engine)) {
    pump_.setInterval(pumpIntervalMs);
    connect(&pump_, &QTimer::timeout, this, &VerifyFlow::pumpOnce);
}

VerifyFlow::~VerifyFlow() {
    if (cancelBox_) cancelBox_->cancel();
    if (phase_.isBusy()) host_.toolEnded(RunningTool::verifyFolder);
}

void VerifyFlow::setPhase(VerifyFolderPhase phase) {
    const bool wasBusy = phase_.isBusy();
    phase_ = std::move(phase);
    const bool busy = phase_.isBusy();
    if (busy && !wasBusy) host_.toolBegan(RunningTool::verifyFolder);
    if (!busy && wasBusy) host_.toolEnded(RunningTool::verifyFolder);
    emit phaseChanged();
}

std::shared_ptr<CancelBox> VerifyFlow::replaceBox() {
    // The check this one replaces is told to stop: its result would be dropped anyway.
    if (cancelBox_) cancelBox_->cancel();
    cancelBox_ = std::make_shared<CancelBox>();
    return cancelBox_;
}

void VerifyFlow::chooseFolderToVerify() {
    const auto picked = host_.choose({ChooserRequest::Select::oneFolder, appText("Verify"),
                                      appText("Choose a delivered folder to re-check against the manifest it carries.")});
    if (!picked.empty()) startVerify(picked.front());
}

void VerifyFlow::chooseFingerprintTarget() {
    const auto picked = host_.choose(
        {ChooserRequest::Select::folderOrFile, appText("Check"),
         appText("Choose a folder or a file to re-check against the fingerprints stored on the files themselves.")});
    if (!picked.empty()) startFingerprintCheck(picked.front());
}

void VerifyFlow::startVerify(const std::filesystem::path& folder) { start(Start::folder, folder); }
void VerifyFlow::startVerifyRecord(const std::filesystem::path& record) { start(Start::record, record); }
void VerifyFlow::startFingerprintCheck(const std::filesystem::path& target) { start(Start::fingerprints, target); }

template <class Result, class Work, class Done>
void VerifyFlow::runCheck(const char* threadName, std::shared_ptr<CancelBox> box, std::string path,
                          VerifyRecord::Check check, Work work, Done done) {
    runInBackground(threadName, [box, path = std::move(path), check, work = std::move(work), done = std::move(done),
                                 guard = QPointer(this)]() mutable {
        Outcome<Result> outcome = capture<Result>(work);
        postToMain([guard, box, path, check, done = std::move(done), outcome = std::move(outcome)] {
            VerifyFlow* self = guard.data();
            if (!self || self->cancelBox_ != box) return;
            self->stopPump();
            self->cancelBox_.reset();
            if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
                VerifyStores::shared().setFailure(path, {check, *error, AppClock::now()});
                self->setPhase(VerifyFolderPhase::Failed{path, failureSentence(*error)});
                return;
            }
            done(*self, std::get<Result>(outcome));
        });
    });
}

bool VerifyFlow::refusedInDemo(const std::string& path) {
    if (!host_.isDemo()) return false;
    VerifyStores::shared().removeFailure(path);
    setPhase(VerifyFolderPhase::Failed{path, appString("Demo mode cannot run a real verification.")});
    return true;
}

void VerifyFlow::start(Start kind, const std::filesystem::path& path) {
    auto box = replaceBox();
    stopPump();
    const std::string pathText = path.string();
    switch (kind) {
    case Start::folder: setPhase(VerifyFolderPhase::Discovering{pathText}); break;
    case Start::record: setPhase(VerifyFolderPhase::Discovering{path.parent_path().string()}); break;
    case Start::fingerprints: setPhase(VerifyFolderPhase::SurveyingFingerprints{pathText}); break;
    }
    using Found = std::variant<VerifyFolder::RecordFolder, VerifyFolder::DiscoveredFingerprints>;
    const auto check =
        kind == Start::fingerprints ? VerifyRecord::Check::storedFingerprints : VerifyRecord::Check::manifest;
    runCheck<Found>(
        "verify-find", box, pathText, check,
        [engine = engine_, kind, path, pathText]() -> Found {
            switch (kind) {
            case Start::folder: return VerifyFolder::RecordFolder{pathText, engine->discoverManifest(path)};
            case Start::record: return engine->discoverManifestForRecord(path);
            case Start::fingerprints: break;
            }
            return engine->discoverFingerprints(path);
        },
        [pathText](VerifyFlow& self, const Found& found) {
            auto& stores = VerifyStores::shared();
            stores.removeFailure(pathText);
            if (const auto* record = std::get_if<VerifyFolder::RecordFolder>(&found)) {
                stores.removeFailure(record->folder);
                self.setPhase(VerifyFolderPhase::Discovered{record->folder, record->manifest});
            } else {
                self.setPhase(VerifyFolderPhase::DiscoveredFingerprints{
                    pathText, std::get<VerifyFolder::DiscoveredFingerprints>(found)});
            }
        });
}

void VerifyFlow::runVerify(const std::string& folder, const VerifyFolder::DiscoveredManifest& manifest) {
    if (refusedInDemo(folder)) return;
    auto box = replaceBox();
    VerifyFolder::Progress initial;
    initial.filesTotal = static_cast<std::int64_t>(manifest.entries.size());
    setPhase(VerifyFolderPhase::Running{folder, manifest, initial});
    auto progress = std::make_shared<VerifyProgressBox>();
    startPump(progress);
    runCheck<VerifyFolder::Result>(
        "verify-run", box, folder, VerifyRecord::Check::manifest,
        [engine = engine_, folder, manifest, box, progress] {
            return engine->verify(
                folder, manifest, true, std::nullopt, [box] { return box->cancelled(); },
                [progress](const VerifyFolder::Progress& p) { progress->store(p); });
        },
        [](VerifyFlow& self, const VerifyFolder::Result& result) {
            VerifyStores::shared().setFinishTime(recordKey("m", result.folder, result.durationMs), AppClock::now());
            self.setPhase(VerifyFolderPhase::Finished{result});
        });
}

void VerifyFlow::runFingerprintCheck(const std::string& target, const VerifyFolder::DiscoveredFingerprints& survey) {
    if (refusedInDemo(target)) return;
    auto box = replaceBox();
    VerifyFolder::Progress initial;
    initial.filesTotal = survey.filesWithFingerprint;
    initial.bytesTotal = survey.bytesToRead;
    setPhase(VerifyFolderPhase::RunningFingerprints{target, survey, initial});
    auto progress = std::make_shared<VerifyProgressBox>();
    startPump(progress);
    runCheck<VerifyFolder::FingerprintResult>(
        "verify-marks", box, target, VerifyRecord::Check::storedFingerprints,
        [engine = engine_, target, survey, box, progress] {
            return engine->verifyStoredFingerprints(
                target, survey, true, [box] { return box->cancelled(); },
                [progress](const VerifyFolder::Progress& p) { progress->store(p); });
        },
        [](VerifyFlow& self, const VerifyFolder::FingerprintResult& result) {
            VerifyStores::shared().setFinishTime(recordKey("f", result.target, result.durationMs), AppClock::now());
            self.setPhase(VerifyFolderPhase::FinishedFingerprints{result});
        });
}

void VerifyFlow::stopVerify() {
    if (cancelBox_) cancelBox_->cancel();
}

void VerifyFlow::cancelVerify() {
    if (cancelBox_) cancelBox_->cancel();
    cancelBox_.reset();
    stopPump();
    setPhase(VerifyFolderPhase::Idle{});
}

std::string VerifyFlow::route(const DropIntake::VerifyTarget& target) {
    if (phase_.isBusy())
        return appString("A check is running, so nothing was started. Drop it again once this one has finished.");
    switch (target.kind) {
    case DropIntake::VerifyTarget::Kind::folder: startVerify(target.url); break;
    case DropIntake::VerifyTarget::Kind::record: startVerifyRecord(target.url); break;
    case DropIntake::VerifyTarget::Kind::loneFile: startFingerprintCheck(target.url); break;
    }
    return {};
}

void VerifyFlow::startPump(std::shared_ptr<VerifyProgressBox> progress) {
    progressBox_ = std::move(progress);
    pump_.start();
}

void VerifyFlow::stopPump() {
    pump_.stop();
    progressBox_.reset();
}

void VerifyFlow::pumpOnce() {
    if (!cancelBox_ || !progressBox_) return;
    if (const auto* running = phase_.as<VerifyFolderPhase::Running>()) {
        if (auto taken = progressBox_->take())
            setPhase(VerifyFolderPhase::Running{running->folder, running->manifest, *taken});
    } else if (const auto* marks = phase_.as<VerifyFolderPhase::RunningFingerprints>()) {
        if (auto taken = progressBox_->take())
            setPhase(VerifyFolderPhase::RunningFingerprints{marks->target, marks->survey, *taken});
    }
}

}  // namespace marlox::zidodev
