#pragma once
// The verification of one folder against its records, or of a folder or file against the
// fingerprints stored on its files: the pickers, the discovery, the run, the progress pump, stop
// and abandon, and the failure sentences. The whole state the screens see is `phase()`. The
// application model owns one; it outlives the sheet. Main thread only; the engine work runs on
// background threads and comes back as queued calls.
#include <filesystem>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "model/VerifyBoxes.h"
#include "model/VerifyEngine.h"
#include "model/VerifyFolderPhase.h"
#include "verify/DropIntake.h"
#include "verify/VerifyRecord.h"

namespace marlox::zidodev {

class ToolHost;

// The sentence for an error thrown by a discovery or a run (interface language).
std::string verifyFailureText(const std::exception& error);

class VerifyFlow : public QObject {
    Q_OBJECT
public:
    static constexpr int pumpIntervalMs = 100;

    explicit VerifyFlow(ToolHost& host, std::shared_ptr<const VerifyEngine> engine = VerifyEngine::shared(),
                        QObject* parent = nullptr);
    ~VerifyFlow() override;

    const VerifyFolderPhase& phase() const { return phase_; }
    // Every write of the phase goes through here: it keeps the running-tool count in step with
    // the busy phases and tells the screens.
    void setPhase(VerifyFolderPhase phase);
    // The current check's box; null when no check is current.
    const std::shared_ptr<CancelBox>& cancelBox() const { return cancelBox_; }

    void chooseFolderToVerify();
    void chooseFingerprintTarget();
    void startVerify(const std::filesystem::path& folder);
    void startVerifyRecord(const std::filesystem::path& record);
    void startFingerprintCheck(const std::filesystem::path& target);
    void runVerify(const std::string& folder, const VerifyFolder::DiscoveredManifest& manifest);
    void runFingerprintCheck(const std::string& target, const VerifyFolder::DiscoveredFingerprints& survey);
    // Asks the current run to stop at its next file; the phase is left to the run's result.
    void stopVerify();
    // Abandons the current check (asking it to stop) and returns to idle.
    void cancelVerify();

    // The routing of an accepted drop or file-manager open: refused with a note while a check is
    // busy, else started by its kind. Answers the note to show (empty: clear it).
    std::string route(const DropIntake::VerifyTarget& target);

    // One pass of the progress pump (its timer calls this every pumpIntervalMs while a run is
    // current): at most one progress, the newest, reaches the phase.
    void pumpOnce();

signals:
    void phaseChanged();

private:
    enum class Start { folder, record, fingerprints };
    void start(Start kind, const std::filesystem::path& path);
    std::shared_ptr<CancelBox> replaceBox();
    // Runs `work` on a worker thread; back on the main thread, unless a newer check replaced this
    // one (`box`), stops the pump and records a failure against `path`, or hands the result to
    // `done`.
    template <class Result, class Work, class Done>
    void runCheck(const char* threadName, std::shared_ptr<CancelBox> box, std::string path, VerifyRecord::Check check,
                  Work work, Done done);
    // Demo mode runs no real check: the refusal stands as the check's failure. True when refused.
    bool refusedInDemo(const std::string& path);
    void startPump(std::shared_ptr<VerifyProgressBox> progress);
    void stopPump();

    ToolHost& host_;
    std::shared_ptr<const VerifyEngine> engine_;
    VerifyFolderPhase phase_;
    std::shared_ptr<CancelBox> cancelBox_;
    std::shared_ptr<VerifyProgressBox> progressBox_;
    QTimer pump_;
};

}  // namespace marlox::zidodev
