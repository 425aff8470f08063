// The selection: sources, destinations, folder sources, destination subfolders, cascades,
// labels and presets per source, and the look-ups every other part resolves paths with.
#include <algorithm>

#include "base/AsciiText.h"
#include "model/AppModel.h"
#include "model/MainThread.h"
#include "model/ModelText.h"
#include "naming/Tokens.h"
#include "presets/PresetMatch.h"
#include "queue/MoveEligibility.h"
#include "queue/SourcePick.h"
#include "sources/Cascade.h"
#include "sources/Sentinel.h"
#include "volumes/FolderSourceMount.h"

namespace marlox::zidodev {

namespace {

template <class List, class Value> void eraseAll(List& list, const Value& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <class List, class Value> bool holds(const List& list, const Value& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

Cascade::ParentMap parentMap(const std::map<std::string, std::string>& links) {
    return Cascade::ParentMap(links.begin(), links.end());
}

Volume madeUpVolume(std::string name, std::string path, VolumeKind kind) {
    return Volume{.name = std::move(name), .path = std::move(path), .totalBytes = 0, .freeBytes = 0, .usedBytes = 0,
                  .kind = kind, .isRemovable = false, .isEjectable = false};
}

}  // namespace

// --- Look-ups ------------------------------------------------------------------------------------

std::optional<Volume> AppModel::volume(const std::string& path) const {
    if (isBucket(path)) {
        if (auto config = s3Config(path)) return madeUpVolume(config->name, path, VolumeKind::cloud);
    }
    if (auto it = apiDestinations_.find(path); it != apiDestinations_.end())
        return madeUpVolume(it->second, path, VolumeKind::external);
    return mountedVolume(path);
}

std::optional<Volume> AppModel::mountedVolume(const std::string& path) const {
    for (const auto& v : volumes_)
        if (v.path == path) return v;
    return std::nullopt;
}

std::optional<Volume> AppModel::volumeContaining(const std::string& path) const {
    if (auto v = volume(path)) return v;
    if (!path.starts_with('/')) return std::nullopt;
    const Volume* best = nullptr;
    for (const auto& v : volumes_) {
        const std::string root = v.path.ends_with('/') ? v.path : v.path + "/";
        const bool holdsPath = v.path == path || v.path == "/" || path.starts_with(root);
        if (holdsPath && (!best || v.path.size() > best->path.size())) best = &v;
    }
    if (best) return *best;
    return std::nullopt;
}

std::optional<std::string> AppModel::sourceName(const std::string& path) const {
    for (const auto& p : sourcePaths_)
        if (p == path)
            if (auto v = volume(p)) return v->name;
    for (const auto& f : folderSources_)
        if (f.path == path) return f.name;
    return std::nullopt;
}

std::optional<S3Config> AppModel::s3Config(const std::string& uri) const {
    for (const auto& config : prefs_->data().s3Configs)
        if (config.uri() == uri) return config;
    return std::nullopt;
}

// --- Sources and destinations ----------------------------------------------------------------------

std::optional<EngineText> AppModel::sourceRefusal(const Volume& v) const {
    if (v.kind != VolumeKind::cloud) return std::nullopt;
    return EngineText("%@ is a cloud bucket. It can only be a destination.", {isolated(v.name)});
}

std::optional<EngineText> AppModel::destinationRefusal(const Volume& v) const {
    if (!v.isReadOnly) return std::nullopt;
    return EngineText("%@ is read-only. It can only be a source.", {isolated(v.name)});
}

bool AppModel::addSource(const std::string& path) {
    const auto v = volume(path);
    if (!v) return false;
    if (auto refusal = sourceRefusal(*v)) {
        notify(AppNotification::Kind::assignment, refusal->app());
        return false;
    }
    // A destination that becomes a source takes its subfolder and its cascade links with it, so
    // no later queueing builds a pair whose cascade parent is now a card.
    if (holds(destinationPaths_, path)) {
        eraseAll(destinationPaths_, path);
        destinationFolders_.erase(path);
        forgetCascadeLinks(path);
    }
    std::vector<std::string> covered;
    for (const auto& f : folderSources_)
        if (MoveEligibility::overlaps(f.path, v->path)) covered.push_back(f.path);
    for (const auto& p : covered) removeFolderSource(p);
    if (!covered.empty())
        notify(AppNotification::Kind::assignment,
               say("%@ covers %lld folders you had picked from it, so they were removed. The whole card is being "
                   "offloaded instead.",
                   {isolated(v->name), static_cast<std::int64_t>(covered.size())}));
    if (!holds(sourcePaths_, path)) {
        sourcePaths_.push_back(path);
        if (auto matched = matchedPreset(*v)) {
            sourcePresets_[path] = matched->id;
            autoMatchedSourcePaths_.insert(path);
        }
    }
    touch();
    return true;
}

bool AppModel::addDestination(const std::string& path) {
    const auto v = volume(path);
    if (!v) return false;
    if (auto refusal = destinationRefusal(*v)) {
        notify(AppNotification::Kind::assignment, refusal->app());
        return false;
    }
    eraseAll(sourcePaths_, path);
    if (!holds(destinationPaths_, path)) destinationPaths_.push_back(path);
    if (isBucket(path)) loadS3Secrets({path});
    touch();
    return true;
}

std::optional<AppModel::Role> AppModel::role(const std::string& path) const {
    if (holds(sourcePaths_, path)) return Role::source;
    if (holds(destinationPaths_, path)) return Role::destination;
    return std::nullopt;
}

std::vector<Volume> AppModel::selectedSources() const {
    std::vector<Volume> out;
    for (const auto& p : sourcePaths_)
        if (auto v = volume(p)) out.push_back(*v);
    return out;
}

std::vector<Volume> AppModel::selectedDestinations() const {
    std::vector<Volume> out;
    for (const auto& p : destinationPaths_)
        if (auto v = volume(p)) out.push_back(*v);
    return out;
}

bool AppModel::hasSourcesAndDestinations() const {
    return selectedSources().size() + folderSources_.size() > 0 && !selectedDestinations().empty();
}

std::vector<std::pair<std::string, std::string>> AppModel::transferSources() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& v : selectedSources()) out.emplace_back(v.name, v.path);
    for (const auto& f : folderSources_) out.emplace_back(f.name, f.path);
    return out;
}

std::string AppModel::selectionSignature() const {
    std::vector<std::string> paths;
    for (const auto& [name, path] : transferSources()) paths.push_back(path);
    paths.insert(paths.end(), destinationPaths_.begin(), destinationPaths_.end());
    std::sort(paths.begin(), paths.end());
    std::string out;
    for (const auto& p : paths) out += (out.empty() ? "" : "|") + p;
    return out;
}

std::string AppModel::sourceKey(const std::string& path) const {
    if (auto v = mountedVolume(path)) {
        if (v->volumeUUID && !v->volumeUUID->empty()) return "uuid:" + *v->volumeUUID;
        return "vol:" + v->name + "|" + std::to_string(v->totalBytes) + "|" + v->bsdName.value_or("");
    }
    for (const auto& f : folderSources_)
        if (f.path == path) return "folder:" + f.volumeUUID.value_or(f.volumePath.value_or("")) + "|" + path;
    return "path:" + path;
}

std::string AppModel::previewSourceName() const {
    if (auto sources = selectedSources(); !sources.empty()) return sources.front().name;
    if (!folderSources_.empty()) return folderSources_.front().name;
    return "Source";
}

// --- Folder sources --------------------------------------------------------------------------------

AppModel::FolderIntake AppModel::addFolderSources(const std::vector<FolderSource>& picks) {
    FolderIntake intake;
    std::vector<FolderSource> remaining;
    bool droppedNested = false;
    for (const auto& pick : picks) {
        const bool nested = std::any_of(picks.begin(), picks.end(), [&](const FolderSource& other) {
            return MoveEligibility::contains(other.path, pick.path) && !MoveEligibility::contains(pick.path, other.path);
        });
        if (nested) droppedNested = true;
        else remaining.push_back(pick);
    }
    int replaced = 0;
    std::optional<std::string> broader;
    for (const auto& pick : remaining) {
        std::vector<std::string> folderPaths;
        for (const auto& f : folderSources_) folderPaths.push_back(f.path);
        const auto verdict = SourcePick::verdict(pick.path, sourcePaths_, folderPaths);
        if (std::holds_alternative<SourcePick::Duplicate>(verdict.value)) continue;
        if (auto* covered = std::get_if<SourcePick::CoveredBy>(&verdict.value)) {
            intake.refusals.push_back(EngineText(
                "“%@” is already covered by “%@”, which you have selected, so it was skipped. Zidodeving a card and a "
                "folder on that card in one session copies the same footage twice and stops either of them from "
                "freeing the card.",
                {isolated(lastComponent(pick.path)), isolated(lastComponent(covered->existing))}));
            continue;
        }
        if (auto* containsVolume = std::get_if<SourcePick::ContainsVolume>(&verdict.value)) {
            intake.refusals.push_back(EngineText(
                "“%@” contains “%@”, a disk you already have selected as a source. The folder was skipped rather than "
                "quietly taking that disk out of the list. Remove the disk from SOURCES first if you meant to offload "
                "the folder that holds it.",
                {isolated(lastComponent(pick.path)), isolated(lastComponent(containsVolume->existing))}));
            continue;
        }
        if (auto* supersedes = std::get_if<SourcePick::Supersedes>(&verdict.value)) {
            for (const auto& p : supersedes->folders) removeFolderSource(p);
            replaced += static_cast<int>(supersedes->folders.size());
            broader = pick.path;
        }
        folderSources_.push_back(recordMount(pick));
        intake.added.push_back(pick.path);
    }
    std::vector<std::string> sentences;
    if (!intake.refusals.empty()) sentences.push_back(intake.refusals.front().app());
    if (replaced > 0 && broader)
        sentences.push_back(say("“%@” covers %lld folders you had picked from it, so they were removed. The broader "
                                "folder is being offloaded instead.",
                                {isolated(lastComponent(*broader)), replaced}));
    else if (intake.refusals.empty() && droppedNested)
        sentences.push_back(say("A parent folder was selected, so its subfolders were skipped."));
    if (!sentences.empty()) {
        std::string text;
        for (const auto& s : sentences) text += (text.empty() ? "" : " ") + s;
        notify(AppNotification::Kind::assignment, text);
        intake.notice = text;
    }
    touch();
    return intake;
}

AppModel::FolderSource AppModel::recordMount(FolderSource folder) const {
    if (folder.volumePath) return folder;
    std::vector<std::string> mounts;
    for (const auto& v : volumes_) mounts.push_back(v.path);
    if (auto mount = FolderSourceMount::enclosingMount(folder.path, mounts)) {
        folder.volumePath = *mount;
        const auto v = mountedVolume(*mount);
        folder.volumeUUID = v ? v->volumeUUID : std::nullopt;
    }
    return folder;
}

void AppModel::renameFolderSource(const std::string& path, const std::string& name) {
    const std::string trimmed(AsciiText::trimmingSpacesAndTabs(name));
    if (trimmed.empty()) return;
    for (auto& f : folderSources_) {
        if (f.path == path) {
            f.name = trimmed;
            touch();
            return;
        }
    }
}

void AppModel::unassign(const std::string& path) {
    eraseAll(sourcePaths_, path);
    eraseAll(destinationPaths_, path);
    destinationFolders_.erase(path);
    sourcePresets_.erase(path);
    volumeLabels_.erase(path);
    autoMatchedSourcePaths_.erase(path);
    if (editingLabelPath_ == path) editingLabelPath_.reset();
    forgetCascadeLinks(path);
    touch();
}

void AppModel::removeFolderSource(const std::string& path) {
    std::erase_if(folderSources_, [&](const FolderSource& f) { return f.path == path; });
    volumeLabels_.erase(path);
    if (editingLabelPath_ == path) editingLabelPath_.reset();
    touch();
}

std::optional<Preset> AppModel::folderPreset(const FolderSource& folder) const {
    if (!folder.presetId) return std::nullopt;
    for (const auto& p : prefs_->data().presets)
        if (p.id == *folder.presetId) return p;
    return std::nullopt;
}

void AppModel::setFolderPreset(const std::string& path, const std::optional<std::string>& presetId) {
    for (auto& f : folderSources_) {
        if (f.path == path) {
            f.presetId = presetId;
            touch();
            return;
        }
    }
}

void AppModel::setEditingLabelPath(std::optional<std::string> path) {
    editingLabelPath_ = std::move(path);
    touch();
}

void AppModel::pruneSelection() {
    std::set<std::string> mounted;
    for (const auto& v : volumes_) mounted.insert(v.path);
    std::erase_if(autoStartedCardPaths_, [&](const std::string& p) { return !mounted.count(p); });
    std::erase_if(postZidodevHandled_, [&](const std::string& p) { return !mounted.count(p); });
    std::erase_if(sourcePaths_, [&](const std::string& p) { return !mounted.count(p); });
    std::erase_if(sourcePresets_, [&](const auto& entry) { return !holds(sourcePaths_, entry.first); });
    std::erase_if(autoMatchedSourcePaths_, [&](const std::string& p) { return !holds(sourcePaths_, p); });
    std::erase_if(destinationPaths_, [&](const std::string& p) {
        return !isBucket(p) && !apiDestinations_.count(p) && !mounted.count(p);
    });
    std::vector<FolderSourceMount::Mount> mounts;
    for (const auto& v : volumes_) mounts.push_back({v.path, v.volumeUUID});
    std::erase_if(folderSources_, [&](const FolderSource& f) {
        return !FolderSourceMount::survives(f.path, f.volumePath, f.volumeUUID, mounts);
    });
    std::set<std::string> sources(sourcePaths_.begin(), sourcePaths_.end());
    for (const auto& f : folderSources_) sources.insert(f.path);
    std::erase_if(volumeLabels_, [&](const auto& entry) { return !sources.count(entry.first); });
    if (editingLabelPath_ && !sources.count(*editingLabelPath_)) editingLabelPath_.reset();
    const std::set<std::string> destinations(destinationPaths_.begin(), destinationPaths_.end());
    std::erase_if(cascadeParent_, [&](const auto& entry) {
        return !destinations.count(entry.first) || !destinations.count(entry.second);
    });
    std::erase_if(destinationFolders_, [&](const auto& entry) { return !destinations.count(entry.first); });
    touch();
}

// --- Destination subfolders ----------------------------------------------------------------------

std::optional<std::string> AppModel::destinationFolder(const std::string& destination) const {
    if (auto it = destinationFolders_.find(destination); it != destinationFolders_.end()) return it->second;
    return std::nullopt;
}

std::string AppModel::deliveryRoot(const std::string& destination) const {
    if (isBucket(destination)) return destination;
    return destinationFolder(destination).value_or(destination);
}

void AppModel::setDestinationFolder(const std::string& destination, const std::string& folder,
                                    std::function<void(std::optional<std::string>)> done) {
    auto answer = [done](std::optional<std::string> refusal) {
        if (done) done(std::move(refusal));
    };
    if (isBucket(destination) || !holds(destinationPaths_, destination)) return answer(say("Nothing was set."));
    // The demo's drives are sample data that nothing is written to: a folder below one is kept
    // as named, never looked for on a disk.
    if (demo_) {
        if (!folder.starts_with(destination + "/")) return answer(say("Nothing was set."));
        destinationFolders_[destination] = folder;
        rememberDestinationFolder(folder);
        touch();
        return answer(std::nullopt);
    }
    // Only a folder on the destination's own volume: elsewhere the copy lands on another
    // drive (perhaps the card or another destination) and the copies asked for are not separate.
    const auto target = volume(destination);
    const bool onVolume = target && MoveEligibility::contains(target->path, folder) &&
                          volumeContaining(MoveEligibility::normalizedPath(folder))->path == target->path;
    if (!onVolume) {
        const std::string refusal =
            say("%@ is not on %@. A destination's folder must lie on that destination, or two copies could land on "
                "one drive.",
                {isolated(folder), isolated(target ? target->name : lastComponent(destination))});
        notify(AppNotification::Kind::assignment, refusal);
        return answer(refusal);
    }
    const auto limit = services_.probeTimeLimit;
    MainThread::runOffMain<bool>(
        this,
        [folder, limit] {
            return TimeLimited::call<bool>(limit, [folder] {
                       std::error_code ec;
                       return std::filesystem::is_directory(folder, ec) && Sentinel::isWritable(folder);
                   }).value_or(false);
        },
        [this, destination, folder, answer](bool writable) {
            if (!writable) {
                const std::string refusal = say("%@ can't be written to. Nothing would be delivered there.",
                                                {isolated(lastComponent(folder))});
                notify(AppNotification::Kind::assignment, refusal);
                return answer(refusal);
            }
            if (!holds(destinationPaths_, destination)) return answer(say("Nothing was set."));
            destinationFolders_[destination] = folder;
            rememberDestinationFolder(folder);
            touch();
            answer(std::nullopt);
        });
}

void AppModel::clearDestinationFolder(const std::string& destination) {
    destinationFolders_.erase(destination);
    touch();
}

std::vector<std::string> AppModel::recentDestinationFolders(const std::string& destination) const {
    std::vector<std::string> out;
    const auto target = volume(destination);
    if (!target || isBucket(destination)) return out;
    for (const auto& folder : prefs_->data().recentDestinationFolders) {
        const auto holder = volumeContaining(folder);
        if (holder && holder->path == target->path && MoveEligibility::contains(target->path, folder))
            out.push_back(folder);
    }
    return out;
}

void AppModel::rememberDestinationFolder(const std::string& folder) {
    if (demo_) return;
    prefs_->update([&](OrganizePrefs& p) {
        eraseAll(p.recentDestinationFolders, folder);
        p.recentDestinationFolders.insert(p.recentDestinationFolders.begin(), folder);
        if (p.recentDestinationFolders.size() > 10) p.recentDestinationFolders.resize(10);
    });
}

void AppModel::clearRecentDestinationFolders() {
    prefs_->update([](OrganizePrefs& p) { p.recentDestinationFolders.clear(); });
}

// --- Cascades ------------------------------------------------------------------------------------

bool AppModel::isCascadeEligible(const std::string& path) const {
    return role(path) == Role::destination && !isBucket(path);
}

std::vector<std::string> AppModel::cascadeCandidates(const std::string& secondary) const {
    std::vector<std::string> out;
    const auto parents = parentMap(cascadeParent_);
    for (const auto& p : destinationPaths_) {
        if (p == secondary || holds(sourcePaths_, p) || isBucket(p)) continue;
        if (Cascade::validateEdge(secondary, p, parents, [this](const std::string& x) { return isCascadeEligible(x); }))
            continue;
        out.push_back(p);
    }
    return out;
}

std::vector<std::string> AppModel::cascadeChildren(const std::string& primary) const {
    std::vector<std::string> out;
    for (const auto& p : destinationPaths_)
        if (auto it = cascadeParent_.find(p); it != cascadeParent_.end() && it->second == primary) out.push_back(p);
    return out;
}

std::vector<std::string> AppModel::cascadeRoots() const {
    std::vector<std::string> out;
    for (const auto& p : destinationPaths_)
        if (!cascadeParent_.count(p)) out.push_back(p);
    return out;
}

std::vector<AppModel::CascadeRow> AppModel::cascadeRows() const {
    std::vector<CascadeRow> rows;
    std::function<void(const std::string&, int)> walk = [&](const std::string& path, int depth) {
        rows.push_back({path, depth});
        // A map with a loop (never stored through setCascadeParent) must not walk forever.
        if (depth > Cascade::maxDepth * 4) return;
        for (const auto& child : cascadeChildren(path)) walk(child, depth + 1);
    };
    for (const auto& root : cascadeRoots()) walk(root, 0);
    return rows;
}

std::optional<std::string> AppModel::setCascadeParent(const std::string& secondary, const std::string& primary) {
    if (auto error = Cascade::validateEdge(secondary, primary, parentMap(cascadeParent_),
                                           [this](const std::string& x) { return isCascadeEligible(x); })) {
        notify(AppNotification::Kind::assignment, error->description());
        return error->description();
    }
    cascadeParent_[secondary] = primary;
    touch();
    return std::nullopt;
}

void AppModel::removeCascadeParent(const std::string& secondary) {
    cascadeParent_.erase(secondary);
    touch();
}

void AppModel::forgetCascadeLinks(const std::string& path) {
    cascadeParent_.erase(path);
    std::erase_if(cascadeParent_, [&](const auto& entry) { return entry.second == path; });
    touch();
}

// --- Labels, presets and element values ------------------------------------------------------------

std::string AppModel::label(const std::string& sourcePath) const {
    if (auto it = volumeLabels_.find(sourcePath); it != volumeLabels_.end()) return it->second;
    if (auto picked = pickedPreset(sourcePath); picked && !picked->cardName.empty()) return picked->cardName;
    for (const auto& f : folderSources_) {
        if (f.path != sourcePath) continue;
        if (auto p = folderPreset(f); p && !p->cardName.empty()) return p->cardName;
        break;
    }
    return {};
}

void AppModel::setLabel(const std::string& text, const std::string& sourcePath) {
    const std::string clean = SourceLabel::sanitize(text);
    if (clean.empty()) volumeLabels_.erase(sourcePath);
    else volumeLabels_[sourcePath] = clean;
    touch();
}

std::optional<Preset> AppModel::pickedPreset(const std::string& sourcePath) const {
    const auto it = sourcePresets_.find(sourcePath);
    if (it == sourcePresets_.end()) return std::nullopt;
    for (const auto& p : prefs_->data().presets)
        if (p.id == it->second) return p;
    return std::nullopt;
}

std::optional<Preset> AppModel::preset(const std::string& sourcePath) const {
    if (auto picked = pickedPreset(sourcePath)) return picked;
    for (const auto& f : folderSources_)
        if (f.path == sourcePath) return folderPreset(f);
    return std::nullopt;
}

std::optional<Preset> AppModel::matchedPreset(const Volume& v) const {
    return PresetMatch::first(prefs_->data().presets, v.camera ? std::optional(v.camera->model) : std::nullopt,
                              v.camera ? std::optional(v.camera->brand) : std::nullopt, v.name);
}

void AppModel::setPreset(const std::optional<std::string>& presetId, const std::string& sourcePath) {
    for (const auto& f : folderSources_) {
        if (f.path == sourcePath) return setFolderPreset(sourcePath, presetId);
    }
    if (presetId) sourcePresets_[sourcePath] = *presetId;
    else sourcePresets_.erase(sourcePath);
    autoMatchedSourcePaths_.erase(sourcePath);
    touch();
}

std::vector<TransferElement> AppModel::elementsNeedingValues() const {
    const OrganizePrefs& settings = prefs_->data();
    std::vector<TransferElement> out;
    auto typed = [&](const std::string& name) -> std::optional<std::string> {
        if (auto it = elementValues_.find(name); it != elementValues_.end()) return it->second;
        return std::nullopt;
    };
    auto listed = [&](const std::string& name) {
        return std::any_of(out.begin(), out.end(), [&](const TransferElement& e) { return e.name == name; });
    };
    const auto referenced = Tokens::referencedElements({settings.folderFormat, settings.renameFormat}, prefs_->elementNames());
    for (const auto& e : settings.elements)
        if (holds(referenced, e.name) && e.needsValue(typed(e.name)) && !listed(e.name)) out.push_back(e);
    const auto values = prefs_->elementValues(elementValues_, std::nullopt, manager_->counter());
    for (const auto& [name, path] : transferSources()) {
        const auto p = preset(path);
        if (!p || p->elements.empty()) continue;
        std::vector<std::string> known;
        for (const auto& e : p->elements)
            if (!e.name.empty()) known.push_back(e.name);
        const auto presetReferenced = Tokens::referencedElements(
            {p->folderFormat.empty() ? settings.folderFormat : p->folderFormat, p->renameFormat}, known);
        for (const auto& e : p->elements) {
            if (!holds(presetReferenced, e.name) || listed(e.name)) continue;
            const auto it = values.find(e.name);
            if (e.needsValue(it == values.end() ? std::nullopt : std::optional(it->second))) out.push_back(e);
        }
    }
    return out;
}

std::map<std::string, std::string> AppModel::productionValues() const {
    std::map<std::string, std::string> out;
    for (std::string_view name : {"Production", "Client", "Director", "DP", "Camera", "Location", "Notes"}) {
        if (std::find(Tokens::productionFields.begin(), Tokens::productionFields.end(), name) == Tokens::productionFields.end())
            continue;
        const auto& production = prefs_->data().cameraProduction;
        const auto it = production.find(std::string(name));
        if (it == production.end()) continue;
        const std::string_view value = AsciiText::trimmingWhitespace(it->second);
        if (value.empty()) continue;
        out[std::string(name)] = std::string(value);
    }
    return out;
}

std::map<std::string, std::string> AppModel::elementValuesInEffect() const {
    std::map<std::string, std::string> out;
    for (const auto& e : prefs_->data().elements) {
        if (e.name.empty()) continue;
        const auto typed = elementValues_.find(e.name);
        const std::string lower = AsciiText::lowercased(e.name);
        if (typed != elementValues_.end() && !typed->second.empty()) out[e.name] = typed->second;
        else if (!e.defaultValue.empty()) out[e.name] = e.defaultValue;
        else if (!e.choices.empty() && !e.choices.front().empty()) out[e.name] = e.choices.front();
        else if (lower == "client") out[e.name] = "Ziraro";
        else out[e.name] = e.name;
    }
    return out;
}

void AppModel::setElementValue(const std::string& name, const std::string& value) {
    elementValues_[name] = value;
    touch();
}

}  // namespace marlox::zidodev
