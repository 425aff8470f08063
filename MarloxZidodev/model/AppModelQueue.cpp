// The one road from the selection into the engine's queue, all or nothing: every destination
// must take a copy and every bucket must have its secret, or nothing is queued. The write probes
// and keyring reads run on workers with time limits; the main thread never waits for them.
#include <QPointer>

#include <algorithm>

#include "model/AppModel.h"
#include "model/MainThread.h"
#include "model/ModelText.h"
#include "sources/Cascade.h"
#include "sources/Continuation.h"
#include "sources/Sentinel.h"
#include "text/NameMatch.h"
#include "volumes/CardReader.h"

namespace marlox::zidodev {

// What the workers found before queueing.
struct AppModel::QueueCheck {
    std::string signature;  // of the selection the checks were made for
    std::map<std::string, std::string> folders;  // destination subfolders then
    std::vector<std::string> unwritable;
    std::map<std::string, KeychainOutcome> secrets;  // uri → what the keyring answered
    std::map<std::string, std::optional<std::string>> mediaSerials;  // bsd name → media's own serial
};

namespace {

std::string fanout(std::size_t destinations) {
    if (destinations <= 1) return "one";
    if (destinations == 2) return "two";
    if (destinations == 3) return "three";
    return "fourOrMore";
}

std::string tierPayload(CopyMode mode) {
    return mode == CopyMode::verified ? "fast" : std::string(mode.rawValue());
}

}  // namespace

void AppModel::startTransfers(bool unattended, const std::optional<std::set<std::string>>& only, AddDone done) {
    using Outcome = HTTPAPIMapper::AddOutcome;
    if (!hasSourcesAndDestinations()) return done(Outcome::refused("no source × destination pairs"));
    const auto needing = elementsNeedingValues();
    if (unattended && needing.empty()) return queueTransfers(only, std::move(done));
    setTransferPanelOpen(true);
    if (needing.empty()) return done(Outcome::needsReview("the transfer panel is open for a person to confirm"));
    std::string names;
    for (const auto& e : needing) names += (names.empty() ? "" : ", ") + e.name;
    done(Outcome::needsReview("nothing was queued: " + names +
                              " needs a value — the transfer panel was raised for a person to fill it in"));
}

void AppModel::startTransfersFromPanel(const std::map<std::string, std::string>& values,
                                       const std::map<std::string, std::string>& labels, AddDone done) {
    for (const auto& [name, value] : values) elementValues_[name] = value;
    for (const auto& [path, text] : labels) setLabel(text, path);
    if (!elementsNeedingValues().empty()) return;
    queueTransfers(std::nullopt, [done](const HTTPAPIMapper::AddOutcome& outcome) {
        if (done) done(outcome);
    });
}

void AppModel::queueTransfers(const std::optional<std::set<std::string>>& only, AddDone done) {
    if (!hasSourcesAndDestinations()) return done(HTTPAPIMapper::AddOutcome::refused("no source × destination pairs"));

    // What the workers look at: each destination folder to write, and each bucket secret not in memory.
    struct Probe {
        std::string path;
        std::string folder;
        bool readOnly = false;
    };
    std::vector<Probe> probes;
    if (!demo_) {
        for (const auto& path : destinationPaths_) {
            if (isBucket(path)) continue;
            const auto v = volume(path);
            probes.push_back({path, deliveryRoot(path), v && v->isReadOnly});
        }
    }
    std::vector<std::string> bucketReads;
    if (!demo_)
        for (const auto& path : destinationPaths_)
            if (isBucket(path) && s3Config(path) && !s3Secrets_.count(path)) bucketReads.push_back(path);
    std::vector<std::string> bsdNames;
    for (const auto& [name, path] : transferSources())
        if (auto origin = cardOrigin(path))
            if (auto v = mountedVolume(origin->first); v && v->bsdName) bsdNames.push_back(*v->bsdName);

    auto check = std::make_shared<QueueCheck>();
    check->signature = selectionSignature();
    check->folders = destinationFolders_;
    const auto probeLimit = services_.probeTimeLimit;
    const auto keyringLimit = services_.keyringTimeLimit;
    auto secrets = services_.secrets;
    MainThread::runOffMain<std::shared_ptr<QueueCheck>>(
        this,
        [check, probes, bucketReads, bsdNames, probeLimit, keyringLimit, secrets] {
            for (const auto& probe : probes) {
                const bool writable =
                    !probe.readOnly && TimeLimited::call<bool>(probeLimit, [folder = probe.folder] {
                                           std::error_code ec;
                                           return std::filesystem::is_directory(folder, ec) && Sentinel::isWritable(folder);
                                       }).value_or(false);
                if (!writable) check->unwritable.push_back(probe.path);
            }
            for (const auto& uri : bucketReads) {
                auto outcome = TimeLimited::call<KeychainOutcome>(keyringLimit, [secrets, uri] {
                    return keychainLoad(*secrets, uri, s3KeychainService());
                });
                check->secrets.emplace(uri, outcome.value_or(KeychainOutcome::failed(KeyringStatus::timedOut)));
            }
            for (const auto& bsd : bsdNames)
                check->mediaSerials[bsd] = TimeLimited::call<std::optional<std::string>>(probeLimit, [bsd] {
                                              return Volumes::mediaOwnSerialNumber(bsd);
                                          }).value_or(std::nullopt);
            return check;
        },
        [this, only, done](std::shared_ptr<QueueCheck> result) {
            // The person or a script changed the selection meanwhile: what was checked is not what
            // would be queued.
            if (result->signature != selectionSignature() || result->folders != destinationFolders_)
                return done(HTTPAPIMapper::AddOutcome::refused(
                    "nothing was queued: the selection changed while the destinations were being checked — add the "
                    "transfers again"));
            finishQueueing(only, *result, done);
        });
}

void AppModel::finishQueueing(const std::optional<std::set<std::string>>& only, const QueueCheck& check, AddDone done) {
    using Outcome = HTTPAPIMapper::AddOutcome;
    const OrganizePrefs& settings = prefs_->data();
    const auto copies = static_cast<std::int64_t>(destinationPaths_.size());

    if (!check.unwritable.empty()) {
        bool offline = false, denied = false;
        std::string names, isolatedNames;
        for (const auto& path : check.unwritable) {
            const auto holder = volumeContaining(path);
            (holder && holder->kind == VolumeKind::network ? offline : denied) = true;
            const auto v = volume(path);
            const std::string name = v ? v->name : lastComponent(path);
            names += (names.empty() ? "" : ", ") + name;
            isolatedNames += (isolatedNames.empty() ? "" : ", ") + isolated(name);
        }
        if (offline) services_.usage->record("deadendHit", "offline");
        if (denied) services_.usage->record("deadendHit", "permissionDenied");
        notify(AppNotification::Kind::actionFailed,
               say("Nothing was queued: %@ can't be written to. You asked for %lld copies. Delivering fewer without "
                   "saying so is the one thing this app must never do. Unlock or unassign it, then add the transfers "
                   "again.",
                   {isolatedNames, copies}));
        return done(Outcome::refused("nothing was queued: " + names + " can't be written to — " + std::to_string(copies) +
                                     " copies were asked for, and fewer are never delivered silently"));
    }

    // Every selected bucket: its secret from memory, from the keyring read just made, or (demo) none.
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, TransferManager::S3Endpoint>> endpoints;
    for (const auto& path : destinationPaths_) {
        if (!isBucket(path)) continue;
        const auto config = s3Config(path);
        if (!config) continue;
        if (demo_) {
            endpoints.push_back({path, {*config, std::string()}});
            continue;
        }
        KeychainOutcome outcome = KeychainOutcome::absent();
        if (auto cached = s3Secrets_.find(path); cached != s3Secrets_.end()) outcome = KeychainOutcome::found(cached->second);
        else if (auto read = check.secrets.find(path); read != check.secrets.end()) outcome = read->second;
        if (auto problem = outcome.s3SecretProblem(config->name)) problems.push_back(*problem);
        else endpoints.push_back({path, {*config, std::get<KeychainOutcome::Found>(outcome.value()).secret}});
    }
    if (!problems.empty()) {
        notify(AppNotification::Kind::actionFailed, KeychainOutcome::s3StartRefusal(problems));
        return done(Outcome::refused("nothing was queued: an S3 destination has no usable secret in this Mac's Keychain "
                                     "— the notification box names it"));
    }
    manager_->s3Session = nullptr;
    for (auto& [uri, endpoint] : endpoints) manager_->settings.s3Endpoints[uri] = std::move(endpoint);

    manager_->settings.strategy = settings.queueMode;
    const auto pairs = [&] {
        std::vector<TransferManager::Pair> built;
        // Cascade links only between selected, local destinations: a parent that left the
        // destinations (unassigned, or moved to the sources) is no parent.
        std::map<std::string, std::string> links;
        for (const auto& [secondary, primary] : cascadeParent_) {
            const bool selected = std::find(destinationPaths_.begin(), destinationPaths_.end(), primary) != destinationPaths_.end();
            if (selected && !isBucket(primary) && !isBucket(secondary)) links[secondary] = primary;
        }
        const auto ordered = Cascade::topoOrder(destinationPaths_, Cascade::ParentMap(links.begin(), links.end()));

        struct Entry {
            std::string name, path;
            std::optional<Preset> preset;
            std::optional<CameraInfo> camera;
        };
        std::vector<Entry> entries;
        for (const auto& v : selectedSources()) entries.push_back({v.name, v.path, pickedPreset(v.path), v.camera});
        for (const auto& f : folderSources_) entries.push_back({f.name, f.path, folderPreset(f), std::nullopt});
        if (only) std::erase_if(entries, [&](const Entry& e) { return !only->count(e.path); });
        if (entries.empty()) return built;

        for (const auto& d : ordered) {
            std::string kind = "other";
            if (isBucket(d)) kind = "s3";
            else if (auto holder = volumeContaining(d)) {
                if (holder->kind == VolumeKind::ssd) kind = "localSsd";
                else if (holder->kind == VolumeKind::network) kind = "networkShare";
                else if (holder->kind == VolumeKind::cloud) kind = "s3";
            }
            services_.usage->record("destinationClass", kind);
        }
        for (const auto& entry : entries) {
            const std::string text = label(entry.path);
            TransferSource source(entry.name, entry.path, entry.camera ? std::optional(entry.camera->brand) : std::nullopt,
                                  entry.camera ? std::optional(entry.camera->model) : std::nullopt,
                                  text.empty() ? std::nullopt : std::optional(text));
            for (auto* set : {&notifiedSources_, &ledgeredCards_, &autoProxiedCards_})
                std::erase_if(*set, [&](const std::string& key) { return key.substr(0, key.find('\x1f')) == entry.path; });
            std::optional<CopyMode> overrideMode;
            std::optional<HashAlgorithm> overrideAlgo;
            if (settings.verifyOverride.enabled && NameMatch::matches(entry.name, settings.verifyOverride.patterns)) {
                overrideMode = settings.verifyOverride.mode;
                overrideAlgo = hashAlgorithm(*overrideMode);
            }
            auto origin = cardOrigin(entry.path);
            if (origin) {
                // The media's own serial, read on the worker, completes the card's identity.
                if (auto v = mountedVolume(origin->first); v && v->bsdName) {
                    if (auto serial = check.mediaSerials.find(*v->bsdName); serial != check.mediaSerials.end())
                        origin->second = Continuation::identity(*v, serial->second);
                }
            }
            services_.usage->record("transferStarted");
            services_.usage->record("transferFanout", fanout(ordered.size()));
            services_.usage->record("verificationTier",
                                    tierPayload(overrideMode.value_or(entry.preset ? entry.preset->mode : mode_)));
            if (entry.preset) services_.usage->record("automationUsed", "preset");
            if (!demo_ && !defaults_->value("telemetry.firstTransferRecorded.v1").value_or(false).get<bool>()) {
                defaults_->set("telemetry.firstTransferRecorded.v1", true);
                services_.usage->record("onboardingStepCompleted", "firstAction");
            }
            for (const auto& d : ordered) {
                TransferManager::Pair pair;
                pair.source = source;
                pair.destRoot = deliveryRoot(d);
                const auto v = volume(d);
                pair.destVolumeName = v ? v->name : lastComponent(d);
                if (const auto holder = volumeContaining(d)) {
                    pair.destVolume = DestinationVolume{holder->name, holder->kind};
                    pair.destVolumeUUID = holder->volumeUUID;
                }
                if (auto parent = links.find(d); parent != links.end()) {
                    pair.cascadeParentDestRoot = deliveryRoot(parent->second);
                    const auto pv = volume(parent->second);
                    pair.cascadeViaName = pv ? pv->name : lastComponent(parent->second);
                }
                pair.overrideMode = overrideMode;
                pair.overrideAlgo = overrideAlgo;
                pair.preset = entry.preset;
                if (origin) {
                    pair.cardRoot = origin->first;
                    pair.cardIdentity = origin->second;
                }
                built.push_back(std::move(pair));
            }
        }
        return built;
    }();
    if (pairs.empty())
        return done(Outcome::refused("nothing was queued: none of the cards to start is still assigned as a source"));

    std::set<std::string> before;
    for (const auto& t : manager_->transfers()) before.insert(t.id);
    manager_->add(pairs, transferOptions());
    int added = 0;
    for (const auto& t : manager_->transfers())
        if (!before.count(t.id)) ++added;
    noteContinuations(before);
    if (hasTransfers()) setTransfersExpanded(true);
    setTransferPanelOpen(false);
    services_.afterOffload->restartStatusHeartbeat();
    refreshRunHold();
    touch();
    done(Outcome::queued(added));
}

TransferOptions AppModel::transferOptions() const {
    const OrganizePrefs& s = prefs_->data();
    TransferOptions o;
    o.mode = mode_;
    o.algo = mode_ == CopyMode::pro ? s.proAlgo : HashAlgorithm::xxh64;
    o.folderFormat = s.folderFormat;
    o.renameFormat = s.renameFormat;
    o.ignore = s.ignore;
    o.elements = prefs_->elementValues(elementValues_, std::nullopt, manager_->counter());
    o.freeTextElements = prefs_->freeTextElementNames();
    o.production = productionValues();
    o.effectiveDatePrefs = s.effectiveDate;
    o.doubleReadback = s.doubleReadback;
    o.reuseManifest = s.reuseManifest;
    o.writeFingerprints = s.writeFingerprints;
    o.writeHashFile = s.writeHashFile;
    o.writeClassicMHL = s.writeClassicMHL;
    o.writeASCMHL = s.writeASCMHL;
    o.probeClips = s.clipAwareness;
    o.moveWhenSameVolume = s.moveSameVolume;
    o.crossVolumeMove = s.crossVolumeMove;
    o.alsoLegacyChecksum = s.alsoLegacyChecksum;
    o.legacyAlgo = HashAlgorithm::fromRawValue(s.legacyChecksum.rawValue()).value_or(HashAlgorithm::md5);
    o.legacyChecksum = s.legacyChecksum;
    o.bundleIgnore = s.bundleIgnore;
    o.continueExistingFolder = s.continueExistingFolder;
    return o;
}

HashAlgorithm AppModel::hashAlgorithm(CopyMode m) const {
    return m == CopyMode::pro ? prefs_->data().proAlgo : HashAlgorithm::xxh64;
}

std::optional<std::pair<std::string, SafeErase::CardIdentity>> AppModel::cardOrigin(const std::string& sourcePath) const {
    if (isBucket(sourcePath)) return std::nullopt;
    const Volume* best = nullptr;
    for (const auto& v : volumes_) {
        if (v.kind == VolumeKind::network || v.kind == VolumeKind::system || v.kind == VolumeKind::cloud) continue;
        const std::string root = v.path.ends_with('/') ? v.path : v.path + "/";
        if ((v.path == sourcePath || sourcePath.starts_with(root)) && (!best || v.path.size() > best->path.size())) best = &v;
    }
    if (!best) return std::nullopt;
    // The media's own serial is read off the main thread when transfers are queued.
    return std::pair(best->path, Continuation::identity(*best, std::nullopt));
}

void AppModel::noteContinuations(const std::set<std::string>& before) {
    std::vector<std::string> notices;
    for (const auto& t : manager_->transfers()) {
        if (before.count(t.id)) continue;
        const auto decision = manager_->continuationDecision(t.id);
        if (!decision) continue;
        if (decision->kind() == Continuation::Decision::Kind::continueInto && decision->proof())
            notices.push_back(decision->proof()->sentenceItem().app());
        else if (decision->kind() == Continuation::Decision::Kind::separateFolder && prefs_->data().continueExistingFolder)
            notices.push_back(say("A new folder “%@” was made for %@: %@.",
                                  {isolated(t.destName), isolated(t.source.name), decision->refusal().value_or("")}));
    }
    continuationNotices_ = std::move(notices);
}

// --- S3 secrets ----------------------------------------------------------------------------------

void AppModel::loadS3Secrets(const std::vector<std::string>& uris) {
    if (demo_) return;
    std::vector<std::string> wanted;
    for (const auto& uri : uris)
        if (isBucket(uri) && !s3Secrets_.count(uri)) wanted.push_back(uri);
    if (wanted.empty()) return;
    auto secrets = services_.secrets;
    const auto limit = services_.keyringTimeLimit;
    using Read = std::vector<std::pair<std::string, KeychainOutcome>>;
    MainThread::runOffMain<Read>(
        this,
        [wanted, secrets, limit] {
            Read read;
            for (const auto& uri : wanted)
                read.emplace_back(uri, TimeLimited::call<KeychainOutcome>(limit, [secrets, uri] {
                                           return keychainLoad(*secrets, uri, s3KeychainService());
                                       }).value_or(KeychainOutcome::failed(KeyringStatus::timedOut)));
            return read;
        },
        [this](Read read) {
            // A key stored meanwhile (the sheet, with a newer key) is never overwritten.
            for (const auto& [uri, outcome] : read)
                if (auto* found = std::get_if<KeychainOutcome::Found>(&outcome.value()); found && !found->secret.empty())
                    s3Secrets_.emplace(uri, found->secret);
        });
}

void AppModel::storeS3Secret(const std::string& uri, const std::string& secret) {
    s3Secrets_[uri] = secret;
    if (demo_) return;
    auto secrets = services_.secrets;
    MainThread::runOffMain<bool>(
        this, [secrets, uri, secret] { return keychainSave(*secrets, secret, uri, s3KeychainService()); },
        [this, uri](bool stored) {
            if (!stored) notify(AppNotification::Kind::actionFailed, KeychainOutcome::s3SecretNotStored(uri));
        });
}

void AppModel::removeS3Destination(const std::string& uri) {
    prefs_->update([&](OrganizePrefs& p) { std::erase_if(p.s3Configs, [&](const S3Config& c) { return c.uri() == uri; }); });
    std::erase(destinationPaths_, uri);
    s3Secrets_.erase(uri);
    forgetCascadeLinks(uri);
    if (!demo_) {
        auto secrets = services_.secrets;
        std::thread([secrets, uri] { keychainDelete(*secrets, uri, s3KeychainService()); }).detach();
    }
    touch();
}

}  // namespace marlox::zidodev
