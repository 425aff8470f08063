// Launch work, the volume refresh and its steps (announcing disks, picking cards by name,
// auto-start, demo seeding), the mount watcher, the idle refresh, ejecting and the disk grid.
#include <QPointer>

#include <algorithm>

#include "base/AsciiText.h"
#include "model/AppModel.h"
#include "model/DemoVolumes.h"
#include "model/MainThread.h"
#include "model/ModelText.h"
#include "model/VolumeLabeling.h"
#include "text/NameMatch.h"
#include "volumes/MountedVolumes.h"
#include "volumes/VisibleDisks.h"
#include "volumes/VolumeWatcher.h"

namespace marlox::zidodev {

void AppModel::start() {
    refreshVolumes();
    if (startedOnce_) return;
    startedOnce_ = true;
    if (!appStartedFired_) {
        appStartedFired_ = true;
        fire(EventName::appStarted, EventPayload{});
    }
    if (!demo_ && services_.watchMounts) {
        if (!watcher_) {
            QPointer<AppModel> self(this);
            QObject* application = QCoreApplication::instance();
            // Called on the watcher's timer thread: only a queued call reaches the model.
            watcher_ = std::make_unique<VolumeWatcher>([application, self] {
                MainThread::post(application, [self] {
                    if (self) self->volumesChanged();
                });
            });
        }
        idleTimer_.start();
        services_.afterOffload->refreshSafeErase();
    }
    if (!demo_) {
        // The sweep needs the mounted volumes: it runs with the first applied listing, never
        // with the empty list held before it arrives.
        launchSweepWanted_ = true;
        if (appliedRefreshGeneration_ > 0) runLaunchSweep();
        applyHTTPAPISettings();
    }
    std::vector<std::string> buckets;
    for (const auto& config : prefs_->data().s3Configs) buckets.push_back(config.uri());
    loadS3Secrets(buckets);
    if (!demo_ && !updateChecked_) {
        updateChecked_ = true;
        QPointer<AppModel> self(this);
        services_.updates->check([self](UpdateService::Availability availability) {
            if (!self || availability.kind != UpdateService::Availability::Kind::newer) return;
            self->updateAvailable_ = availability;
            self->notify(AppNotification::Kind::updateAvailable, say("Version %@ is available", {availability.version}));
        });
    }
}

void AppModel::runLaunchSweep() {
    if (launchSweepDone_ || !launchSweepWanted_) return;
    launchSweepDone_ = true;
    services_.afterOffload->sweepLeftoverScratch({}, volumes_);
}

void AppModel::refreshVolumes() { refreshVolumes(++refreshGeneration_); }

void AppModel::refreshVolumes(std::int64_t generation) {
    auto source = services_.volumeSource;
    MainThread::runOffMain<std::vector<Volume>>(
        this, [source] { return source->snapshot(); },
        [this, generation](std::vector<Volume> listed) { applyVolumes(std::move(listed), generation); });
}

void AppModel::applyVolumes(std::vector<Volume> listed, std::int64_t generation) {
    // A late answer never overwrites a newer one, and an empty listing never clears the disks.
    if (generation <= appliedRefreshGeneration_ || listed.empty()) return;
    const bool first = appliedRefreshGeneration_ == 0;
    appliedRefreshGeneration_ = generation;
    const std::set<std::string> previous = lastVolumePaths_;
    announceVolumeChanges(previous, listed);
    std::set<std::string> paths;
    for (const auto& v : listed) paths.insert(v.path);
    const bool pathsChanged = paths != lastVolumePaths_;
    lastVolumePaths_ = paths;
    volumes_ = std::move(listed);
    autoSelectSources(previous, volumes_);
    pruneSelection();
    if (demo_ && !demoSeeded_ && !volumes_.empty()) {
        demoSeeded_ = true;
        const std::string demoDestination = DemoData::volumePath("Samsung T7");
        if (mountedVolume(demoDestination) && addDestination(demoDestination))
            destinationFolders_[demoDestination] = demoDestination + "/Dailies/Ziraro";
    }
    if (pathsChanged) services_.afterOffload->restartStatusHeartbeat();
    if (first) runLaunchSweep();
    touch();
}

void AppModel::announceVolumeChanges(const std::set<std::string>& previous, const std::vector<Volume>& current) {
    // The launch sweep covers the first listing; later ones look at the newly mounted volumes.
    if (!demo_ && !previous.empty()) services_.afterOffload->sweepLeftoverScratch(previous, current);
    if (previous.empty()) return;
    std::set<std::string> now;
    for (const auto& v : current) {
        now.insert(v.path);
        if (previous.count(v.path)) continue;
        EventPayload payload;
        payload.sourceName = v.name;
        payload.sourcePath = v.path;
        fire(EventName::diskAdded, payload);
        notify(AppNotification::Kind::disk, say("%@ mounted", {isolated(v.name)}));
    }
    for (const auto& path : previous) {
        if (now.count(path)) continue;
        EventPayload payload;
        payload.sourcePath = path;
        fire(EventName::diskRemoved, payload);
        notify(AppNotification::Kind::disk, say("%@ unmounted", {isolated(lastComponent(path))}));
    }
}

void AppModel::autoSelectSources(const std::set<std::string>& previous, const std::vector<Volume>& current) {
    const OrganizePrefs& settings = prefs_->data();
    if (!settings.autoSourceMatch || previous.empty()) return;
    std::vector<std::string> picked;
    for (const auto& v : current) {
        if (previous.count(v.path) || sourceRefusal(v) || role(v.path)) continue;
        if (!NameMatch::matches(v.name, settings.autoSourcePatterns)) continue;
        if (addSource(v.path)) picked.push_back(v.path);
    }
    if (!picked.empty()) scheduleAutoStart(picked);
}

void AppModel::scheduleAutoStart(const std::vector<std::string>& paths) {
    if (!prefs_->data().autoStartOnCardInsert || demo_) return;
    bool any = false;
    for (const auto& p : paths) {
        if (autoStartedCardPaths_.count(p)) continue;
        any = true;
        if (std::find(autoStartPendingPaths_.begin(), autoStartPendingPaths_.end(), p) == autoStartPendingPaths_.end())
            autoStartPendingPaths_.push_back(p);
    }
    // Each card arriving during the wait restarts it, so cards inserted together start together.
    if (any) autoStartTimer_.start();
}

void AppModel::autoStart(const std::vector<std::string>& paths) {
    std::vector<std::string> cards;
    for (const auto& p : paths)
        if (std::find(sourcePaths_.begin(), sourcePaths_.end(), p) != sourcePaths_.end()) cards.push_back(p);
    const bool on = prefs_->data().autoStartOnCardInsert;
    const bool allStarted = std::all_of(cards.begin(), cards.end(), [&](const auto& c) { return autoStartedCardPaths_.count(c) > 0; });
    std::optional<std::string> held;
    if (cards.empty()) held = on ? say("no newly assigned card") : say("auto-start is off");
    else if (allStarted) held = on ? say("already started for this card") : say("auto-start is off");
    else if (!on) held = say("auto-start is off");
    else if (selectedDestinations().empty()) held = say("no destination is assigned");
    if (held) {
        notify(AppNotification::Kind::actionFailed, say("Auto-start held: %@.", {*held}));
        return;
    }
    auto awaitReview = [this](const std::vector<std::string>& list) {
        for (const auto& c : list) autoStartAwaitingReview_[c] = Moment(std::chrono::system_clock::now());
        services_.afterOffload->restartStatusHeartbeat();
        notify(AppNotification::Kind::actionFailed, say("Auto-start needs a value before it can run. Review the details."));
    };
    if (!elementsNeedingValues().empty()) {
        autoStartedCardPaths_.insert(cards.begin(), cards.end());
        setTransferPanelOpen(true);
        awaitReview(cards);
        return;
    }
    std::vector<std::string> newly;
    for (const auto& c : cards)
        if (!autoStartedCardPaths_.count(c)) newly.push_back(c);
    autoStartedCardPaths_.insert(cards.begin(), cards.end());
    const std::set<std::string> only(cards.begin(), cards.end());
    QPointer<AppModel> self(this);
    startTransfers(true, only, [self, cards, newly, awaitReview](const HTTPAPIMapper::AddOutcome& outcome) {
        if (!self) return;
        using Kind = HTTPAPIMapper::AddOutcome::Kind;
        if (outcome.kind == Kind::queued && outcome.queuedCount > 0) {
            self->notify(AppNotification::Kind::info,
                         say("Auto-started %lld cards.", {static_cast<std::int64_t>(cards.size())}));
        } else if (outcome.kind == Kind::needsReview) {
            awaitReview(cards);
        } else {
            for (const auto& c : newly) self->autoStartedCardPaths_.erase(c);
        }
    });
}

void AppModel::idleRefresh() {
    if (busyTransferCount() == 0) refreshVolumes();
}

void AppModel::volumesChanged() {
    refreshVolumes();
    services_.afterOffload->refreshSafeErase();
}

void AppModel::eject(const Volume& v, std::function<void(bool)> done) {
    if (demo_) {
        unassign(v.path);
        if (done) done(true);
        return;
    }
    QPointer<AppModel> self(this);
    services_.desktop->eject(v.path, [self, v, done](std::optional<std::string> refusal) {
        if (!self) return;
        if (!refusal) self->unassign(v.path);
        else
            self->notify(AppNotification::Kind::actionFailed, say("%@ was not ejected", {isolated(v.name)}),
                         say("Linux refused to eject it: %@ It is still mounted and still assigned. Close anything "
                             "using it, such as a Files window or an app reading a clip, and try again.",
                             {*refusal}));
        self->refreshVolumes();
        if (done) done(!refusal);
    });
}

std::vector<Volume> AppModel::visibleVolumes() const {
    std::set<std::string> assigned(sourcePaths_.begin(), sourcePaths_.end());
    assigned.insert(destinationPaths_.begin(), destinationPaths_.end());
    const auto& hidden = prefs_->data().hiddenDisks;
    auto shown = DiskFilter::visible(volumes_, std::set<std::string>(hidden.begin(), hidden.end()), assigned);
    std::erase_if(shown, [&](const Volume& v) { return assigned.count(v.path) > 0; });
    return shown;
}

std::vector<std::string> AppModel::mountedDiskNames() const {
    const auto& hidden = prefs_->data().hiddenDisks;
    std::vector<std::string> names;
    for (const auto& v : volumes_) {
        if (std::find(hidden.begin(), hidden.end(), v.name) != hidden.end() || role(v.path)) continue;
        if (std::find(names.begin(), names.end(), v.name) == names.end()) names.push_back(v.name);
    }
    return names;
}

void AppModel::hideDisk(const std::string& name) {
    const std::string trimmed(AsciiText::trimmingSpacesAndTabs(name));
    if (trimmed.empty()) return;
    const auto& hidden = prefs_->data().hiddenDisks;
    if (std::find(hidden.begin(), hidden.end(), trimmed) != hidden.end()) return;
    prefs_->update([&](OrganizePrefs& p) { p.hiddenDisks.push_back(trimmed); });
}

void AppModel::unhideDisk(const std::string& name) {
    prefs_->update([&](OrganizePrefs& p) { std::erase(p.hiddenDisks, name); });
}

std::optional<std::string> AppModel::diskutilRename(const std::string& path, const std::string& newName) {
    const auto table = MountFacts::mountTable();
    if (!table) return say("the mount table could not be read");
    std::optional<std::string> probedType;
    for (const auto& entry : *table)
        if (entry.mountPoint == path && entry.source.starts_with("/dev/"))
            probedType = Volumes::fileSystemIdentity("/dev", entry.source.substr(5)).type;
    const auto command = VolumeLabeling::command(*table, path, probedType, newName);
    if (const auto* refusal = std::get_if<std::string>(&command)) return *refusal;
    return VolumeLabeling::run(std::get<VolumeLabeling::Command>(command), VolumeLabeling::toolFolders(),
                               VolumeLabeling::timeLimit);
}

}  // namespace marlox::zidodev
