#pragma once
// An application model over real folders: a temp folder holds card-like trees and destination
// folders that a scripted volume list presents as mounted volumes; the settings, the logs and
// the notification file live there too; the keyring is in memory; the desktop records what the
// model asks of it. The engine's real queue and copy engine run the offloads.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "model/AppModel.h"
#include "Footage.h"
#include "MemorySecretStore.h"
#include "TempDir.h"
#include "platform/UserDefaults.h"

namespace marlox::test {

// The volumes the test says are mounted now; callable from the model's workers.
class ScriptedVolumes final : public VolumeSource {
public:
    std::vector<Volume> snapshot() override {
        std::lock_guard lock(mutex_);
        ++listings;
        return volumes_;
    }
    void set(std::vector<Volume> volumes) {
        std::lock_guard lock(mutex_);
        volumes_ = std::move(volumes);
    }
    std::atomic<int> listings = 0;  // read by the test while a worker lists

private:
    std::mutex mutex_;
    std::vector<Volume> volumes_;
};

// The in-memory keyring behind one lock, as the model's workers reach it from several threads.
class LockedSecretStore final : public zidodev::SecretStore {
public:
    MemorySecretStore inner;
    template <class F> auto locked(F&& f) {
        std::lock_guard lock(mutex_);
        return f();
    }
    std::int32_t update(const zidodev::SecretItemKey& k, std::string_view v) override { return locked([&] { return inner.update(k, v); }); }
    std::int32_t add(const zidodev::SecretItemKey& k, std::string_view v) override { return locked([&] { return inner.add(k, v); }); }
    Read copy(const zidodev::SecretItemKey& k) override { return locked([&] { return inner.copy(k); }); }
    std::int32_t remove(const zidodev::SecretItemKey& k) override { return locked([&] { return inner.remove(k); }); }

private:
    std::mutex mutex_;
};

class RecordingDesktop final : public zidodev::Desktop {
public:
    std::vector<LinkQuestion> questions;
    std::vector<std::function<void(bool)>> pendingAnswers;
    int terminations = 0;
    std::vector<std::string> systemNotices;

    void terminate() override { ++terminations; }
    void postSystemNotification(const std::string& title, const std::string&) override { systemNotices.push_back(title); }
    void askAboutLink(const LinkQuestion& question, std::function<void(bool)> answer) override {
        questions.push_back(question);
        pendingAnswers.push_back(std::move(answer));
    }
    void answer(bool confirmed) {
        auto next = std::move(pendingAnswers.front());
        pendingAnswers.erase(pendingAnswers.begin());
        next(confirmed);
    }
};

class RecordingAfterOffload final : public zidodev::AfterOffload {
public:
    std::vector<std::vector<std::string>> sweeps;  // the volume paths each sweep was given
    std::vector<std::string> finishedCards;
    void sweepLeftoverScratch(const std::set<std::string>&, const std::vector<Volume>& current) override {
        std::vector<std::string> paths;
        for (const auto& v : current) paths.push_back(v.path);
        sweeps.push_back(paths);
    }
    void cardFinished(const TransferSource& card, const std::vector<Transfer>&, bool) override {
        finishedCards.push_back(card.name);
    }
};

class RecordingUsage final : public zidodev::UsageCounters {
public:
    std::vector<std::string> events;  // "event" or "event(payload)"
    void record(const std::string& event, const std::string& payload) override {
        events.push_back(payload.empty() ? event : event + "(" + payload + ")");
    }
    long count(const std::string& entry) const { return std::count(events.begin(), events.end(), entry); }
};

// Runs the event loop until `done` holds; false after a generous bound (a hang, not a speed check).
inline bool waitUntil(const std::function<bool()>& done, int seconds = 60) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline Volume testVolume(const std::string& name, const std::filesystem::path& path, VolumeKind kind = VolumeKind::sdcard,
                         bool readOnly = false) {
    return Volume{.name = name, .path = path.string(), .totalBytes = 64'000'000'000, .freeBytes = 32'000'000'000,
                  .usedBytes = 32'000'000'000, .kind = kind, .isRemovable = true, .isEjectable = true,
                  .volumeUUID = "UUID-" + name, .isReadOnly = readOnly};
}

struct ModelFixture {
    TempDir dir;
    std::shared_ptr<ScriptedVolumes> volumes = std::make_shared<ScriptedVolumes>();
    std::shared_ptr<LockedSecretStore> secrets = std::make_shared<LockedSecretStore>();
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<RecordingAfterOffload> afterOffload = std::make_shared<RecordingAfterOffload>();
    std::shared_ptr<RecordingUsage> usage = std::make_shared<RecordingUsage>();
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<zidodev::AppLanguageSettings> language;  // over `defaults`, never the process's own
    std::unique_ptr<zidodev::AppModel> model;

    std::filesystem::path settingsFile() const { return dir / "config/defaults.json"; }
    std::filesystem::path logsRoot() const { return dir / "logs"; }

    // A card of `clips` clips of a few KiB under <temp>/<name>.
    std::filesystem::path card(const std::string& name, int clips = 3) {
        for (int i = 1; i <= clips; ++i)
            dir.write(fmt::format("{}/PRIVATE/M4ROOT/CLIP/C{:04d}.MP4", name, i), footage(4096 + i * 513, i));
        dir.write(name + "/PRIVATE/M4ROOT/MEDIAPRO.XML", "<MediaProfile/>");
        return dir / name;
    }
    std::filesystem::path folder(const std::string& name) {
        std::filesystem::create_directories(dir / name);
        return dir / name;
    }

    zidodev::AppModel& make(bool demo = false, zidodev::AppModel::Services extra = {}) {
        defaults = std::make_unique<UserDefaults>(settingsFile());
        zidodev::AppModel::Services s = std::move(extra);
        s.volumeSource = volumes;
        s.logsRoot = logsRoot();
        s.defaults = defaults.get();
        if (!s.secrets) s.secrets = secrets;
        s.notificationsFile = dir / "notifications.json";
        s.desktop = desktop;
        s.afterOffload = afterOffload;
        if (!s.usage && !s.telemetryClient) s.usage = usage;
        if (!s.language) {
            language = std::make_unique<zidodev::AppLanguageSettings>(
                *defaults, zidodev::LanguageBundle{{"en", "de", "fr"}, {"en"}}, nullptr,
                [] { return std::optional<std::vector<std::string>>(); });
            s.language = language.get();
        }
        s.watchMounts = false;
        model = std::make_unique<zidodev::AppModel>(std::move(s), demo);
        return *model;
    }

    // Lists the volumes now and waits until the model applied the listing.
    void mount(std::vector<Volume> list) {
        volumes->set(std::move(list));
        model->refreshVolumes();
        const auto wanted = model->refreshGeneration();
        waitUntil([&] { return model->appliedRefreshGeneration() >= wanted; });
    }

    // Chooses a subfolder of a destination and waits for the model's answer (none: stored).
    std::optional<std::string> chooseFolder(const std::filesystem::path& destination, const std::filesystem::path& folder) {
        bool answered = false;
        std::optional<std::string> refusal;
        model->setDestinationFolder(destination.string(), folder.string(), [&](std::optional<std::string> r) {
            refusal = std::move(r);
            answered = true;
        });
        waitUntil([&] { return answered; });
        return refusal;
    }

    HTTPAPIMapper::AddOutcome startUnattended() {
        std::optional<HTTPAPIMapper::AddOutcome> outcome;
        model->startTransfers(true, std::nullopt, [&](const HTTPAPIMapper::AddOutcome& o) { outcome = o; });
        waitUntil([&] { return outcome.has_value(); });
        return *outcome;
    }

    HTTPAPIMapper::APIOutcome link(const std::string& url) {
        std::optional<HTTPAPIMapper::APIOutcome> outcome;
        model->handleURL(url, [&](const HTTPAPIMapper::APIOutcome& o) { outcome = o; });
        waitUntil([&] { return outcome.has_value(); });
        return *outcome;
    }

    HTTPAPIMapper::APIOutcome command(const APICommand& command) {
        std::optional<HTTPAPIMapper::APIOutcome> outcome;
        model->dispatch(command, std::nullopt, [&](const HTTPAPIMapper::APIOutcome& o) { outcome = o; });
        waitUntil([&] { return outcome.has_value(); });
        return *outcome;
    }

    bool allTerminal() const {
        const auto& transfers = model->manager().transfers();
        return !transfers.empty() &&
               std::all_of(transfers.begin(), transfers.end(), [](const Transfer& t) { return t.state.isTerminal(); });
    }

    std::vector<std::string> noticeTitles() const {
        std::vector<std::string> titles;
        for (const auto& n : model->notifications().log().items) titles.push_back(n.title);
        return titles;
    }
};

}  // namespace marlox::test
