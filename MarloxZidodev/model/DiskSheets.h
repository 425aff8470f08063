#pragma once
// The sheets the disk menu and the drop zones open by setting a field: the ingest browser of a
// volume, the rename sheet, the disk-health sheet and the Add S3 Destination sheet. The main
// window presents a sheet while its field is set; a sheet closes by clearing it. The health
// probe and the rename run on workers; a probe result reaches only the sheet it was started for,
// and never reopens a closed one. Every change is told to the model, whose tools do not open over
// these sheets.
//
// Thread rule: main thread only.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Volume.h"
#include "text/Clock.h"
#include "volumes/DiskHealth.h"

namespace marlox::zidodev {

class AppModel;

// Renames a mounted volume. Blocking; called on a worker. The application hands in one that goes
// through the desktop's disk service first.
class VolumeRenamer {
public:
    virtual ~VolumeRenamer() = default;
    // None when renamed, else the sentence that says why not.
    virtual std::optional<std::string> rename(const Volume& volume, const std::string& name) = 0;
    // The file system's labelling tool.
    static std::shared_ptr<VolumeRenamer> live();
};

// Reads a disk's health. Blocking; called on a worker.
using HealthProbe = std::function<DiskHealthInfo(const Volume&)>;

class DiskSheets : public QObject {
    Q_OBJECT
public:
    // What this program recorded of a card: the ledger's sentences and its Card Check samples,
    // in stored order (the latest last).
    struct CardHistory {
        struct Sample {
            Moment date;
            std::string verdict;  // a Card Check verdict's stored name, or any text a record held
            std::int64_t bytesCovered = 0;
            friend bool operator==(const Sample&, const Sample&) = default;
        };
        std::vector<std::string> sentences;
        std::vector<Sample> samples;
        friend bool operator==(const CardHistory&, const CardHistory&) = default;
    };

    struct HealthPresentation {
        std::uint64_t id = 0;
        std::string volumeName;
        std::optional<DiskHealthInfo> info;
        // None while the card has no ledger entry (the card ledger does not feed it yet).
        std::optional<CardHistory> history;
        friend bool operator==(const HealthPresentation&, const HealthPresentation&) = default;
    };

    DiskSheets(AppModel& model, HealthProbe probe = {}, std::shared_ptr<VolumeRenamer> renamer = {},
               QObject* parent = nullptr);

    const std::optional<Volume>& browsing() const { return browsing_; }
    const std::optional<Volume>& renaming() const { return renaming_; }
    const std::optional<HealthPresentation>& health() const { return health_; }
    bool s3Dialog() const { return s3Dialog_; }
    void setBrowsing(std::optional<Volume> volume);
    void setRenaming(std::optional<Volume> volume);
    void closeHealth();
    void setS3Dialog(bool open);

    // Opens the sheet at once with its probing line, then probes on a worker (only a removable
    // drive that is not a network, system or cloud volume is probed).
    void showHealth(const Volume& volume);
    // Closes the sheet at once; renames on a worker when the trimmed name is new and the volume
    // may be renamed; a refusal is posted as a notice. The volumes are listed again afterwards.
    void renameVolume(const Volume& volume, const std::string& name);
    // The volume kinds and flags that can never be renamed here.
    static bool isRenameable(const Volume& volume);

signals:
    void changed();

private:
    void publish();

    AppModel& model_;
    HealthProbe probe_;
    std::shared_ptr<VolumeRenamer> renamer_;
    std::optional<Volume> browsing_, renaming_;
    std::optional<HealthPresentation> health_;
    bool s3Dialog_ = false;
    std::uint64_t nextHealthId_ = 1;
};

}  // namespace marlox::zidodev
