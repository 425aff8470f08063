// The status document automation reads, and the loopback API's switch, token and server.
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include "model/AppModel.h"
#include "model/KeyringApiToken.h"
#include "model/MainThread.h"
#include "model/ModelText.h"
#include "automation/APILog.h"
#include "automation/APIStatus.h"
#include "volumes/MountedVolumes.h"

namespace marlox::zidodev {

using APIOutcome = HTTPAPIMapper::APIOutcome;

nlohmann::json AppModel::apiStatus() const {
    const OrganizePrefs& settings = prefs_->data();
    APIStatus::StatusInputs in;
    in.now = Moment(std::chrono::system_clock::now());
    in.epoch = epochSeconds(Moment(std::chrono::system_clock::now()));
    in.mode = std::string(mode_.rawValue());
    in.queueMode = std::string(settings.queueMode.rawValue());
    in.shootDay = Clock::dayBucket(Clock::effectiveDate(settings.effectiveDate, Moment(std::chrono::system_clock::now())));
    in.volumeCount = static_cast<int>(volumes_.size());
    in.sourceCount = static_cast<int>(selectedSources().size() + folderSources_.size());
    in.destinationCount = static_cast<int>(selectedDestinations().size());
    in.volumes = volumes_;
    in.sourcePaths = sourcePaths_;
    in.destinationPaths = destinationPaths_;
    in.transfers = manager_->transfers();
    in.mountRoots = Volumes::mountRoots();
    in.cards = services_.afterOffload->statusCards(in.transfers);
    in.waiting = services_.afterOffload->statusWaiting();
    in.verificationIssues = statusVerificationIssues_.json();
    in.toolResults = services_.afterOffload->statusToolResults();
    return APIStatus::document(in);
}

// --- The switch and the token ------------------------------------------------------------------

void AppModel::setHTTPAPIEnabled(bool enabled) {
    prefs_->update([&](OrganizePrefs& p) { p.httpApiEnabled = enabled; });
    if (enabled) applyHTTPAPISettings();
    else stopAPIServer();
    touch();
}

std::string AppModel::ensureHTTPAPIToken() {
    // The settings store holds the token read from the keyring (or taken over from an older
    // settings file) and keeps the keyring item in step with every change.
    if (prefs_->data().httpApiToken.empty()) {
        const std::string token = HTTPAPIMapper::generateToken();
        prefs_->update([&](OrganizePrefs& p) { p.httpApiToken = token; });
    }
    return prefs_->data().httpApiToken;
}

void AppModel::regenerateHTTPAPIToken() {
    const std::string token = HTTPAPIMapper::generateToken();
    prefs_->update([&](OrganizePrefs& p) { p.httpApiToken = token; });
    if (prefs_->data().httpApiEnabled) applyHTTPAPISettings();
}

std::string AppModel::dashboardAddress() const {
    return "http://127.0.0.1:" + std::to_string(prefs_->data().httpApiPort);
}

std::string AppModel::dashboardURL() {
    QUrl url;
    url.setScheme("http");
    url.setHost("127.0.0.1");
    url.setPort(static_cast<int>(prefs_->data().httpApiPort));
    url.setPath("/");
    QUrlQuery query;
    query.addQueryItem("token", QString::fromStdString(ensureHTTPAPIToken()));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void AppModel::openDashboard() { services_.desktop->openDashboard(dashboardURL()); }

void AppModel::applyHTTPAPISettings() {
    if (demo_) return;
    const OrganizePrefs& settings = prefs_->data();
    if (!settings.httpApiEnabled) return stopAPIServer();
    if (settings.httpApiPort < 1 || settings.httpApiPort > 65535) {
        stopAPIServer();
        httpApiError_ = say("invalid port %lld", {settings.httpApiPort});
        touch();
        return;
    }
    // A token still on its way from the keyring must not be replaced by a fresh one.
    if (settings.httpApiToken.empty() && tokenKeyring_->isLoading()) {
        apiStartWaitsForToken_ = true;
        return;
    }
    const std::string token = ensureHTTPAPIToken();
    const auto port = static_cast<std::uint16_t>(settings.httpApiPort);
    if (httpServer_ && httpServer_->port() == port && httpServer_->token() == token && !httpApiError_) return;
    startAPIServer(port, token);
}

void AppModel::stopAPIServer() {
    if (httpServer_) httpServer_->stop();
    httpServer_.reset();
}

void AppModel::startAPIServer(std::uint16_t port, const std::string& token) {
    stopAPIServer();
    if (!services_.apiServerFactory) {
        httpApiError_ = say("The HTTP API server is not part of this build.");
        touch();
        return;
    }
    QPointer<AppModel> self(this);
    APIServerCallbacks callbacks;
    callbacks.statusProvider = [self]() -> nlohmann::json {
        if (!self) return nlohmann::json{{"ok", true}};
        return self->apiStatus();
    };
    callbacks.executor = [self, port](const APICommand& command, Reply reply) {
        if (!self) return reply(APIOutcome::error("app unavailable"));
        self->services_.usage->record("automationUsed", "httpApi");
        const std::string url = HTTPAPIMapper::logURL(command, port);
        const std::string label = HTTPAPIMapper::label(command);
        self->dispatch(command, std::nullopt, [self, url, label, reply](const APIOutcome& outcome) {
            if (self) self->logAPI(url, label, outcome.text());
            reply(outcome);
        });
    };
    auto server = services_.apiServerFactory(port, token, std::move(callbacks));
    if (!server) {
        httpApiError_ = say("The HTTP API server is not part of this build.");
        touch();
        return;
    }
    // Reports come from the server's thread; one from a server that was replaced changes nothing.
    // Servers are told apart by number: a new one may be made at the address of the old one.
    const std::uint64_t serial = ++httpServerSerial_;
    QObject* application = QCoreApplication::instance();
    server->onReady = [application, self, serial] {
        MainThread::post(application, [self, serial] {
            if (!self || !self->httpServer_ || self->httpServerSerial_ != serial) return;
            self->httpApiError_.reset();
            self->touch();
        });
    };
    server->onFailure = [application, self, serial](const std::string& message) {
        MainThread::post(application, [self, serial, message] {
            if (!self || !self->httpServer_ || self->httpServerSerial_ != serial) return;
            self->httpApiError_ = message;
            self->httpServer_.reset();
            self->touch();
        });
    };
    if (auto error = server->start()) {
        httpApiError_ = error->message;
    } else {
        httpServer_ = std::move(server);
        httpApiError_.reset();
    }
    touch();
}

}  // namespace marlox::zidodev
