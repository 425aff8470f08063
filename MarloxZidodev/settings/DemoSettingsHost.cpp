#include "settings/DemoSettingsHost.h"

#include <algorithm>
#include <set>

#include "model/Prefs.h"
#include "naming/Tokens.h"
#include "settings/SettingsText.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev {

namespace {

}  // namespace

DemoSettingsHost::DemoSettingsHost(Prefs& prefs, bool demo, QObject* parent)
    : SettingsHost(parent), prefs_(prefs), demo_(demo) {}

std::vector<Volume> DemoSettingsHost::sampleVolumes() {
    constexpr std::int64_t GB = 1'000'000'000;
    return {
        Volume{"A001_C007", "/media/dit/A001_C007", 256 * GB, 31 * GB, 225 * GB, VolumeKind::sdcard, true, true},
        Volume{"SONY A7S III", "/media/dit/SONY A7S III", 128 * GB, 64 * GB, 64 * GB, VolumeKind::sdcard, true, true},
        Volume{"RAID Shuttle", "/media/dit/RAID Shuttle", 16'000 * GB, 9'200 * GB, 6'800 * GB, VolumeKind::external,
               true, true},
        Volume{"Samsung T7", "/media/dit/Samsung T7", 2'000 * GB, 1'100 * GB, 900 * GB, VolumeKind::ssd, true, true},
        Volume{"Backup LTO Stage", "/media/dit/Backup LTO Stage", 4'000 * GB, 3'000 * GB, 1'000 * GB,
               VolumeKind::external, true, true},
    };
}

void DemoSettingsHost::useSampleSelection() {
    setVolumes(sampleVolumes());
    setSelection({"/media/dit/A001_C007"}, {"/media/dit/RAID Shuttle"});
}

void DemoSettingsHost::setCounter(std::int64_t value) {
    counter_ = std::max<std::int64_t>(1, value);
    emit counterChanged(counter_);
}

void DemoSettingsHost::setQueueStrategy(QueueStrategy strategy) {
    calls_.push_back("setQueueStrategy " + std::string(strategy.rawValue()));
}

void DemoSettingsHost::setWritesLogJSONToDestination(bool on) {
    calls_.push_back(std::string("setWritesLogJSONToDestination ") + (on ? "true" : "false"));
}

void DemoSettingsHost::closeSettings() { calls_.push_back("closeSettings"); }

void DemoSettingsHost::applyCrashReportConsent(bool on) {
    calls_.push_back(std::string("applyCrashReportConsent ") + (on ? "true" : "false"));
}

void DemoSettingsHost::applyReceiptPlacement() { calls_.push_back("applyReceiptPlacement"); }

void DemoSettingsHost::setHTTPAPIEnabled(bool on) {
    calls_.push_back(std::string("setHTTPAPIEnabled ") + (on ? "true" : "false"));
    prefs_.update([on](OrganizePrefs& p) { p.httpApiEnabled = on; });
}

void DemoSettingsHost::applySecondaryLogRoot() { calls_.push_back("applySecondaryLogRoot"); }
void DemoSettingsHost::restartStatusHeartbeat() { calls_.push_back("restartStatusHeartbeat"); }
void DemoSettingsHost::remoteDashboardChanged() { calls_.push_back("remoteDashboardChanged"); }
void DemoSettingsHost::refreshNearbyStatus() { calls_.push_back("refreshNearbyStatus"); }

void DemoSettingsHost::stopSharingCatalog() {
    calls_.push_back("stopSharingCatalog");
    prefs_.update([](OrganizePrefs& p) { p.shareCatalog = false; });
}

void DemoSettingsHost::notifyActionFailed(const std::string& title, const std::string& body) {
    notices_.push_back({title, body});
}

std::vector<Volume> DemoSettingsHost::selectedSources() const {
    std::vector<Volume> out;
    for (const auto& path : sources_) {
        const auto it = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) { return v.path == path; });
        if (it != volumes_.end()) out.push_back(*it);
    }
    return out;
}

std::vector<std::string> DemoSettingsHost::destinationRoots() const {
    std::vector<std::string> out;
    for (const auto& path : destinations_) {
        // Buckets resolve to a volume of their own; folders on a listed volume resolve to it.
        const bool resolves = path.find("://") != std::string::npos ||
                              std::any_of(volumes_.begin(), volumes_.end(), [&](const Volume& v) {
                                  return path == v.path || path.starts_with(v.path + "/");
                              });
        if (resolves) out.push_back(path);
    }
    return out;
}

std::optional<std::string> DemoSettingsHost::label(const std::string& sourcePath) const {
    const auto it = labels_.find(sourcePath);
    if (it != labels_.end() && !it->second.empty()) return it->second;
    return std::nullopt;
}

std::optional<Preset> DemoSettingsHost::presetInEffect(const std::string&) const { return std::nullopt; }

std::map<std::string, std::string> DemoSettingsHost::productionValues() const {
    std::map<std::string, std::string> out;
    for (std::string_view field : Tokens::productionFields) {
        const auto& production = prefs_.data().cameraProduction;
        const auto it = production.find(std::string(field));
        if (it == production.end()) continue;
        const QString value = QString::fromStdString(it->second).trimmed();
        if (!value.isEmpty()) out[std::string(field)] = value.toStdString();
    }
    return out;
}

std::map<std::string, std::string> DemoSettingsHost::exampleElementValues() const {
    return exampleValues(prefs_.data().elements, typedValues_);
}

std::vector<std::string> DemoSettingsHost::mountedDiskNames() const {
    const auto& hidden = prefs_.data().hiddenDisks;
    std::set<std::string> assigned(sources_.begin(), sources_.end());
    assigned.insert(destinations_.begin(), destinations_.end());
    std::vector<std::string> out;
    for (const auto& volume : volumes_) {
        if (std::find(hidden.begin(), hidden.end(), volume.name) != hidden.end()) continue;
        if (assigned.count(volume.path)) continue;
        if (std::find(out.begin(), out.end(), volume.name) == out.end()) out.push_back(volume.name);
    }
    return out;
}

void DemoSettingsHost::hideDisk(const std::string& name) {
    const std::string trimmed = UnicodeText::trimHorizontal(name);
    const auto& hidden = prefs_.data().hiddenDisks;
    if (trimmed.empty() || std::find(hidden.begin(), hidden.end(), trimmed) != hidden.end()) return;
    prefs_.update([&](OrganizePrefs& p) { p.hiddenDisks.push_back(trimmed); });
}

void DemoSettingsHost::unhideDisk(const std::string& name) {
    prefs_.update([&](OrganizePrefs& p) { std::erase(p.hiddenDisks, name); });
}

void DemoSettingsHost::importPreset() { calls_.push_back("importPreset"); }

void DemoSettingsHost::exportPreset(const Preset& preset) { calls_.push_back("exportPreset " + preset.name); }

void DemoSettingsHost::setVolumes(std::vector<Volume> volumes) {
    volumes_ = std::move(volumes);
    emit changed();
}

void DemoSettingsHost::setSelection(std::vector<std::string> sources, std::vector<std::string> destinations) {
    sources_ = std::move(sources);
    destinations_ = std::move(destinations);
    emit changed();
}

void DemoSettingsHost::setSignedIn(bool signedIn) {
    signedIn_ = signedIn;
    emit changed();
}

void DemoSettingsHost::setMode(CopyMode mode) {
    mode_ = mode;
    emit changed();
}

void DemoSettingsHost::setLabel(const std::string& sourcePath, const std::string& label) {
    labels_[sourcePath] = label;
    emit changed();
}

void DemoSettingsHost::setTypedElementValues(std::map<std::string, std::string> values) {
    typedValues_ = std::move(values);
    emit changed();
}

}  // namespace marlox::zidodev
