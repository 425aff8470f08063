// Automation: links of the marlox-offload:// scheme and commands of the loopback API reach the
// model through one dispatcher. A link carries no token and any web page can open one, so a
// link's command is gated: some are refused, and those that would take in or send footage
// somewhere the person did not pick, change naming, or clear folder sources wait for the person.
#include <QPointer>

#include <unistd.h>

#include <algorithm>

#include "model/AppModel.h"
#include "model/MainThread.h"
#include "model/ModelText.h"
#include "automation/APILog.h"
#include "automation/AssignmentVerdicts.h"
#include "automation/URLSchemeGate.h"
#include "queue/MoveEligibility.h"
#include "volumes/FolderSourceMount.h"

namespace marlox::zidodev {

using APIOutcome = HTTPAPIMapper::APIOutcome;

// What a held link asks the person.
struct AppModel::LinkRequest {
    enum class Kind { addSources, reset, setDestination, setPreferences };
    Kind kind = Kind::addSources;
    std::vector<std::string> paths;  // addSources, setDestination
    std::optional<std::string> label;
    APICommand::ResetTarget target = APICommand::ResetTarget::all;
    std::map<std::string, APIPrefValue> preferences;
};

namespace {

constexpr std::string_view heldDestination =
    "a marlox-offload:// link carries no token, so a destination that is not a mounted drive waits for the person at "
    "the Mac to confirm it in a dialog. Nothing was assigned yet. Use the local HTTP API to assign folders "
    "unattended.";
constexpr std::string_view heldNaming =
    "a marlox-offload:// link carries no token, so a change of the naming formats waits for the person at the Mac to "
    "confirm it in a dialog. Nothing was changed yet. Use the local HTTP API to change them unattended.";

// An answer naming the person at the computer: the English table gives this system's wording.
std::string englishWording(std::string_view key) { return EngineText(std::string(key), {}).english(); }

std::string isolatedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + isolated(line);
    return out;
}

}  // namespace

void AppModel::logAPI(const std::string& url, const std::string& label, const std::string& outcome) {
    APILog::append(url, label, outcome, demo_ ? std::optional(reportLogsRoot_) : services_.logsRoot);
}

void AppModel::handleURL(const std::string& link, Reply done) { handleLink(link, false, std::move(done)); }

void AppModel::handleLink(const std::string& link, bool fromInside, Reply done) {
    const APICommand command = APIParser::parse(link);
    const std::string label = HTTPAPIMapper::label(command);
    QPointer<AppModel> self(this);
    Reply finish = [self, link, label, done](const APIOutcome& outcome) {
        if (self) self->logAPI(link, label, outcome.text());
        if (done) done(outcome);
    };
    // A saved workspace's own link, byte for byte, run from inside the application, is the
    // person's action; the same text arriving from outside is an ordinary link.
    if (fromInside && prefs_->isWorkspaceRunLink(link)) return dispatch(command, std::nullopt, finish);
    if (auto refusal = URLSchemeGate::refusal(command)) {
        notify(AppNotification::Kind::actionFailed, say("A marlox-offload:// link was refused: %@", {*refusal}));
        return finish(APIOutcome::refused(*refusal));
    }
    dispatch(command, link, finish);
}

bool AppModel::holdsLink(const APICommand& command, const std::optional<std::string>& rawURL, Reply& reply) {
    if (!rawURL) return false;
    std::vector<std::string> roots;
    for (const auto& v : volumes_) roots.push_back(v.path);
    std::optional<LinkRequest> request;
    std::string answer;
    if (const auto* set = command.as<APICommand::SetSource>()) {
        auto held = URLSchemeGate::sourcesNeedingPerson(set->paths, roots);
        if (!held.empty()) {
            request = LinkRequest{LinkRequest::Kind::addSources, std::move(held), set->label};
            answer = URLSchemeGate::heldAnswer(command);
        }
    } else if (const auto* reset = command.as<APICommand::Reset>()) {
        std::vector<std::string> folders;
        for (const auto& f : folderSources_) folders.push_back(f.path);
        if (URLSchemeGate::resetNeedsPerson(reset->target, folders)) {
            request = LinkRequest{LinkRequest::Kind::reset};
            request->target = reset->target;
            answer = URLSchemeGate::heldAnswer(command);
        }
    } else if (const auto* destination = command.as<APICommand::SetDestination>()) {
        // Only a mounted drive may be named by a link: a folder or bucket would send the footage
        // somewhere the person never picked.
        if (std::find(roots.begin(), roots.end(), destination->path) == roots.end()) {
            request = LinkRequest{LinkRequest::Kind::setDestination, {destination->path}};
            answer = englishWording(heldDestination);
        }
    } else if (const auto* prefs = command.as<APICommand::SetPreferences>()) {
        // Naming formats decide where every later offload's files land and what they are called.
        if (prefs->accepted.count("folderFormat") || prefs->accepted.count("renameFormat")) {
            request = LinkRequest{LinkRequest::Kind::setPreferences};
            request->preferences = prefs->accepted;
            answer = englishWording(heldNaming);
        }
    }
    if (!request) return false;
    confirmLinkRequest(*request, command, *rawURL);
    reply(APIOutcome::refused(answer));
    return true;
}

void AppModel::dispatch(const APICommand& command, const std::optional<std::string>& rawURL, Reply reply) {
    if (holdsLink(command, rawURL, reply)) return;
    if (command.is<APICommand::Open>()) {
        services_.desktop->activate();
        return reply(APIOutcome::ok("ok"));
    }
    if (const auto* quit = command.as<APICommand::Quit>()) return quitRule(quit->force, std::move(reply));
    if (command.is<APICommand::AddTransfers>()) {
        if (!hasSourcesAndDestinations()) return reply(APIOutcome::error("no source × destination pairs"));
        if (rawURL && !folderSources_.empty()) {
            startTransfers(false, std::nullopt, [](const HTTPAPIMapper::AddOutcome&) {});
            return reply(APIOutcome::refused(URLSchemeGate::heldAnswer(command)));
        }
        return startTransfers(true, std::nullopt,
                              [reply](const HTTPAPIMapper::AddOutcome& outcome) { reply(outcome.apiOutcome()); });
    }
    if (command.is<APICommand::ReloadPresets>()) {
        for (const auto& problem : prefs_->reload())
            notify(AppNotification::Kind::actionFailed, say("Some saved settings could not be read"), problem);
        manager_->settings.strategy = prefs_->data().queueMode;
        return reply(APIOutcome::ok("ok"));
    }
    if (const auto* set = command.as<APICommand::SetSource>()) return sourceRule(*set, rawURL, std::move(reply));
    if (const auto* destination = command.as<APICommand::SetDestination>()) {
        return assignDestination(destination->path, [reply](std::optional<std::string> refusal) {
            reply(refusal ? APIOutcome::refused(*refusal) : APIOutcome::ok("ok"));
        });
    }
    if (const auto* restart = command.as<APICommand::RestartTransfer>()) return restartRule(restart->id, std::move(reply));
    if (const auto* reset = command.as<APICommand::Reset>()) {
        if (reset->target != APICommand::ResetTarget::destinations) resetSources();
        if (reset->target != APICommand::ResetTarget::sources) resetDestinations();
        return reply(APIOutcome::ok("ok"));
    }
    if (const auto* prefs = command.as<APICommand::SetPreferences>()) {
        applyPreferences(prefs->accepted);
        if (prefs->rejected.empty()) return reply(APIOutcome::ok("ok"));
        std::string names;
        for (const auto& name : prefs->rejected) names += (names.empty() ? "" : ", ") + name;
        return reply(APIOutcome::ok("ok (rejected: " + names + ")"));
    }
    if (const auto* actions = command.as<APICommand::Actions>()) return dispatchBatch(actions->commands, 0, rawURL, std::move(reply));
    if (const auto* invalid = command.as<APICommand::Invalid>()) return reply(APIOutcome::error(invalid->message));
    reply(APIOutcome::error("unknown command"));
}

void AppModel::dispatchBatch(std::vector<APICommand> commands, std::size_t next, const std::optional<std::string>& rawURL,
                             Reply reply) {
    if (next == commands.size())
        return reply(APIOutcome::ok("ok (" + std::to_string(commands.size()) + " action" +
                                    (commands.size() == 1 ? "" : "s") + ")"));
    QPointer<AppModel> self(this);
    const APICommand command = commands[next];
    dispatch(command, rawURL, [self, commands, next, rawURL, reply](const APIOutcome& outcome) {
        if (!outcome.isOK()) {
            APIOutcome stopped = outcome;
            stopped.message += " " + HTTPAPIMapper::batchStopNote(static_cast<int>(next), static_cast<int>(commands.size()),
                                                                 HTTPAPIMapper::label(commands[next]));
            return reply(stopped);
        }
        if (!self) return reply(APIOutcome::error("app unavailable"));
        self->dispatchBatch(commands, next + 1, rawURL, reply);
    });
}

void AppModel::quitRule(bool force, Reply reply) {
    const int busy = busyTransferCount();
    if (auto refusal = HTTPAPIMapper::quitRefusal(busy, force)) {
        notify(AppNotification::Kind::actionFailed, say("An automated quit was refused"),
               say("%lld transfers are still running, so the app stayed open. A script can send quit with force=true "
                   "to stop them anyway.",
                   {busy}));
        return reply(APIOutcome::refused(*refusal));
    }
    if (!force && !services_.afterOffload->busyTools().empty()) {
        notify(AppNotification::Kind::actionFailed, say("An automated quit was refused"),
               say("A tool is still running, so the app stayed open. A script can send quit with force=true to stop it "
                   "anyway."));
        return reply(APIOutcome::refused("a tool is still running — quitting now would stop it part-way. Wait for it "
                                         "to finish, or send quit with force=true to stop it anyway."));
    }
    quitWithoutConfirmation_ = true;
    reply(APIOutcome::ok("ok"));
    services_.desktop->terminate();
}

void AppModel::sourceRule(const APICommand::SetSource& command, const std::optional<std::string>&, Reply reply) {
    int accepted = 0;
    std::vector<std::string> refusals;
    for (const auto& path : command.paths) {
        if (auto refusal = assignSource(path, command.label)) refusals.push_back(*refusal);
        else ++accepted;
    }
    const std::string count = std::to_string(accepted) + " source" + (accepted == 1 ? "" : "s");
    if (refusals.empty()) return reply(APIOutcome::ok("ok (" + count + ")"));
    std::string joined;
    for (const auto& r : refusals) joined += (joined.empty() ? "" : "; ") + r;
    if (accepted == 0) return reply(APIOutcome::refused(joined));
    reply(APIOutcome::ok("ok (" + count + "), refused " + std::to_string(refusals.size()) + ": " + joined));
}

void AppModel::restartRule(const std::string& id, Reply reply) {
    const auto t = manager_->transfer(id);
    if (!t) return reply(APIOutcome::error("no transfer with id " + id));
    if (!t->isResumable())
        return reply(APIOutcome::error("transfer " + id + " is " + std::string(t->state.rawValue()) +
                                       " and cannot be restarted"));
    if (auto refusal = manager_->resume(id))
        return reply(APIOutcome::error("transfer " + id + " was not restarted: " + refusal->english()));
    forgetSourceNotice(id);
    statusVerificationIssues_.forget(id);
    NativeNotificationPolicy::rearm(id, notifications_->postedIssueKeys());
    services_.afterOffload->restartStatusHeartbeat();
    reply(APIOutcome::ok("ok"));
}

// --- Assignments ----------------------------------------------------------------------------------

std::optional<std::string> AppModel::assignSource(const std::string& path, const std::optional<std::string>& label) {
    const auto root = mountedVolume(path);
    std::vector<std::string> destinations;
    for (const auto& d : destinationPaths_)
        if (!(root && d == path)) destinations.push_back(d);
    for (const auto& [d, folder] : destinationFolders_)
        if (!(root && d == path)) destinations.push_back(folder);
    if (auto refusal = AssignmentOverlap::sourceRefusal(path, destinations)) {
        notify(AppNotification::Kind::assignment, refusal->app());
        return refusal->english();
    }
    std::optional<std::string> result;
    if (root && canBeSource(*root)) {
        if (!addSource(path)) result = path + " could not be assigned as a source.";
    } else {
        std::vector<std::string> mounts;
        for (const auto& v : volumes_) mounts.push_back(v.path);
        std::string parent = say("Folder");
        if (auto mount = FolderSourceMount::enclosingMount(path, mounts))
            if (auto v = mountedVolume(*mount)) parent = v->name;
        const auto intake = addFolderSources({FolderSource{path, lastComponent(path), parent}});
        if (!intake.refusals.empty()) result = intake.refusals.front().english();
    }
    const bool isSource = std::find(sourcePaths_.begin(), sourcePaths_.end(), path) != sourcePaths_.end() ||
                          std::any_of(folderSources_.begin(), folderSources_.end(),
                                      [&](const FolderSource& f) { return f.path == path; });
    if (label && !label->empty() && isSource) setLabel(*label, path);
    return result;
}

void AppModel::assignDestination(const std::string& path, std::function<void(std::optional<std::string>)> done) {
    // What lies at the path is read on a worker: a dead network mount must not stall the window.
    struct Facts {
        std::optional<bool> isDirectory;
        bool writable = false;
    };
    const auto limit = services_.probeTimeLimit;
    MainThread::runOffMain<Facts>(
        this,
        [path, limit] {
            return TimeLimited::call<Facts>(limit, [path] {
                       Facts facts;
                       std::error_code ec;
                       const auto status = std::filesystem::status(path, ec);
                       if (!ec && std::filesystem::exists(status)) facts.isDirectory = std::filesystem::is_directory(status);
                       facts.writable = ::access(path.c_str(), W_OK) == 0;
                       return facts;
                   }).value_or(Facts{});
        },
        [this, path, done](Facts facts) { done(assignDestinationWith(path, facts.isDirectory, facts.writable)); });
}

std::optional<std::string> AppModel::assignDestinationWith(const std::string& path, std::optional<bool> isDirectory,
                                                           bool writable) {
    std::vector<std::string> buckets;
    for (const auto& c : prefs_->data().s3Configs) buckets.push_back(c.uri());
    std::vector<std::string> sources = sourcePaths_;
    for (const auto& f : folderSources_) sources.push_back(f.path);
    const auto verdict = DestinationPick::verdictText(
        path, volumes_, buckets, sources, [&](const std::string&) { return isDirectory; },
        [&](const std::string&) { return writable; });
    if (verdict) {
        notify(AppNotification::Kind::assignment, verdict->app());
        return verdict->english();
    }
    for (const auto& v : volumes_) {
        if (!(MoveEligibility::contains(v.path, path) && MoveEligibility::contains(path, v.path))) continue;
        if (addDestination(v.path)) return std::nullopt;
        if (auto refusal = destinationRefusal(v)) return refusal->english();
        return v.name + " could not be assigned as a destination.";
    }
    apiDestinations_[path] = lastComponent(path);
    std::erase(sourcePaths_, path);
    if (std::find(destinationPaths_.begin(), destinationPaths_.end(), path) == destinationPaths_.end())
        destinationPaths_.push_back(path);
    if (isBucket(path)) loadS3Secrets({path});
    touch();
    return std::nullopt;
}

void AppModel::resetSources() {
    for (const auto& p : std::vector<std::string>(sourcePaths_)) unassign(p);
    for (const auto& f : std::vector<FolderSource>(folderSources_)) removeFolderSource(f.path);
}

void AppModel::resetDestinations() {
    for (const auto& p : std::vector<std::string>(destinationPaths_)) unassign(p);
    apiDestinations_.clear();
    cascadeParent_.clear();
    touch();
}

void AppModel::applyPreferences(const std::map<std::string, APIPrefValue>& values) {
    for (const auto& [key, value] : values) {
        const auto* text = std::get_if<std::string>(&value);
        const auto* flag = std::get_if<bool>(&value);
        if (key == "notify" && flag) prefs_->update([&](OrganizePrefs& p) { p.nativeNotifications = *flag; });
        else if (key == "alsoLegacyChecksum" && flag) prefs_->update([&](OrganizePrefs& p) { p.alsoLegacyChecksum = *flag; });
        else if (key == "mode" && text) {
            if (auto reading = CopyMode::readStored(*text)) setMode(reading->mode);
        } else if (key == "queueMode" && text) {
            if (auto strategy = QueueStrategy::fromRawValue(*text)) {
                prefs_->update([&](OrganizePrefs& p) { p.queueMode = *strategy; });
                manager_->settings.strategy = *strategy;
            }
        } else if (key == "folderFormat" && text) prefs_->update([&](OrganizePrefs& p) { p.folderFormat = *text; });
        else if (key == "renameFormat" && text) prefs_->update([&](OrganizePrefs& p) { p.renameFormat = *text; });
        else if (key == "legacyChecksum" && text) {
            if (auto kind = ChecksumKind::fromRawValue(*text)) prefs_->update([&](OrganizePrefs& p) { p.legacyChecksum = *kind; });
        }
    }
}

// --- Link confirmation ------------------------------------------------------------------------------

void AppModel::confirmLinkRequest(const LinkRequest& request, const APICommand& command, const std::string& link) {
    if (linkConfirmationOpen_) {
        notify(AppNotification::Kind::actionFailed,
               say("A marlox-offload:// link is already waiting for your answer, so a second one was not shown. Answer "
                   "the first, then send the second again."));
        return;
    }
    linkConfirmationOpen_ = true;
    services_.desktop->activate();
    Desktop::LinkQuestion question;
    const std::string caution =
        say("A web page can open such a link too. Allow it only if you sent it yourself, for example with “Vudoduz "
            "with Marlox” in Files.");
    switch (request.kind) {
        case LinkRequest::Kind::reset:
            if (request.target == APICommand::ResetTarget::all) {
                question = {say("Clear sources and destinations from a link?"),
                            say("A marlox-offload:// link asks to remove every source, including folders you picked, "
                                "and every destination with its subfolders and cascades. A web page can open such a "
                                "link too. Clear them only if you sent it yourself."),
                            say("Clear All"), say("Keep Them")};
            } else {
                question = {say("Clear sources from a link?"),
                            say("A marlox-offload:// link asks to remove every source, including folders you picked. A "
                                "web page can open such a link too. Clear them only if you sent it yourself."),
                            say("Clear Sources"), say("Keep Sources")};
            }
            break;
        case LinkRequest::Kind::addSources:
            question = {say("Add folders from a link as sources?"),
                        say("A marlox-offload:// link asks to add these as sources:\n%@\n\n%@",
                            {isolatedLines(request.paths), caution}),
                        say("Add as Sources"), say("Don’t Add")};
            break;
        case LinkRequest::Kind::setDestination:
            question = {say("Use a folder from a link as a destination?"),
                        say("A marlox-offload:// link asks to copy offloads into:\n%@\n\n%@",
                            {isolatedLines(request.paths), caution}),
                        say("Use as Destination"), say("Don’t Use")};
            break;
        case LinkRequest::Kind::setPreferences: {
            std::vector<std::string> lines;
            for (const auto& key : {"folderFormat", "renameFormat"})
                if (auto it = request.preferences.find(key); it != request.preferences.end())
                    if (const auto* text = std::get_if<std::string>(&it->second)) lines.push_back(std::string(key) + ": " + *text);
            question = {say("Change naming formats from a link?"),
                        say("A marlox-offload:// link asks to change how offloaded folders and files are named:\n%@\n\n%@",
                            {isolatedLines(lines), caution}),
                        say("Change Naming"), say("Keep Naming")};
            break;
        }
    }
    QPointer<AppModel> self(this);
    const std::string label = HTTPAPIMapper::label(command) + " (asked)";
    services_.desktop->askAboutLink(question, [self, request, link, label](bool confirmed) {
        if (!self) return;
        self->linkConfirmationOpen_ = false;
        auto log = [self, link, label](const APIOutcome& outcome) {
            if (self) self->logAPI(link, label, outcome.text());
        };
        if (!confirmed) return log(APIOutcome::refused(englishWording("the person at the Mac declined it")));
        switch (request.kind) {
            case LinkRequest::Kind::reset:
                if (request.target != APICommand::ResetTarget::destinations) self->resetSources();
                if (request.target != APICommand::ResetTarget::sources) self->resetDestinations();
                return log(APIOutcome::ok("ok"));
            case LinkRequest::Kind::addSources:
                return self->dispatch(APICommand::SetSource{request.paths, request.label}, std::nullopt, log);
            case LinkRequest::Kind::setDestination:
                return self->dispatch(APICommand::SetDestination{request.paths.front()}, std::nullopt, log);
            case LinkRequest::Kind::setPreferences:
                return self->dispatch(APICommand::SetPreferences{request.preferences, {}}, std::nullopt, log);
        }
    });
}

// --- Workspaces -----------------------------------------------------------------------------------

void AppModel::applyWorkspace(const std::string& name, const std::string& actionsJSON) {
    QPointer<AppModel> self(this);
    handleLink(URLSchemeGate::workspaceLink(actionsJSON), true, [self, name](const APIOutcome& outcome) {
        if (!self) return;
        if (outcome.isOK()) self->notify(AppNotification::Kind::info, say("Applied workspace “%@”.", {isolated(name)}));
        else
            self->notify(AppNotification::Kind::actionFailed,
                         say("Workspace “%@” was not fully applied: %@", {isolated(name), outcome.text()}));
    });
}

}  // namespace marlox::zidodev
