#include "model/AppModel.h"

#include <fmt/format.h>

#include <cmath>

#include "model/DemoVolumes.h"
#include "model/KeyringApiToken.h"
#include "model/LibsecretStore.h"
#include "model/MainThread.h"
#include "model/ModelText.h"
#include "model/QtExecutor.h"
#include "model/ScriptedCopyRunner.h"
#include "model/TelemetryConfiguration.h"
#include "queue/EngineCopyRunner.h"
#include "records/Logs.h"
#include "volumes/VolumeWatcher.h"

namespace marlox::zidodev {

namespace {

AppModel* liveModel = nullptr;

std::string algorithmDisplayName(HashAlgorithm algorithm) {
    switch (algorithm.value()) {
        case HashAlgorithm::xxh128: return "xxHash128";
        case HashAlgorithm::xxh64: return "xxHash64";
        case HashAlgorithm::md5: return "MD5";
        case HashAlgorithm::sha1: return "SHA-1";
        default: return std::string(algorithm.rawValue());
    }
}

}  // namespace

std::string cardKeyText(const CardVerdict::CardKey& key) { return key.path + '\x1f' + key.volumeUUID.value_or(""); }

std::optional<AppModel::ActiveSheet> AppModel::sheetFromRaw(int raw) {
    if (raw < 0 || raw > static_cast<int>(ActiveSheet::recovery)) return std::nullopt;
    return static_cast<ActiveSheet>(raw);
}

AppModel* AppModel::current() { return liveModel; }

AppModel::AppModel(Services services, bool demo, QObject* parent)
    : QObject(parent), services_(std::move(services)), demo_(demo) {
    if (!services_.desktop) services_.desktop = std::make_shared<Desktop>();
    if (!services_.updates) services_.updates = std::make_shared<UpdateService>();
    if (!services_.usage && !demo_ && services_.telemetryClient)
        services_.usage = services_.telemetryClient(makeTelemetryConfiguration());
    if (!services_.usage) services_.usage = std::make_shared<UsageCounters>();
    if (!services_.language) services_.language = &AppLanguageSettings::shared();
    if (demo_) services_.language->setWritesDefaults(false);
    if (!services_.afterOffload) services_.afterOffload = std::make_shared<AfterOffload>();
    if (!services_.secrets) services_.secrets = std::make_shared<LibsecretStore>(services_.keyringTimeLimit);
    defaults_ = services_.defaults ? services_.defaults : &UserDefaults::standard();

    // The verification tier saved by earlier versions, under its own key.
    std::optional<std::string> tierNotice;
    std::optional<HashAlgorithm> tierAlgorithm;
    const auto storedMode = defaults_->value("copyMode");
    const std::string storedText = storedMode && storedMode->is_string() ? storedMode->get<std::string>() : "";
    if (auto reading = CopyMode::readStored(storedText)) {
        mode_ = reading->mode;
        if (reading->migratedFrom) {
            tierNotice = reading->migratedFrom->settingMigrationNotice(reading->mode);
            if (!demo_) defaults_->set("copyMode", std::string(reading->mode.rawValue()));
        }
        tierAlgorithm = reading->algorithm;
    }

    tokenKeyring_ = std::make_unique<KeyringApiToken>(services_.secrets);
    prefs_ = std::make_unique<Prefs>(demo_, *defaults_, demo_ ? nullptr : tokenKeyring_.get(), this);
    if (tierNotice && tierAlgorithm) {
        prefs_->update([&](OrganizePrefs& p) { p.proAlgo = *tierAlgorithm; });
        *tierNotice = say("%@ Settings ▸ Verification ▸ PRO Algorithm has been set to %@ to match. Change it there "
                          "if you want a different one.",
                          {*tierNotice, algorithmDisplayName(*tierAlgorithm)});
    }

    const auto notificationsFile =
        services_.notificationsFile.value_or(NotificationLog::defaultStoreURL());
    notifications_ = std::make_unique<NotificationStore>(notificationsFile, !demo_, this);

    if (!services_.volumeSource) {
        if (demo_) services_.volumeSource = std::make_shared<DemoVolumeSource>();
        else services_.volumeSource = std::make_shared<LiveVolumeSource>();
    }
    if (!services_.copyRunner) {
        if (demo_) services_.copyRunner = std::make_shared<ScriptedCopyRunner>(ScriptedCopyRunner::demo());
        else services_.copyRunner = std::make_shared<EngineCopyRunner>();
    }
    if (!services_.eventRunner) {
        if (demo_) services_.eventRunner = std::make_shared<InertEventScriptRunner>();
        else services_.eventRunner = std::make_shared<ProcessEventScriptRunner>(2.0);
    }
    reportLogsRoot_ = services_.logsRoot.value_or(Logs::defaultLogsRoot());
    executor_ = std::make_shared<QtExecutor>();
    manager_ = std::make_unique<TransferManager>(executor_, services_.copyRunner,
                                                 services_.queuePlatform.value_or(TransferManager::Platform{}));
    if (services_.logsRoot) manager_->settings.logsRoot = services_.logsRoot->string();
    events_ = std::make_unique<EventCenter>(services_.eventRunner,
                                            services_.logsRoot ? services_.logsRoot : std::optional<std::filesystem::path>());

    const OrganizePrefs& settings = prefs_->data();
    manager_->settings.writesLogs = !demo_;
    manager_->settings.strategy = settings.queueMode;
    if (!demo_ && settings.secondaryLogRoot) manager_->settings.secondaryLogsRoot = *settings.secondaryLogRoot;
    manager_->settings.writesLogJSONToDestination = !demo_ && settings.logJSONToDestination;
    applyReceiptPlacement();

    installEngineCallbacks();
    liveModel = this;

    connect(prefs_.get(), &Prefs::changed, this, [this](const OrganizePrefs& previous) {
        if (previous.httpApiToken.empty() && !prefs_->data().httpApiToken.empty() && apiStartWaitsForToken_) {
            apiStartWaitsForToken_ = false;
            applyHTTPAPISettings();
        }
        touch();
    });
    connect(notifications_.get(), &NotificationStore::changed, this, &AppModel::changed);
    connect(tokenKeyring_.get(), &KeyringApiToken::loaded, this, [this] {
        if (apiStartWaitsForToken_ && !tokenKeyring_->isLoading()) {
            apiStartWaitsForToken_ = false;
            applyHTTPAPISettings();
        }
    });

    idleTimer_.setInterval(std::chrono::seconds(30));
    connect(&idleTimer_, &QTimer::timeout, this, &AppModel::idleRefresh);
    autoStartTimer_.setSingleShot(true);
    autoStartTimer_.setInterval(1500);
    connect(&autoStartTimer_, &QTimer::timeout, this, [this] {
        auto pending = std::exchange(autoStartPendingPaths_, {});
        if (!pending.empty()) autoStart(pending);
    });

    postConstructionNotices(tierNotice);
}

AppModel::~AppModel() {
    stopAPIServer();
    if (liveModel == this) liveModel = nullptr;
    // Hook results still on their way find no model.
    events_->onResult = nullptr;
}

void AppModel::installEngineCallbacks() {
    // The queue calls these from tasks on its executor, the main thread's event loop.
    manager_->onTransferFinished = [this](const Transfer& transfer) { transferFinished(transfer); };
    manager_->onTransferTransition = [this](const std::string&, TransferState, TransferState, TransferPhase,
                                            TransferPhase) {
        services_.afterOffload->restartStatusHeartbeat();
        refreshRunHold();
    };
    manager_->onEvent = [this](EventName event, const EventPayload& payload) { fire(event, payload); };
    manager_->onTransfersChanged = [this](const std::vector<Transfer>&) { touch(); };
    QPointer<AppModel> self(this);
    events_->onResult = [self](const EventRecord& record, const EventScriptResult&) {
        // From the hook's own thread.
        auto copy = std::make_shared<EventRecord>(record);
        MainThread::postToApplication([self, copy] {
            if (self) self->applyHookResult(*copy);
        });
    };
}

void AppModel::postConstructionNotices(const std::optional<std::string>& tierNotice) {
    if (tierNotice) notify(AppNotification::Kind::actionFailed, say("The saved verification tier no longer exists"), *tierNotice);
    for (const auto& preset : prefs_->data().presets) {
        if (auto notice = preset.modeMigrationNotice())
            notify(AppNotification::Kind::actionFailed, say("A preset's verification tier no longer exists"), *notice);
    }
    for (const auto& note : prefs_->decodeNotices())
        notify(AppNotification::Kind::actionFailed, say("Some saved settings could not be read"), note);
}

// --- Notices and events ----------------------------------------------------------------------------

void AppModel::notify(AppNotification::Kind kind, const std::string& title, const std::string& body) {
    const bool native = prefs_->data().nativeNotifications;
    notifications_->add(AppNotification(AppNotification::freshId(), kind, title, body,
                                        Moment(std::chrono::system_clock::now()), notifications_->isOpen()));
    if (native && notifications_->persists() && NativeNotificationPolicy::allows(kind))
        services_.desktop->postSystemNotification(title, body.empty() ? " " : body);
}

void AppModel::fire(EventName event, const EventPayload& payload, const std::optional<std::string>& message) {
    const EventRecord record = events_->fire(event, payload, prefs_->data().eventScripts.config(event));
    recentEvents_.insert(recentEvents_.begin(), record);
    if (recentEvents_.size() > static_cast<std::size_t>(EventCenter::historyLimit))
        recentEvents_.resize(EventCenter::historyLimit);
    postEventNotice(event, payload, message);
    if (event == EventName::verificationIssue) {
        if (auto kind = StatusCompanion::issueKindFromEventStatus(payload.status)) {
            if (statusVerificationIssues_.record(payload.transferId.value_or(""), payload.sourceName.value_or(""),
                                                 payload.destPath.value_or(""), *kind, payload.issueCount.value_or(1),
                                                 Moment(std::chrono::system_clock::now())))
                services_.afterOffload->restartStatusHeartbeat();
        }
    }
    if (record.ran) services_.usage->record("automationUsed", "eventScript");
    if (event == EventName::transferDone && payload.bytesCopied && *payload.bytesCopied > 0 && payload.durationSec &&
        *payload.durationSec > 0 && std::isfinite(*payload.durationSec))
        services_.usage->timing("transferThroughputMbps",
                                static_cast<double>(*payload.bytesCopied) / 1e6 / *payload.durationSec * 8);
    touch();
}

void AppModel::postEventNotice(EventName event, const EventPayload& payload, const std::optional<std::string>& message) {
    if (event == EventName::transferAdded) {
        const std::string title =
            payload.sourceName ? say("Queued %@", {isolated(*payload.sourceName)}) : say("Queued a transfer");
        notify(AppNotification::Kind::transferQueued, title, payload.destPath.value_or(""));
    } else if (event == EventName::transferReportFailed) {
        notify(AppNotification::Kind::actionFailed,
               say("Transfer report FAILED for %@", {payload.sourceName ? isolated(*payload.sourceName) : ""}),
               message.value_or(payload.status.value_or("")));
    } else if (event == EventName::verificationIssue) {
        const std::string status = payload.status.value_or("verification issue");
        std::string head;
        if (message) head = *message;
        else if (!payload.status) head = say("verification issue");
        else if (*payload.status == "verify-failed" || *payload.status == "source-unstable") head = say(*payload.status);
        else head = *payload.status;
        const std::string file = payload.fileRel.value_or(payload.sourceName.value_or(say("a file")));
        const std::string title = head + ": " + isolated(file);
        std::string body = payload.errorMessageText ? payload.errorMessageText->app() : payload.errorMessage.value_or("");
        if (payload.issueCount && *payload.issueCount >= 2) {
            if (!body.empty()) body += " · ";
            body += say("%lld file(s) affected", {*payload.issueCount});
        }
        notifications_->add(AppNotification(AppNotification::freshId(), AppNotification::Kind::verificationIssue, title,
                                            body, Moment(std::chrono::system_clock::now()), notifications_->isOpen()));
        if (prefs_->data().nativeNotifications && notifications_->persists()) {
            const std::string key = payload.transferId.value_or(payload.fileRel.value_or(payload.sourceName.value_or("a file")));
            if (NativeNotificationPolicy::shouldPostVerificationIssue(key, status, notifications_->postedIssueKeys()))
                services_.desktop->postSystemNotification(title, body.empty() ? " " : body);
        }
    }
}

void AppModel::applyHookResult(const EventRecord& record) {
    for (auto& entry : recentEvents_) {
        if (entry.id == record.id) {
            entry.result = record.result;
            touch();
            return;
        }
    }
}

// --- A finished card -----------------------------------------------------------------------------

void AppModel::reportFileErrors(const TransferSource& card, const std::vector<Transfer>& transfers) {
    std::int64_t errors = 0;
    std::int64_t withErrors = 0;
    const Transfer* first = nullptr;
    for (const auto& t : transfers) {
        if (t.stats.errors <= 0) continue;
        errors += t.stats.errors;
        ++withErrors;
        if (!first) first = &t;
    }
    if (!first) return;
    EventPayload issue;
    issue.sourceName = card.name;
    issue.sourcePath = card.path;
    issue.destPath = first->destPath;
    issue.transferId = first->id;
    issue.status = fmt::format("{} file error{} across {} transfer{}", errors, errors == 1 ? "" : "s", withErrors,
                               withErrors == 1 ? "" : "s");
    fire(EventName::verificationIssue, issue,
         fmt::format("{} file errors {}{} transfers", errors, say("across "), withErrors));
}

void AppModel::transferFinished(const Transfer& transfer) {
    services_.afterOffload->transferEnded();
    const TransferSource card = transfer.handoff ? transfer.handoff->origin : transfer.source;
    const auto identity = manager_->cardIdentity(transfer.id);
    const CardVerdict::CardKey key{card.path, identity ? identity->volumeUUID : std::nullopt};
    const std::string keyText = cardKeyText(key);

    std::vector<Transfer> cardTransfers;
    for (const auto& t : manager_->transfers()) {
        const TransferSource origin = t.handoff ? t.handoff->origin : t.source;
        const auto id = manager_->cardIdentity(t.id);
        if (cardKeyText({origin.path, id ? id->volumeUUID : std::nullopt}) == keyText) cardTransfers.push_back(t);
    }
    for (const auto& t : cardTransfers)
        if (!t.state.isTerminal()) return;

    if (notifiedSources_.insert(keyText).second) {
        int failed = 0;
        for (const auto& t : cardTransfers)
            if (t.state != TransferState::done) ++failed;
        if (failed == 0)
            notify(AppNotification::Kind::transferFinished, say("%@ offloaded", {isolated(card.name)}));
        else
            notify(AppNotification::Kind::transferFailed, say("%@ finished with errors", {isolated(card.name)}),
                   say("%lld transfer(s) failed.", {failed}));
        EventPayload complete;
        complete.sourceName = card.name;
        complete.sourcePath = card.path;
        complete.status = failed == 0 ? "complete" : "failed";
        fire(EventName::sourceComplete, complete);
        reportFileErrors(card, cardTransfers);

        if (!ledgeredCards_.count(keyText)) {
            if (auto volume = volumeContaining(card.path);
                volume && volume->isRemovable && volume->kind != VolumeKind::network &&
                volume->kind != VolumeKind::system && volume->kind != VolumeKind::cloud &&
                !TransferManager::cardTrailRefusal(key.volumeUUID, volume->volumeUUID)) {
                ledgeredCards_.insert(keyText);
                services_.afterOffload->recordInCardLedger(*volume);
            }
        }
        const bool alreadyProxied = autoProxiedCards_.count(keyText) > 0;
        if (prefs_->data().autoProxiesAfterZidodev && !demo_) {
            for (const auto& t : cardTransfers) {
                if (t.state == TransferState::done && !t.destPath.empty() && !isBucket(t.destPath)) {
                    autoProxiedCards_.insert(keyText);
                    break;
                }
            }
        }
        services_.afterOffload->cardFinished(card, cardTransfers, alreadyProxied);
    }
    services_.afterOffload->queuePrompts(card, cardTransfers);
}

}  // namespace marlox::zidodev
