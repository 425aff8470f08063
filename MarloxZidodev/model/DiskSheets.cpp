#include "model/DiskSheets.h"

#include <QProcess>
#include <QStandardPaths>

#include "base/AsciiText.h"
#include "model/AppModel.h"
#include "model/ModelText.h"
#include "model/OffMainThread.h"
#include "text/UnicodeText.h"
#include "volumes/MountFacts.h"

namespace marlox::zidodev {

namespace {

// The labelling tool of a file-system type, and whether it takes the device before the name.
std::optional<std::string> labelTool(const std::string& fsType) {
    if (fsType == "exfat" || fsType == "fuse.exfat") return "exfatlabel";
    if (fsType == "vfat" || fsType == "msdos" || fsType == "fat") return "fatlabel";
    if (fsType == "ext2" || fsType == "ext3" || fsType == "ext4") return "e2label";
    if (fsType == "ntfs" || fsType == "ntfs3" || fsType == "fuseblk") return "ntfslabel";
    return std::nullopt;
}

class LiveRenamer final : public VolumeRenamer {
public:
    std::optional<std::string> rename(const Volume& volume, const std::string& name) override {
        const auto table = MountFacts::mountTable();
        if (!table) return say("the mount table could not be read");
        std::optional<MountEntry> entry;
        for (const auto& e : *table)
            if (e.mountPoint == volume.path) entry = e;  // the last is the one on top
        if (!entry || !entry->source.starts_with("/dev/")) return say("no disk device is mounted at that path");
        const auto tool = labelTool(entry->fsType);
        if (!tool) return say("its file system (%@) has no labelling tool here", {entry->fsType});
        const QString program = QStandardPaths::findExecutable(QString::fromStdString(*tool));
        if (program.isEmpty()) return say("diskutil could not be found on this Mac.");
        QProcess process;
        process.setProgram(program);
        process.setArguments({QString::fromStdString(entry->source), QString::fromStdString(name)});
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(10'000)) return say("diskutil could not be started: ") + process.errorString().toStdString();
        if (!process.waitForFinished(30'000)) {
            process.kill();
            process.waitForFinished(2'000);
            return say("the disk tool did not finish in time");
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return std::nullopt;
        const auto error = UnicodeText::trimmingWhitespace(process.readAllStandardError().toStdString());
        if (!error.empty()) return say("diskutil refused the rename: ") + error;
        return say("diskutil refused the rename (exit status %lld).", {static_cast<std::int64_t>(process.exitCode())});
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
