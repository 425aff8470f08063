#include "model/DiskSheets.h"

#include "base/AsciiText.h"
#include "model/AppModel.h"
#include "model/ModelText.h"
#include "model/OffMainThread.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev {

namespace {

class LiveRenamer final : public VolumeRenamer {
public:
    std::optional<std::string> rename(const Volume& volume, const std::string& name) override {
        return AppModel::diskutilRename(volume.path, name);
    }
};

}  // namespace

std::shared_ptr<VolumeRenamer> VolumeRenamer::live() { return std::make_shared<LiveRenamer>(); }

DiskSheets::DiskSheets(AppModel& model, HealthProbe probe, std::shared_ptr<VolumeRenamer> renamer, QObject* parent)
    : QObject(parent), model_(model), probe_(std::move(probe)), renamer_(std::move(renamer)) {
    if (!probe_) probe_ = [](const Volume& v) { return DiskHealth::check(v.path, v.bsdName); };
    if (!renamer_) renamer_ = VolumeRenamer::live();
}

void DiskSheets::publish() {
    auto dialogs = AppModel::Dialogs{};
    dialogs.browsing = browsing_.has_value();
    dialogs.s3Dialog = s3Dialog_;
    dialogs.health = health_.has_value();
    dialogs.renaming = renaming_.has_value();
    model_.setDialogs(dialogs);
    emit changed();
}

void DiskSheets::setBrowsing(std::optional<Volume> volume) {
    browsing_ = std::move(volume);
    publish();
}

void DiskSheets::setRenaming(std::optional<Volume> volume) {
    renaming_ = std::move(volume);
    publish();
}

void DiskSheets::closeHealth() {
    health_.reset();
    publish();
}

void DiskSheets::setS3Dialog(bool open) {
    s3Dialog_ = open;
    publish();
}

void DiskSheets::showHealth(const Volume& volume) {
    const std::uint64_t id = nextHealthId_++;
    health_ = HealthPresentation{id, volume.name, std::nullopt, std::nullopt};
    publish();
    const bool probed = volume.isRemovable && volume.kind != VolumeKind::network && volume.kind != VolumeKind::system &&
                        volume.kind != VolumeKind::cloud && !model_.isDemo();
    if (!probed) {
        health_ = HealthPresentation{nextHealthId_++, volume.name, DiskHealthInfo{}, std::nullopt};
        publish();
        return;
    }
    runOffMainThread<DiskHealthInfo>(
        this, [probe = probe_, volume] { return probe(volume); },
        [this, id, name = volume.name](DiskHealthInfo info) {
            // Only the sheet this probe was started for takes its answer; a closed one stays closed.
            if (!health_ || health_->id != id) return;
            health_ = HealthPresentation{nextHealthId_++, name, std::move(info), std::nullopt};
            publish();
        });
}

bool DiskSheets::isRenameable(const Volume& volume) {
    return volume.kind != VolumeKind::network && volume.kind != VolumeKind::system && volume.kind != VolumeKind::cloud &&
           !volume.isInternal && !volume.isReadOnly;
}

void DiskSheets::renameVolume(const Volume& volume, const std::string& name) {
    const std::string trimmed(AsciiText::trimmingSpacesAndTabs(name));
    renaming_.reset();
    publish();
    if (trimmed.empty() || trimmed == volume.name || !isRenameable(volume) || model_.isDemo()) return;
    runOffMainThread<std::optional<std::string>>(
        this, [renamer = renamer_, volume, trimmed] { return renamer->rename(volume, trimmed); },
        [this, name = volume.name](std::optional<std::string> refusal) {
            if (refusal)
                model_.notify(AppNotification::Kind::actionFailed, say("%@ was not renamed", {isolated(name)}), *refusal);
            model_.refreshVolumes();
        });
}

}  // namespace marlox::zidodev
