#pragma once
// The application's one model: it builds and owns the engine's queue and event centre, lists the
// mounted volumes and keeps them current, holds the sources and destinations the person picked,
// turns them into queued transfers, posts notices, carries out automation (links and the
// loopback HTTP API) and runs the launch and idle work. Every screen reads it and calls it.
//
// Thread rule: main thread only. Engine callbacks arrive as queued calls on the main thread;
// volume listings, write probes, keyring reads and mount events are handled on workers whose
// answers come back as queued calls. `changed()` announces every change a screen may show.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/APIServing.h"
#include "model/AppLanguageSettings.h"
#include "model/Keychain.h"
#include "model/ModelServices.h"
#include "model/NotificationStore.h"
#include "model/Prefs.h"
#include "automation/APICommand.h"
#include "automation/EventCenter.h"
#include "automation/HTTPAPIMapper.h"
#include "automation/VerificationIssueLog.h"
#include "cardcheck/CardVerdict.h"
#include "media/CameraLook.h"
#include "media/CameraReportModel.h"
#include "model/CopyMode.h"
#include "model/Volume.h"
#include "queue/CopyRunner.h"
#include "presets/ReportDelivery.h"
#include "queue/TransferManager.h"
#include "records/TransferLog.h"
#include "text/EngineText.h"
#include "volumes/VolumeSource.h"

namespace marlox {
class VolumeWatcher;
}

namespace marlox::zidodev {

class KeyringApiToken;

class AppModel : public QObject {
    Q_OBJECT
public:
    // What the model is built from. Every member left empty takes the live default named.
    struct Services {
        std::shared_ptr<VolumeSource> volumeSource;  // LiveVolumeSource (demo: DemoVolumeSource)
        std::shared_ptr<CopyRunner> copyRunner;      // EngineCopyRunner (demo: ScriptedCopyRunner)
        std::optional<TransferManager::Platform> queuePlatform;  // the machine's own
        std::shared_ptr<EventScriptRunner> eventRunner;  // hooks through /bin/sh (demo: inert)
        std::optional<std::filesystem::path> logsRoot;   // the default logs folder
        UserDefaults* defaults = nullptr;                // UserDefaults::standard()
        std::shared_ptr<SecretStore> secrets;            // the session keyring (libsecret)
        std::optional<std::filesystem::path> notificationsFile;  // beside the logs folder
        APIServerFactory apiServerFactory;               // none: the API cannot be switched on
        std::shared_ptr<Desktop> desktop;
        std::shared_ptr<UpdateService> updates;
        std::shared_ptr<UsageCounters> usage;            // the telemetry client's, else inert
        TelemetryClientFactory telemetryClient;          // used outside demo mode when `usage` is empty
        AppLanguageSettings* language = nullptr;         // AppLanguageSettings::shared()
        std::shared_ptr<AfterOffload> afterOffload;
        bool watchMounts = true;  // the mount-table watcher and the 30-second idle refresh
        // How long a destination's write probe or a keyring read may take before it counts as failed.
        std::chrono::milliseconds probeTimeLimit{std::chrono::seconds(10)};
        std::chrono::milliseconds keyringTimeLimit{std::chrono::seconds(30)};
    };

    enum class Role { source, destination };

    enum class ActiveSheet {
        settings, report, cameraReports, safeErase, verifyFolder, speedTest, cardCheck, catalog, restore, proxies,
        recovery
    };
    // None outside 0…10.
    static std::optional<ActiveSheet> sheetFromRaw(int raw);

    struct FolderSource {
        std::string path;
        std::string name;
        std::string parentVolumeName;
        std::optional<std::string> presetId;
        std::optional<std::string> volumePath;
        std::optional<std::string> volumeUUID;
        friend bool operator==(const FolderSource&, const FolderSource&) = default;
    };

    struct FolderIntake {
        std::vector<std::string> added;
        std::vector<EngineText> refusals;
        std::optional<std::string> notice;
    };

    struct CascadeRow {
        std::string path;
        int depth = 0;
        friend bool operator==(const CascadeRow&, const CascadeRow&) = default;
    };

    using AddDone = std::function<void(const HTTPAPIMapper::AddOutcome&)>;
    using Reply = APIServerCallbacks::Reply;

    AppModel(Services services, bool demo, QObject* parent = nullptr);
    ~AppModel() override;

    // The live model, for code that is not handed one; null before construction and after.
    static AppModel* current();

    // Launch work: every call lists the volumes again; the rest runs once per process.
    void start();

    // --- State ---------------------------------------------------------------------------------
    bool isDemo() const { return demo_; }
    Prefs& prefs() { return *prefs_; }
    TransferManager& manager() { return *manager_; }
    NotificationStore& notifications() { return *notifications_; }
    EventCenter& events() { return *events_; }
    // The interface-language choice; a demo model keeps it from writing.
    AppLanguageSettings& language() { return *services_.language; }
    const std::filesystem::path& reportLogsRoot() const { return reportLogsRoot_; }
    const std::vector<Volume>& volumes() const { return volumes_; }
    const std::vector<std::string>& sourcePaths() const { return sourcePaths_; }
    const std::vector<std::string>& destinationPaths() const { return destinationPaths_; }
    const std::vector<FolderSource>& folderSources() const { return folderSources_; }
    const std::map<std::string, std::string>& cascadeParent() const { return cascadeParent_; }
    const std::map<std::string, std::string>& destinationFolders() const { return destinationFolders_; }
    const std::map<std::string, std::string>& sourcePresets() const { return sourcePresets_; }
    const std::set<std::string>& autoMatchedSourcePaths() const { return autoMatchedSourcePaths_; }
    const std::map<std::string, std::string>& volumeLabels() const { return volumeLabels_; }
    const std::map<std::string, std::string>& elementValues() const { return elementValues_; }
    const std::map<std::string, std::string>& apiDestinations() const { return apiDestinations_; }
    const std::vector<EventRecord>& recentEvents() const { return recentEvents_; }
    const std::vector<std::string>& continuationNotices() const { return continuationNotices_; }
    const std::optional<std::string>& httpApiError() const { return httpApiError_; }
    const APIServer* httpServer() const { return httpServer_.get(); }
    const std::set<std::string>& autoStartedCardPaths() const { return autoStartedCardPaths_; }
    const std::optional<std::string>& editingLabelPath() const { return editingLabelPath_; }
    void setEditingLabelPath(std::optional<std::string> path);
    bool hasTransfers() const { return !manager_->transfers().empty(); }
    bool linkConfirmationOpen() const { return linkConfirmationOpen_; }
    const std::optional<UpdateService::Availability>& updateAvailable() const { return updateAvailable_; }
    const std::optional<std::string>& manualUpdateMessage() const { return manualUpdateMessage_; }
    bool checkingForUpdates() const { return checkingForUpdates_; }
    bool showUpdateSheet() const { return showUpdateSheet_; }
    std::int64_t refreshGeneration() const { return refreshGeneration_; }
    std::int64_t appliedRefreshGeneration() const { return appliedRefreshGeneration_; }

    CopyMode mode() const { return mode_; }
    void setMode(CopyMode mode);
    bool transfersExpanded() const { return transfersExpanded_; }
    void setTransfersExpanded(bool expanded);
    bool transferPanelOpen() const { return transferPanelOpen_; }
    void setTransferPanelOpen(bool open);
    int transfersCollapsedSeq() const { return transfersCollapsedSeq_; }
    int panelCollapsedSeq() const { return panelCollapsedSeq_; }
    std::optional<ActiveSheet> activeSheet() const { return activeSheet_; }
    // The dialogs of the window that a tool must not open over.
    struct Dialogs {
        bool browsing = false, s3Dialog = false, health = false, renaming = false, postOffloadPrompt = false,
             safeEraseConfirm = false;
    };
    void setDialogs(Dialogs dialogs);

    // --- Notices and events --------------------------------------------------------------------
    void notify(AppNotification::Kind kind, const std::string& title, const std::string& body = {});
    void fire(EventName event, const EventPayload& payload, const std::optional<std::string>& message = std::nullopt);

    // --- Volumes --------------------------------------------------------------------------------
    std::optional<Volume> volume(const std::string& path) const;            // for a selected path
    std::optional<Volume> volumeContaining(const std::string& path) const;  // the mount holding it
    std::optional<Volume> mountedVolume(const std::string& path) const;
    std::optional<std::string> sourceName(const std::string& path) const;
    // Lists the volumes again (off the main thread); applies only a newer, non-empty listing.
    void refreshVolumes();
    void idleRefresh();
    // Called from any thread by the mount watcher.
    void volumesChanged();
    // `done` (optional) learns whether the drive was ejected (always, in demo mode).
    void eject(const Volume& volume, std::function<void(bool)> done = {});
    std::vector<Volume> visibleVolumes() const;
    std::vector<std::string> mountedDiskNames() const;
    void hideDisk(const std::string& name);
    void unhideDisk(const std::string& name);
    // Renames the volume mounted at `path` with its file system's labelling tool; none when
    // renamed, else the text the person reads. Uses no model state and blocks for up to 30 s:
    // call it on a worker.
    static std::optional<std::string> diskutilRename(const std::string& path, const std::string& newName);

    // --- Selection ------------------------------------------------------------------------------
    bool addSource(const std::string& path);
    bool addDestination(const std::string& path);
    std::optional<EngineText> sourceRefusal(const Volume& volume) const;
    std::optional<EngineText> destinationRefusal(const Volume& volume) const;
    bool canBeSource(const Volume& volume) const { return !sourceRefusal(volume); }
    bool canBeDestination(const Volume& volume) const { return !destinationRefusal(volume); }
    std::optional<Role> role(const std::string& path) const;
    std::vector<Volume> selectedSources() const;
    std::vector<Volume> selectedDestinations() const;
    bool hasSourcesAndDestinations() const;
    std::vector<std::pair<std::string, std::string>> transferSources() const;  // (name, path)
    std::string selectionSignature() const;
    std::string sourceKey(const std::string& path) const;
    std::string previewSourceName() const;
    std::optional<S3Config> s3Config(const std::string& uri) const;
    FolderIntake addFolderSources(const std::vector<FolderSource>& picks);
    FolderSource recordMount(FolderSource folder) const;
    void renameFolderSource(const std::string& path, const std::string& name);
    void unassign(const std::string& path);
    void removeFolderSource(const std::string& path);
    std::optional<Preset> folderPreset(const FolderSource& folder) const;
    void setFolderPreset(const std::string& path, const std::optional<std::string>& presetId);
    void pruneSelection();

    // Destination subfolders. A subfolder must lie on its destination's volume: elsewhere two
    // "copies" could land on one drive.
    std::optional<std::string> destinationFolder(const std::string& destination) const;
    std::string deliveryRoot(const std::string& destination) const;
    // Stores the subfolder after checking it (on the destination, a folder, writable) off the
    // main thread; `done` gets the refusal sentence, none when stored.
    void setDestinationFolder(const std::string& destination, const std::string& folder,
                              std::function<void(std::optional<std::string>)> done = {});
    void clearDestinationFolder(const std::string& destination);
    // The recent folders that lie on the destination, newest first.
    std::vector<std::string> recentDestinationFolders(const std::string& destination) const;
    void rememberDestinationFolder(const std::string& folder);
    void clearRecentDestinationFolders();

    // Cascades: `secondary` is filled from `primary` once that copy finished.
    bool isCascadeEligible(const std::string& path) const;
    std::vector<std::string> cascadeCandidates(const std::string& secondary) const;
    std::vector<std::string> cascadeChildren(const std::string& primary) const;
    std::vector<std::string> cascadeRoots() const;
    std::vector<CascadeRow> cascadeRows() const;
    // None when linked, else the refusal (also posted).
    std::optional<std::string> setCascadeParent(const std::string& secondary, const std::string& primary);
    void removeCascadeParent(const std::string& secondary);
    void forgetCascadeLinks(const std::string& path);

    // --- Labels, presets and element values -----------------------------------------------------
    std::string label(const std::string& sourcePath) const;
    void setLabel(const std::string& label, const std::string& sourcePath);
    std::optional<Preset> pickedPreset(const std::string& sourcePath) const;
    std::optional<Preset> preset(const std::string& sourcePath) const;
    std::optional<Preset> matchedPreset(const Volume& volume) const;
    void setPreset(const std::optional<std::string>& presetId, const std::string& sourcePath);
    std::vector<TransferElement> elementsNeedingValues() const;
    std::map<std::string, std::string> productionValues() const;
    std::map<std::string, std::string> elementValuesInEffect() const;
    void setElementValue(const std::string& name, const std::string& value);

    // --- Queueing -------------------------------------------------------------------------------
    // The start the panel, automation and auto-start ask for. `done` is called once, on the main
    // thread, possibly after the destinations were probed on workers.
    void startTransfers(bool unattended, const std::optional<std::set<std::string>>& only, AddDone done);
    void startTransfersFromPanel(const std::map<std::string, std::string>& values,
                                 const std::map<std::string, std::string>& labels, AddDone done = {});
    // All or nothing: every destination must take a copy and every bucket have its secret.
    void queueTransfers(const std::optional<std::set<std::string>>& only, AddDone done);
    HashAlgorithm hashAlgorithm(CopyMode mode) const;
    std::optional<std::pair<std::string, SafeErase::CardIdentity>> cardOrigin(const std::string& sourcePath) const;
    TransferOptions transferOptions() const;

    // --- S3 secrets -----------------------------------------------------------------------------
    void loadS3Secrets(const std::vector<std::string>& uris);
    // The Add S3 Destination sheet stores a new key: in the keyring (off the main thread) and in
    // memory at once.
    void storeS3Secret(const std::string& uri, const std::string& secret);
    void removeS3Destination(const std::string& uri);
    bool hasS3Secret(const std::string& uri) const { return s3Secrets_.count(uri) > 0; }

    // --- Card insert ----------------------------------------------------------------------------
    void autoStart(const std::vector<std::string>& cards);

    // --- Housekeeping ---------------------------------------------------------------------------
    void clearFinishedTransfers();
    void resumeTransfer(const std::string& id);
    void forgetSourceNotice(const std::string& transferId);
    int busyTransferCount() const;
    void refreshRunHold();

    // --- Automation -----------------------------------------------------------------------------
    // A marlox-offload:// link as received from outside; the outcome reaches `done` (and the API log).
    void handleURL(const std::string& link, Reply done = {});
    // One command; `rawURL` only for a command that came from an outside link.
    void dispatch(const APICommand& command, const std::optional<std::string>& rawURL, Reply reply);
    std::optional<std::string> assignSource(const std::string& path, const std::optional<std::string>& label);
    // The refusal reaches `done` (none: assigned) once the path was looked at off the main thread.
    void assignDestination(const std::string& path, std::function<void(std::optional<std::string>)> done);
    void resetSources();
    void resetDestinations();
    void applyPreferences(const std::map<std::string, APIPrefValue>& values);
    void applyWorkspace(const std::string& name, const std::string& actionsJSON);

    // --- Status and HTTP API --------------------------------------------------------------------
    nlohmann::json apiStatus() const;
    void applyHTTPAPISettings();
    void setHTTPAPIEnabled(bool enabled);
    std::string ensureHTTPAPIToken();
    void regenerateHTTPAPIToken();
    std::string dashboardAddress() const;
    std::string dashboardURL();
    void openDashboard();

    // --- Tools menu -----------------------------------------------------------------------------
    static std::string toolTitle(ActiveSheet sheet);
    std::optional<std::string> dialogOpenRefusal() const;
    std::optional<std::string> toolOpenRefusal(ActiveSheet tool) const;
    void openTool(ActiveSheet tool);
    void showSheet(ActiveSheet sheet, bool show);
    std::vector<std::string> sourcesStillNeeded() const;
    std::vector<std::string> destinationsStillNeeded() const;
    std::optional<std::string> clearSourcesRefusal() const;
    std::optional<std::string> clearDestinationsRefusal() const;
    std::optional<std::string> clearFinishedRefusal() const;
    void clearSources();
    void clearDestinations();

    // --- Settings actions ---------------------------------------------------------------------------
    // The folder each transfer's JSON record is mirrored into (none: no mirror).
    void setSecondaryLogsFolder(const std::optional<std::string>& folder);
    void applySecondaryLogsRoot();
    // Where the queue puts each transfer's text receipt, from the transfer-log settings (not in
    // demo mode).
    void applyReceiptPlacement();
    // The companion's heartbeat, after a setting it reports changed.
    void restartStatusHeartbeat();
    // Installs (or removes) the file-manager action off the main thread.
    void installQuickAction(bool install);
    // Reads again, off the main thread, whether the file-manager action is installed.
    void refreshQuickAction();
    // Why the API token cannot be kept across launches (the keyring did not answer); none when it can.
    std::optional<std::string> tokenKeepingProblem() const;
    bool quickActionInstalled() const { return quickActionInstalled_; }
    const std::optional<std::string>& quickActionError() const { return quickActionError_; }
    // The first destination and the current tier and queue mode, under the trimmed name.
    void saveWorkspace(const std::string& typedName);
    void deleteWorkspace(const std::string& id);
    // Fires the event with a sample payload, its hook run even when switched off.
    void sendTestEvent(EventName event);
    // Pins the shoot date at noon of the given moment's local day.
    void pinShootDate(Moment date);

    // --- Updates ----------------------------------------------------------------------------------
    void checkForUpdates();
    void openUpdateSheet();
    bool isPromptShowing() const;
    // The tools whose open sheet an update must not interrupt ("verifyFolder", "cardCheck", …).
    std::vector<std::string> toolsBlockingUpdate() const;

    // --- Report support (any thread; the file ones touch the disk: call them off the main thread)
    // "Saved to <folder>", or "Report FAILED: …" (an earlier file is left whole).
    static std::string writeReportFile(std::string_view bytes, const std::filesystem::path& file);
    // The base name, or it with " 2" … " 9999", that no HTML or PDF report in the folder has.
    static std::string freeReportBaseName(const std::string& base, const std::filesystem::path& folder);
    static std::vector<std::string> reportFolderPaths(CameraReportLocation location,
                                                      const std::vector<std::string>& footageFolders,
                                                      const std::optional<std::string>& customFolder,
                                                      const std::string& fallback);
    // The one language every record was written in; none for none or several.
    static std::optional<ReportLanguage> sharedDocumentLanguage(const std::vector<TransferLog>& records);
    // "12 clips · 3 reels · 2 days · 1.2 GB".
    static std::string cameraReportSummary(const CameraReportModel& model);
    // The model with lookNotAppliedFlag set on the clips whose key is in `clipKeys`; other flags
    // stay as they were.
    static CameraReportModel flagLookNotApplied(const std::set<std::string>& clipKeys, CameraReportModel model);

    // --- Camera looks (the settings read, nothing changed) --------------------------------------
    // The look a stored id selects ("auto", "aces", "none", "custom" or a built-in's raw value;
    // exact case; anything else is none). "custom" reads and parses the settings' LUT file.
    CameraLook cameraLook(const std::string& id) const;
    // The same with the LUT path given: for callers that read the file off the main thread.
    static CameraLook cameraLook(const std::string& id, const std::optional<std::string>& lutPath);
    // The reel's own override, else the global look id.
    std::string reelLook(const ReportReel& reel) const;
    bool hasLookOverride(const ReportReel& reel) const;
    // The camera model's override (by CameraModelKey's key); an empty stored id counts as none.
    std::optional<std::string> lookOverride(const std::string& cameraModelKey) const;

signals:
    void changed();

private:
    struct LinkRequest;
    struct QueueCheck;

    void installEngineCallbacks();
    void postConstructionNotices(const std::optional<std::string>& tierNotice);
    void transferFinished(const Transfer& transfer);
    // The card's file errors, once all its transfers ended: one verification-issue event naming
    // the first transfer with errors. Its status counts the errors, so the issue log, which keys
    // on the destination and source words alone, records none for it.
    void reportFileErrors(const TransferSource& card, const std::vector<Transfer>& transfers);
    void postEventNotice(EventName event, const EventPayload& payload, const std::optional<std::string>& message);
    void applyHookResult(const EventRecord& record);
    void refreshVolumes(std::int64_t generation);
    void applyVolumes(std::vector<Volume> listed, std::int64_t generation);
    void announceVolumeChanges(const std::set<std::string>& previous, const std::vector<Volume>& current);
    void autoSelectSources(const std::set<std::string>& previous, const std::vector<Volume>& current);
    void scheduleAutoStart(const std::vector<std::string>& paths);
    void runLaunchSweep();
    void finishQueueing(const std::optional<std::set<std::string>>& only, const QueueCheck& check, AddDone done);
    void noteContinuations(const std::set<std::string>& before);
    std::vector<TransferManager::Pair> buildPairs(const std::optional<std::set<std::string>>& only) const;
    // `fromInside`: the application itself sends the link (a saved workspace run from the
    // settings); only such a link may pass the gate as a stored workspace's own.
    void handleLink(const std::string& link, bool fromInside, Reply done);
    void dispatchBatch(std::vector<APICommand> commands, std::size_t next, const std::optional<std::string>& rawURL,
                       Reply reply);
    void confirmLinkRequest(const LinkRequest& request, const APICommand& command, const std::string& link);
    void quitRule(bool force, Reply reply);
    void sourceRule(const APICommand::SetSource& command, const std::optional<std::string>& rawURL, Reply reply);
    void restartRule(const std::string& id, Reply reply);
    std::optional<std::string> assignDestinationWith(const std::string& path, std::optional<bool> isDirectory,
                                                     bool writable);
    bool holdsLink(const APICommand& command, const std::optional<std::string>& rawURL, Reply& reply);
    void logAPI(const std::string& url, const std::string& label, const std::string& outcome);
    void startAPIServer(std::uint16_t port, const std::string& token);
    void stopAPIServer();
    void recordToolOpened(std::optional<ActiveSheet> previous);
    std::vector<std::string> stillNeeded(const std::vector<std::string>& candidates) const;
    std::string busySheetTitle() const;
    void touch() { emit changed(); }

    Services services_;
    bool demo_;
    std::filesystem::path reportLogsRoot_;
    UserDefaults* defaults_;
    std::unique_ptr<KeyringApiToken> tokenKeyring_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<NotificationStore> notifications_;
    std::shared_ptr<Executor> executor_;
    std::unique_ptr<TransferManager> manager_;
    std::unique_ptr<EventCenter> events_;
    std::unique_ptr<APIServer> httpServer_;
    std::uint64_t httpServerSerial_ = 0;  // of the newest server made
    std::unique_ptr<VolumeWatcher> watcher_;
    QTimer idleTimer_;
    QTimer autoStartTimer_;

    std::vector<Volume> volumes_;
    std::vector<std::string> sourcePaths_, destinationPaths_;
    CopyMode mode_ = CopyMode::pro;
    std::map<std::string, std::string> sourcePresets_;
    std::set<std::string> autoMatchedSourcePaths_;
    std::map<std::string, std::string> volumeLabels_;
    std::map<std::string, std::string> elementValues_;
    std::vector<FolderSource> folderSources_;
    std::map<std::string, std::string> cascadeParent_;
    std::map<std::string, std::string> destinationFolders_;
    std::map<std::string, std::string> apiDestinations_;
    std::map<std::string, std::string> s3Secrets_;  // bucket uri → secret access key; never written
    std::optional<std::string> editingLabelPath_;
    std::vector<EventRecord> recentEvents_;
    std::vector<std::string> continuationNotices_;
    std::optional<std::string> httpApiError_;
    bool apiStartWaitsForToken_ = false;

    bool transfersExpanded_ = false;
    bool transferPanelOpen_ = true;
    int collapseSeqCounter_ = 0, transfersCollapsedSeq_ = 0, panelCollapsedSeq_ = 0;
    std::optional<ActiveSheet> activeSheet_;
    Dialogs dialogs_;
    bool linkConfirmationOpen_ = false;
    bool quitWithoutConfirmation_ = false;

    std::optional<UpdateService::Availability> updateAvailable_;
    std::optional<std::string> manualUpdateMessage_;
    bool quickActionInstalled_ = false;
    std::optional<std::string> quickActionError_;
    bool checkingForUpdates_ = false, showUpdateSheet_ = false, updateChecked_ = false;

    std::set<std::string> lastVolumePaths_;
    std::int64_t refreshGeneration_ = 0, appliedRefreshGeneration_ = 0;
    bool startedOnce_ = false, appStartedFired_ = false, launchSweepDone_ = false, launchSweepWanted_ = false;
    bool demoSeeded_ = false;

    // Cards by cardKeyText: announced, ledgered and auto-proxied, each once per launch.
    std::set<std::string> notifiedSources_, ledgeredCards_, autoProxiedCards_;
    std::set<std::string> autoStartedCardPaths_, postZidodevHandled_;
    std::vector<std::string> autoStartPendingPaths_;
    std::map<std::string, Moment> autoStartAwaitingReview_;
    StatusCompanion::VerificationIssueLog statusVerificationIssues_;
};

}  // namespace marlox::zidodev
