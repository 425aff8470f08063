// Actions of the settings screens that reach past the settings record (the JSON-log mirror, the
// quick action, workspaces, test events, the pinned shoot date), update-sheet support, and the
// small report helpers the report actions share.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include "base/AsciiText.h"
#include "base/FileIO.h"
#include "model/AppModel.h"
#include "model/KeyringApiToken.h"
#include "model/MainThread.h"
#include "model/ModelText.h"
#include "platform/QuickAction.h"
#include "presets/ReportDelivery.h"
#include "text/ByteFormat.h"

namespace marlox::zidodev {

// --- The JSON-log mirror ------------------------------------------------------------------------

void AppModel::setSecondaryLogsFolder(const std::optional<std::string>& folder) {
    if (demo_) return;
    prefs_->update([&](OrganizePrefs& p) { p.secondaryLogRoot = folder; });
    applySecondaryLogsRoot();
}

void AppModel::applySecondaryLogsRoot() {
    if (demo_) return;
    manager_->settings.secondaryLogsRoot = prefs_->data().secondaryLogRoot;
}

void AppModel::applyReceiptPlacement() {
    if (demo_) return;
    const OrganizePrefs& p = prefs_->data();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const std::string fallback =
        (std::filesystem::path(documents.toStdString()) / ReportDeliveryPolicy::documentsFolderName).string();
    manager_->settings.receiptPlacement = ReportDeliveryPolicy::receiptPlacement(
        p.transferLogEnabled, CameraReportLocation::from(p.transferLogLocation),
        ReportDeliveryPolicy::customFolder(p.cameraReportCustomFolder, std::nullopt), fallback);
}

void AppModel::restartStatusHeartbeat() { services_.afterOffload->restartStatusHeartbeat(); }

std::optional<std::string> AppModel::tokenKeepingProblem() const {
    if (demo_ || !tokenKeyring_->loadFailure()) return std::nullopt;
    return say("The keyring did not answer, so the API token cannot be kept across launches: a new one is made "
               "at the next start. It is never written to a file instead.");
}

// --- The quick action ---------------------------------------------------------------------------

void AppModel::installQuickAction(bool install) {
    if (demo_) return;
    quickActionError_.reset();
    using Result = std::pair<bool, std::optional<std::string>>;
    MainThread::runOffMain<Result>(
        this,
        [install]() -> Result {
            std::optional<std::string> error;
            try {
                if (install) QuickAction::install();
                else QuickAction::uninstall();
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!error || !install) QuickAction::flushServicesCache();
            return {QuickAction::isInstalled(), error};
        },
        [this](Result result) {
            quickActionInstalled_ = result.first;
            quickActionError_ = result.second;
            touch();
        });
}

void AppModel::refreshQuickAction() {
    if (demo_) return;
    MainThread::runOffMain<bool>(
        this, [] { return QuickAction::isInstalled(); },
        [this](bool installed) {
            quickActionInstalled_ = installed;
            touch();
        });
}

// --- Workspaces ------------------------------------------------------------------------------------

void AppModel::saveWorkspace(const std::string& typedName) {
    const std::optional<std::string> destination =
        destinationPaths_.empty() ? std::nullopt : std::optional(destinationPaths_.front());
    prefs_->saveWorkspace(typedName, destination, mode_);
}

void AppModel::deleteWorkspace(const std::string& id) { prefs_->deleteWorkspace(id); }

// --- Test events and the shoot date -----------------------------------------------------------------

void AppModel::sendTestEvent(EventName event) {
    EventPayload payload;
    payload.sourceName = "SONY A7S III";
    payload.sourcePath = "/media/dit/SONY A7S III";
    payload.destPath = "/media/dit/Samsung T7/SONY A7S III";
    payload.transferId = "sample-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString();
    payload.status = "done";
    // The hook runs even while its switch is off: that is what the test is for.
    EventScriptConfig config = prefs_->data().eventScripts.config(event);
    config.enabled = true;
    recentEvents_.insert(recentEvents_.begin(), events_->fire(event, payload, config));
    if (recentEvents_.size() > static_cast<std::size_t>(EventCenter::historyLimit))
        recentEvents_.resize(EventCenter::historyLimit);
    touch();
}

void AppModel::pinShootDate(Moment date) {
    const auto seconds = static_cast<qint64>(std::floor(epochSeconds(date)));
    const QDate day = QDateTime::fromSecsSinceEpoch(seconds).date();
    // Noon of that day in local time (past a gap, the next time that exists).
    const QDateTime noon(day, QTime(12, 0));
    const double pinned = noon.isValid() ? static_cast<double>(noon.toSecsSinceEpoch()) : epochSeconds(date);
    prefs_->update([&](OrganizePrefs& p) { p.effectiveDate.overrideEpoch = pinned; });
}

// --- Updates -------------------------------------------------------------------------------------

std::vector<std::string> AppModel::toolsBlockingUpdate() const {
    if (!activeSheet_) return {};
    switch (*activeSheet_) {
        case ActiveSheet::verifyFolder: return {"verifyFolder"};
        case ActiveSheet::speedTest: return {"speedTest"};
        case ActiveSheet::cardCheck: return {"cardCheck"};
        case ActiveSheet::restore: return {"restore"};
        case ActiveSheet::proxies: return {"proxies"};
        case ActiveSheet::recovery: return {"recovery"};
        default: return {};
    }
}

bool AppModel::isPromptShowing() const {
    return activeSheet_ == ActiveSheet::safeErase || dialogs_.safeEraseConfirm || dialogs_.postOffloadPrompt;
}

void AppModel::openUpdateSheet() {
    if (!updateAvailable_) return;
    manualUpdateMessage_.reset();
    showUpdateSheet_ = true;
    touch();
}

// --- Report support ------------------------------------------------------------------------------

std::string AppModel::writeReportFile(std::string_view bytes, const std::filesystem::path& file) {
    if (const auto error = FileIO::writeAtomically(file, bytes)) {
        return say("Report FAILED: %@.", {say("could not write to %@ (%@)", {isolated(file.string()), error.message()})});
    }
    return say("Saved to %@", {isolated(file.parent_path().filename().string())});
}

std::string AppModel::freeReportBaseName(const std::string& base, const std::filesystem::path& folder) {
    for (int n = 1; n <= 9999; ++n) {
        const std::string candidate = n == 1 ? base : base + " " + std::to_string(n);
        std::error_code ec;
        if (!std::filesystem::exists(folder / (candidate + ".html"), ec) &&
            !std::filesystem::exists(folder / (candidate + ".pdf"), ec))
            return candidate;
    }
    return base;
}

std::vector<std::string> AppModel::reportFolderPaths(CameraReportLocation location,
                                                     const std::vector<std::string>& footageFolders,
                                                     const std::optional<std::string>& customFolder,
                                                     const std::string& fallback) {
    std::vector<std::string> out;
    auto add = [&](const std::string& path) {
        const std::string trimmed(AsciiText::trimmingSpacesAndTabs(path));
        if (trimmed.empty()) return;
        if (std::find(out.begin(), out.end(), trimmed) == out.end()) out.push_back(trimmed);
    };
    switch (location.value()) {
        case CameraReportLocation::destination:
            for (const auto& folder : footageFolders) add(ReportDeliveryPolicy::reportsFolder(folder));
            break;
        case CameraReportLocation::besideMedia:
            for (const auto& folder : footageFolders) add(folder);
            break;
        case CameraReportLocation::documents: add(fallback); break;
        case CameraReportLocation::custom:
            add(CameraReportLocation::resolve(CameraReportLocation::custom, std::nullopt, customFolder).value_or(fallback));
            break;
    }
    if (out.empty()) add(fallback);
    return out;
}

std::optional<ReportLanguage> AppModel::sharedDocumentLanguage(const std::vector<TransferLog>& records) {
    std::optional<ReportLanguage> shared;
    for (const auto& record : records) {
        const ReportLanguage language = record.documentLanguage();
        if (shared && !(*shared == language)) return std::nullopt;
        shared = language;
    }
    return shared;
}

std::string AppModel::cameraReportSummary(const CameraReportModel& model) {
    std::int64_t clips = 0, reels = 0, bytes = 0;
    for (const auto& day : model.days) {
        reels += static_cast<std::int64_t>(day.reels.size());
        for (const auto& reel : day.reels) {
            clips += static_cast<std::int64_t>(reel.clips.size());
            for (const auto& clip : reel.clips) bytes += clip.sizeBytes;
        }
    }
    const std::string days = say("%lld days · %@", {static_cast<std::int64_t>(model.days.size()), ByteFormat::human(bytes)});
    return say("%lld clips · %@", {clips, say("%lld reels · %@", {reels, days})});
}

CameraReportModel AppModel::flagLookNotApplied(const std::set<std::string>& clipKeys, CameraReportModel model) {
    if (clipKeys.empty()) return model;
    for (auto& day : model.days)
        for (auto& reel : day.reels)
            for (auto& clip : reel.clips)
                if (clipKeys.count(CameraReport::clipKey(clip))) clip.lookNotAppliedFlag = true;
    return model;
}

}  // namespace marlox::zidodev
