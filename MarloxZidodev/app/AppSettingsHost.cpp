#include "app/AppSettingsHost.h"

#include <algorithm>

#include <QFileDialog>
#include <QStringList>

#include "app/CrashReporter.h"
#include "desktop/Notifier.h"
#include "model/AppLanguageSettings.h"
#include "model/AppModel.h"
#include "model/ModelText.h"
#include "platform/AppPaths.h"
#include "settings/PresetFileActions.h"

namespace marlox::zidodev {

namespace {

QString nameFilter(const std::vector<std::string>& patterns) {
    if (patterns.empty()) return {};
    QStringList list;
    for (const auto& pattern : patterns) list << QString::fromStdString(pattern);
    return list.join(' ');
}

}  // namespace

AppSettingsHost::AppSettingsHost(AppModel& model, AppLanguageSettings& language, Notifier& notifier,
                                 CrashReporter& crashReporter, Panels panels, QObject* parent)
    : SettingsHost(parent),
      model_(model),
      language_(language),
      notifier_(notifier),
      crashReporter_(crashReporter),
      panels_(std::move(panels)),
      lastCounter_(model.manager().counter()) {
    connect(&model_, &AppModel::changed, this, [this] {
        publishCounter();
        emit changed();
    });
    connect(&language_, &AppLanguageSettings::overrideChanged, this, &SettingsHost::changed);
    connect(&language_, &AppLanguageSettings::relaunchNeededChanged, this, &SettingsHost::changed);
    connect(&notifier_, &Notifier::changed, this, &SettingsHost::changed);
    connect(&crashReporter_, &CrashReporter::changed, this, &SettingsHost::changed);
}

void AppSettingsHost::publishCounter() {
    const std::int64_t now = model_.manager().counter();
    if (now == lastCounter_) return;
    lastCounter_ = now;
    emit counterChanged(now);
}

Prefs& AppSettingsHost::prefs() { return model_.prefs(); }
bool AppSettingsHost::isDemo() const { return model_.isDemo(); }
std::int64_t AppSettingsHost::counter() const { return model_.manager().counter(); }

void AppSettingsHost::setCounter(std::int64_t value) {
    model_.manager().setCounter(value);
    publishCounter();
}

void AppSettingsHost::setQueueStrategy(QueueStrategy strategy) { model_.manager().settings.strategy = strategy; }

void AppSettingsHost::setWritesLogJSONToDestination(bool on) {
    // A demo writes no records at all.
    if (!model_.isDemo()) model_.manager().settings.writesLogJSONToDestination = on;
}

void AppSettingsHost::closeSettings() { model_.showSheet(AppModel::ActiveSheet::settings, false); }
CopyMode AppSettingsHost::mode() const { return model_.mode(); }
void AppSettingsHost::applyReceiptPlacement() { model_.applyReceiptPlacement(); }
void AppSettingsHost::setHTTPAPIEnabled(bool on) { model_.setHTTPAPIEnabled(on); }
void AppSettingsHost::applySecondaryLogRoot() { model_.applySecondaryLogsRoot(); }
void AppSettingsHost::restartStatusHeartbeat() { model_.restartStatusHeartbeat(); }

void AppSettingsHost::stopSharingCatalog() {
    // Nothing is shared by this build; the setting still goes off.
    model_.prefs().update([](OrganizePrefs& p) { p.shareCatalog = false; });
}

void AppSettingsHost::notifyActionFailed(const std::string& title, const std::string& body) {
    model_.notify(AppNotification::Kind::actionFailed, title, body);
}

std::optional<std::string> AppSettingsHost::notificationsUnavailable() const {
    if (!notifier_.serviceMissing()) return std::nullopt;
    return say(Notifier::unavailableSentence);
}

std::optional<std::string> AppSettingsHost::notificationProblem() const { return notifier_.lastProblem(); }
void AppSettingsHost::requestNotificationPermission() { notifier_.requestAuthorizationIfNeeded(); }
std::optional<std::string> AppSettingsHost::crashReportLastResult() const { return crashReporter_.lastResult(); }
bool AppSettingsHost::crashReportLastResultIsProblem() const { return crashReporter_.lastResultIsProblem(); }
bool AppSettingsHost::hasTelemetry() const { return crashReporter_.telemetry() != nullptr; }

void AppSettingsHost::recordInitialConsent(bool enabled) {
    if (auto* client = crashReporter_.telemetry()) client->recordInitialConsent(enabled);
}

void AppSettingsHost::startCrashReportFlush() { crashReporter_.startFlushTimer(); }
void AppSettingsHost::applyCrashReportConsent(bool on) { crashReporter_.applyConsent(on); }

std::vector<Volume> AppSettingsHost::volumes() const { return model_.volumes(); }

std::vector<Volume> AppSettingsHost::selectedSources() const {
    auto sources = model_.selectedSources();
    if (sources.empty() && !model_.folderSources().empty()) {
        // The folder as a source of its own, of the kind of the drive it lies on.
        const auto& folder = model_.folderSources().front();
        const auto drive = model_.volumeContaining(folder.path);
        sources.push_back(Volume{.name = folder.name, .path = folder.path, .totalBytes = 0, .freeBytes = 0,
                                 .usedBytes = 0, .kind = drive ? drive->kind : VolumeKind::external,
                                 .isRemovable = false, .isEjectable = false});
    }
    return sources;
}

std::vector<std::string> AppSettingsHost::destinationRoots() const {
    std::vector<std::string> roots;
    for (const auto& path : model_.destinationPaths())
        if (model_.volumeContaining(path)) roots.push_back(path);
    return roots;
}

std::optional<std::string> AppSettingsHost::label(const std::string& sourcePath) const {
    std::string text = model_.label(sourcePath);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<Preset> AppSettingsHost::presetInEffect(const std::string& sourcePath) const {
    return model_.preset(sourcePath);
}

std::map<std::string, std::string> AppSettingsHost::typedElementValues() const { return model_.elementValues(); }
std::map<std::string, std::string> AppSettingsHost::productionValues() const { return model_.productionValues(); }

std::map<std::string, std::string> AppSettingsHost::exampleElementValues() const {
    return exampleValues(model_.prefs().data().elements, model_.elementValues());
}

std::vector<std::string> AppSettingsHost::mountedDiskNames() const { return model_.mountedDiskNames(); }
void AppSettingsHost::hideDisk(const std::string& name) { model_.hideDisk(name); }
void AppSettingsHost::unhideDisk(const std::string& name) { model_.unhideDisk(name); }

void AppSettingsHost::importPreset() {
    if (panels_.importPreset) return panels_.importPreset();
    PresetFileActions::importWithPanel(window_, model_.prefs(),
                                       [this](const PresetFileActions::Notice& n) { notifyActionFailed(n.title, n.body); });
}

void AppSettingsHost::exportPreset(const Preset& preset) {
    if (panels_.exportPreset) return panels_.exportPreset(preset);
    PresetFileActions::exportWithPanel(window_, preset,
                                       [this](const PresetFileActions::Notice& n) { notifyActionFailed(n.title, n.body); });
}

std::optional<Language> AppSettingsHost::languageOverride() const { return language_.override(); }
Language AppSettingsHost::deviceLanguage() const { return language_.deviceLanguage(); }
bool AppSettingsHost::languageRelaunchNeeded() const { return language_.relaunchNeeded(); }
void AppSettingsHost::chooseLanguage(std::optional<Language> language) { language_.choose(language); }

void AppSettingsHost::openURL(const std::string& url) {
    if (panels_.openURL) panels_.openURL(url);
}

std::filesystem::path AppSettingsHost::applicationSupportFolder() const { return AppPaths::dataFolder(); }

std::optional<std::string> AppSettingsHost::chooseFile(const std::string& prompt,
                                                       const std::vector<std::string>& patterns) {
    if (panels_.chooseFile) return panels_.chooseFile(prompt, patterns);
    const QString file = QFileDialog::getOpenFileName(window_, QString::fromStdString(prompt), {}, nameFilter(patterns));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

std::optional<std::string> AppSettingsHost::chooseFolder(const std::string& prompt, const std::string& message) {
    if (panels_.chooseFolder) return panels_.chooseFolder(prompt, message);
    QFileDialog dialog(window_, QString::fromStdString(message.empty() ? prompt : message));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void AppSettingsHost::openSheet(Sheet sheet) {
    // The settings close first: a sheet opens only in place of the settings.
    model_.showSheet(AppModel::ActiveSheet::settings, false);
    model_.showSheet(sheet == Sheet::report ? AppModel::ActiveSheet::report : AppModel::ActiveSheet::proxies, true);
}

void AppSettingsHost::saveWorkspace(const std::string& typedName) { model_.saveWorkspace(typedName); }

void AppSettingsHost::runWorkspace(const std::string& name, const std::string& actionsJSON) {
    model_.applyWorkspace(name, actionsJSON);
}

void AppSettingsHost::removeWorkspace(const std::string& id) { model_.deleteWorkspace(id); }
bool AppSettingsHost::quickActionInstalled() const { return model_.quickActionInstalled(); }
std::optional<std::string> AppSettingsHost::quickActionError() const { return model_.quickActionError(); }
void AppSettingsHost::refreshQuickAction() { model_.refreshQuickAction(); }
void AppSettingsHost::installQuickAction() { model_.installQuickAction(true); }
void AppSettingsHost::removeQuickAction() { model_.installQuickAction(false); }
std::optional<std::string> AppSettingsHost::httpApiError() const { return model_.httpApiError(); }
std::string AppSettingsHost::ensureHTTPAPIToken() { return model_.ensureHTTPAPIToken(); }
void AppSettingsHost::regenerateHTTPAPIToken() { model_.regenerateHTTPAPIToken(); }
void AppSettingsHost::openDashboard() { model_.openDashboard(); }
std::optional<std::string> AppSettingsHost::tokenKeepingProblem() const { return model_.tokenKeepingProblem(); }

std::vector<EventRecord> AppSettingsHost::recentEvents() const {
    const auto& events = model_.recentEvents();
    return {events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(events.size(), 20))};
}

void AppSettingsHost::testEventScript(EventName event) { model_.sendTestEvent(event); }

}  // namespace marlox::zidodev
