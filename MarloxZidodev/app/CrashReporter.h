#pragma once
// The application side of crash reporting: it owns the telemetry client, applies the user's
// consent to it, flushes it hourly and at termination, and once per launch reads the crash
// reports the fatal-signal handler left, scrubs them and sends them through the client. The
// ledger of reports already handled and the last pass's sentence are kept under the user-defaults
// key "crashReports.v1". Main thread only; the folder scan runs on a worker.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/TelemetryClient.h"
#include "platform/UserDefaults.h"
#include "reports/CrashReports.h"

namespace marlox::zidodev {

class CrashReporter : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view defaultsKey = "crashReports.v1";

    struct Stored {
        CrashReports::Ledger ledger;
        std::optional<std::string> lastResult;
        std::optional<bool> lastResultIsProblem;
        friend bool operator==(const Stored&, const Stored&) = default;
    };
    // None when the value is not an object with a "sent" list under "ledger".
    static std::optional<Stored> decodeStored(const nlohmann::json& value);
    static nlohmann::json encodeStored(const Stored& stored);

    // Where a pass looks and whose names it scrubs.
    struct Places {
        std::filesystem::path folder;
        std::string accountName;
        std::string homeFolder;
        static Places live();
    };

    // `client` is none in a demo run; a demo run never writes the defaults.
    CrashReporter(bool demo, UserDefaults& defaults, std::shared_ptr<TelemetryClient> client,
                  Places places = Places::live(), QObject* parent = nullptr);

    TelemetryClient* telemetry() const { return telemetry_.get(); }
    const std::optional<std::string>& lastResult() const { return lastResult_; }
    bool lastResultIsProblem() const { return lastResultIsProblem_; }
    const Stored& stored() const { return stored_; }
    bool flushTimerRunning() const { return flushTimer_ != nullptr; }

    // Consent on: the client is told and the hourly flush runs; off: the flush stops and the
    // shown result is cleared (the ledger stays).
    void applyConsent(bool on);
    void startFlushTimer();
    // The termination step: the hook, then the client's last flush, waiting at most 1.5 s in all.
    void handleAppWillTerminate();
    // Installed by the cloud companion: run first at termination; what it returns is waited on
    // (at most 1 s after the step began) and must be safe to call from any thread.
    std::function<std::function<bool(std::chrono::steady_clock::time_point deadline)>()> onAppWillTerminate;

    // One pass over the reports folder; `done` runs on the main thread when it has ended.
    void runPass(std::function<void()> done = {});
    // The launch's one pass, after `delay`, when sending is on and the client is enabled.
    void runLaunchPass(std::chrono::milliseconds delay, bool sendingOn, bool demo);

signals:
    void changed();

private:
    struct Pass;
    void save(Stored stored);
    void sendNext(std::shared_ptr<Pass> pass);
    void finishPass(std::shared_ptr<Pass> pass);

    bool persists_;
    UserDefaults& defaults_;
    std::shared_ptr<TelemetryClient> telemetry_;
    Places places_;
    Stored stored_;
    std::optional<std::string> lastResult_;
    bool lastResultIsProblem_ = false;
    std::unique_ptr<QTimer> flushTimer_;
    bool passRunning_ = false;
};

// The login name of the user running this process ("" when unknown).
std::string currentAccountName();

}  // namespace marlox::zidodev
