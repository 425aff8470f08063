#pragma once
// The tool model of the Verify · Seal · Compare sheet: which job the sheet shows, the folders
// and settings of the three jobs it runs itself (seal a folder, a batch of folders one after
// another, compare two trees), and the phase of the job now running or last finished. One per
// sheet. A job runs on a background thread; its progress and finished batch rows reach the model
// through lock-guarded boxes and a 100 ms pump. Starting a job cancels the one it replaces. A
// job counts as a running tool from its start until its thread has returned, even after a reset,
// since a seal may still be writing. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QObject>
#include <QTimer>

#include "model/ToolHost.h"
#include "model/VerifyBoxes.h"
#include "model/VerifyEngine.h"

namespace marlox::zidodev {

enum class VerifyPlusJob { verify, seal, batch, compare };
inline constexpr VerifyPlusJob allVerifyPlusJobs[] = {VerifyPlusJob::verify, VerifyPlusJob::seal, VerifyPlusJob::batch,
                                                       VerifyPlusJob::compare};
std::string_view rawValue(VerifyPlusJob job);
// "Verify", "Seal", "Batch", "Compare" in the interface language.
std::string title(VerifyPlusJob job);

struct VerifyPlusPhase {
    struct Running {
        std::string label;
        VerifyFolder::Progress progress;
    };
    struct Sealed {
        VerifyFolder::SealResult result;
    };
    struct Batched {
        VerifyFolder::BatchReport report;
    };
    struct Compared {
        VerifyFolder::CompareResult result;
    };
    struct Failed {
        std::string message;
    };
    struct Idle {};
    using Case = std::variant<Running, Sealed, Batched, Compared, Failed, Idle>;
    Case value = Idle{};

    VerifyPlusPhase() = default;
    template <class T>
    VerifyPlusPhase(T phase) : value(std::move(phase)) {}
    template <class T> const T* as() const { return std::get_if<T>(&value); }
    template <class T> bool is() const { return std::holds_alternative<T>(value); }
};

class VerifyPlusModel : public QObject {
    Q_OBJECT
public:
    static constexpr int pumpIntervalMs = 100;

    explicit VerifyPlusModel(ToolHost& host, std::shared_ptr<const VerifyEngine> engine = VerifyEngine::shared(),
                             QObject* parent = nullptr);
    ~VerifyPlusModel() override;

    // The published fields; every setter tells `changed`.
    VerifyPlusJob job() const { return job_; }
    void setJob(VerifyPlusJob job);
    const VerifyPlusPhase& phase() const { return phase_; }
    void setPhase(VerifyPlusPhase phase);

    const std::optional<std::filesystem::path>& sealFolder() const { return sealFolder_; }
    void setSealFolder(std::optional<std::filesystem::path> folder);
    VerifyFolder::SealFormat sealFormat() const { return sealFormat_; }
    void setSealFormat(VerifyFolder::SealFormat format);
    ChecksumKind sealKind() const { return sealKind_; }
    void setSealKind(ChecksumKind kind);
    bool sealDirectoryHashes() const { return sealDirectoryHashes_; }
    void setSealDirectoryHashes(bool on);
    VerifyFolder::ResealPolicy sealReseal() const { return sealReseal_; }
    void setSealReseal(VerifyFolder::ResealPolicy policy);

    const std::vector<std::filesystem::path>& batchFolders() const { return batchFolders_; }
    void setBatchFolders(std::vector<std::filesystem::path> folders);
    bool batchSeals() const { return batchSeals_; }
    void setBatchSeals(bool seals);
    const std::vector<VerifyFolder::BatchItem>& batchRows() const { return batchRows_; }
    void setBatchRows(std::vector<VerifyFolder::BatchItem> rows);

    const std::optional<std::filesystem::path>& compareReference() const { return compareReference_; }
    void setCompareReference(std::optional<std::filesystem::path> folder);
    const std::optional<std::filesystem::path>& compareCandidate() const { return compareCandidate_; }
    void setCompareCandidate(std::optional<std::filesystem::path> folder);
    bool compareByContent() const { return compareByContent_; }
    void setCompareByContent(bool byContent);
    ChecksumKind compareKind() const { return compareKind_; }
    void setCompareKind(ChecksumKind kind);

    const std::shared_ptr<CancelBox>& cancelBox() const { return cancelBox_; }
    bool isRunning() const { return phase_.is<VerifyPlusPhase::Running>(); }

    void loadSettings(const VerifyToolSettings& settings);
    void chooseSealFolder();
    void addBatchFolders();
    void chooseCompareFolder(bool reference);
    // Adds the folders not yet queued (compared by their normalised paths), in the order given.
    void addToBatch(const std::vector<std::filesystem::path>& picked);
    void startSeal();
    void startBatch();
    void startCompare();
    // Asks the current job to stop at its next file; the job then ends its own way.
    void cancelJob();
    void reset();
    // One pass of the pump (its timer calls this every pumpIntervalMs while a job is current).
    void pumpOnce();

signals:
    void changed();

private:
    using Work = std::function<VerifyPlusPhase(const std::shared_ptr<CancelBox>&,
                                               const std::shared_ptr<VerifyProgressBox>&)>;
    void runJob(std::string label, std::shared_ptr<VerifyBatchRowBox> rows, Work work);
    VerifyFolder::SealOptions sealOptions() const;
    void complete(const std::shared_ptr<CancelBox>& box, VerifyPlusPhase value);

    ToolHost& host_;
    std::shared_ptr<const VerifyEngine> engine_;
    VerifyPlusJob job_ = VerifyPlusJob::verify;
    VerifyPlusPhase phase_;
    std::optional<std::filesystem::path> sealFolder_;
    VerifyFolder::SealFormat sealFormat_ = VerifyFolder::SealFormat::ascmhl;
    ChecksumKind sealKind_ = ChecksumKind::xxh128;
    bool sealDirectoryHashes_ = true;
    VerifyFolder::ResealPolicy sealReseal_ = VerifyFolder::ResealPolicy::refuse;
    std::vector<std::filesystem::path> batchFolders_;
    bool batchSeals_ = false;
    std::vector<VerifyFolder::BatchItem> batchRows_;
    std::optional<std::filesystem::path> compareReference_;
    std::optional<std::filesystem::path> compareCandidate_;
    bool compareByContent_ = true;
    ChecksumKind compareKind_ = ChecksumKind::xxh128;
    std::shared_ptr<CancelBox> cancelBox_;
    std::shared_ptr<VerifyProgressBox> progressBox_;
    std::shared_ptr<VerifyBatchRowBox> rowBox_;
    QTimer pump_;
};

}  // namespace marlox::zidodev
