#include "app/CrashReporter.h"

#include <pwd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/CrashHandler.h"
#include "model/MainThread.h"
#include "platform/AppPaths.h"
#include "platform/EngineInfo.h"

namespace marlox::zidodev {

std::string currentAccountName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

CrashReporter::Places CrashReporter::Places::live() {
    return {CrashHandler::reportsFolder(), currentAccountName(), AppPaths::homeFolder().string()};
}

std::optional<CrashReporter::Stored> CrashReporter::decodeStored(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto ledger = value.find("ledger");
    if (ledger == value.end() || !ledger->is_object()) return std::nullopt;
    const auto sent = ledger->find("sent");
    if (sent == ledger->end() || !sent->is_array()) return std::nullopt;
    Stored stored;
    for (const auto& key : *sent) {
        if (!key.is_string()) return std::nullopt;
        stored.ledger.sent.push_back(key.get<std::string>());
    }
    if (const auto text = value.find("lastResult"); text != value.end() && text->is_string())
        stored.lastResult = text->get<std::string>();
    if (const auto flag = value.find("lastResultIsProblem"); flag != value.end() && flag->is_boolean())
        stored.lastResultIsProblem = flag->get<bool>();
    return stored;
}

nlohmann::json CrashReporter::encodeStored(const Stored& stored) {
    nlohmann::json value = {{"ledger", {{"sent", stored.ledger.sent}}}};
    if (stored.lastResult) value["lastResult"] = *stored.lastResult;
    if (stored.lastResultIsProblem) value["lastResultIsProblem"] = *stored.lastResultIsProblem;
    return value;
}

CrashReporter::CrashReporter(bool demo, UserDefaults& defaults, std::shared_ptr<TelemetryClient> client, Places places,
                             QObject* parent)
    : QObject(parent), persists_(!demo), defaults_(defaults), telemetry_(demo ? nullptr : std::move(client)),
      places_(std::move(places)) {
    if (const auto value = defaults_.value(std::string(defaultsKey)))
        if (auto decoded = decodeStored(*value)) stored_ = std::move(*decoded);
    lastResult_ = stored_.lastResult;
    // A record written before the flag existed: the sentence says whether it was a problem.
    lastResultIsProblem_ = stored_.lastResultIsProblem.value_or(
        stored_.lastResult && (stored_.lastResult->find("Could not") != std::string::npos ||
                               stored_.lastResult->find("Skipped") != std::string::npos));
}

void CrashReporter::save(Stored stored) {
    stored_ = std::move(stored);
    // A failed write keeps the state in memory; the next change writes it again.
    if (persists_) defaults_.set(std::string(defaultsKey), encodeStored(stored_));
}

void CrashReporter::applyConsent(bool on) {
    if (telemetry_) telemetry_->setEnabled(on);
    if (!on) {
        flushTimer_.reset();
        save({stored_.ledger, std::nullopt, std::nullopt});
        lastResult_.reset();
        lastResultIsProblem_ = false;
        emit changed();
        return;
    }
    startFlushTimer();
}

void CrashReporter::startFlushTimer() {
    if (!telemetry_ || flushTimer_) return;
    flushTimer_ = std::make_unique<QTimer>();
    flushTimer_->setInterval(std::chrono::hours(1));
    connect(flushTimer_.get(), &QTimer::timeout, this, [this] {
        if (telemetry_) telemetry_->flushPeriodic();
    });
    flushTimer_->start();
}

void CrashReporter::handleAppWillTerminate() {
    const auto start = std::chrono::steady_clock::now();
    auto hookWait = onAppWillTerminate ? onAppWillTerminate() : nullptr;
    if (telemetry_) {
        flushTimer_.reset();
        struct Signal {
            std::mutex lock;
            std::condition_variable done;
            bool finished = false;
        };
        auto signal = std::make_shared<Signal>();
        telemetry_->appWillTerminate([signal] {
            std::lock_guard guard(signal->lock);
            signal->finished = true;
            signal->done.notify_all();
        });
        std::unique_lock guard(signal->lock);
        signal->done.wait_until(guard, start + std::chrono::milliseconds(1500), [&] { return signal->finished; });
    }
    if (hookWait) hookWait(start + std::chrono::seconds(1));
}

void CrashReporter::runLaunchPass(std::chrono::milliseconds delay, bool sendingOn, bool demo) {
    QTimer::singleShot(delay, this, [this, sendingOn, demo] {
        if (!sendingOn || demo || !telemetry_ || !telemetry_->isEnabled()) return;
        runPass();
    });
}

struct CrashReporter::Pass {
    std::vector<CrashReports::ScannedReport> reports;
    std::size_t next = 0;
    std::int64_t sent = 0, skipped = 0, failed = 0;
    std::optional<std::string> failure;
    std::vector<std::string> unreadable;
    std::function<void()> done;
};

void CrashReporter::runPass(std::function<void()> done) {
    if (!telemetry_ || passRunning_) {
        if (done) done();
        return;
    }
    passRunning_ = true;
    const auto folder = places_.folder;
    const auto ledger = stored_.ledger;
    MainThread::runOffMain<CrashReports::Scan>(
        this,
        [folder, ledger] {
            return CrashReports::scan(folder, ledger, EngineInfo::bundleIdentifier, EngineInfo::productName, 5);
        },
        [this, done = std::move(done)](CrashReports::Scan scan) {
            if (scan.listingFailure) {
                save({stored_.ledger, scan.listingFailure, true});
                lastResult_ = scan.listingFailure;
                lastResultIsProblem_ = true;
                passRunning_ = false;
                emit changed();
                if (done) done();
                return;
            }
            auto pass = std::make_shared<Pass>();
            pass->reports = std::move(scan.reports);
            pass->done = done;
            sendNext(pass);
        });
}

void CrashReporter::sendNext(std::shared_ptr<Pass> pass) {
    while (pass->next < pass->reports.size()) {
        const auto& report = pass->reports[pass->next++];
        if (!report.parsed) {
            // Looked at again next launch: the ledger is not touched.
            pass->unreadable.push_back(report.name);
            continue;
        }
        if (std::holds_alternative<CrashReports::NotOurs>(*report.parsed)) continue;
        if (const auto* unusable = std::get_if<CrashReports::Unusable>(&*report.parsed)) {
            if (!pass->failure) pass->failure = unusable->reason;
            auto next = stored_;
            next.ledger.mark(report.key);
            save(std::move(next));
            ++pass->skipped;
            continue;
        }
        const auto& usable = std::get<CrashReports::Usable>(*report.parsed);
        const auto text = CrashReports::diagnosticText(usable.report, places_.accountName, places_.homeFolder);
        // One report at a time: the next goes once this one's answer is back on the main thread.
        const QPointer<CrashReporter> self(this);
        telemetry_->report(text.message, text.stack, [self, pass, key = report.key](bool arrived) {
            MainThread::post(QCoreApplication::instance(), [self, pass, key, arrived] {
                if (!self) return;
                if (arrived) {
                    auto next = self->stored_;
                    next.ledger.mark(key);
                    self->save(std::move(next));
                    ++pass->sent;
                } else {
                    ++pass->failed;
                    if (!pass->failure) pass->failure = "it did not reach Marlox";
                }
                self->sendNext(pass);
            });
        });
        return;
    }
    finishPass(pass);
}

void CrashReporter::finishPass(std::shared_ptr<Pass> pass) {
    const auto line = CrashReports::resultLine(pass->sent, pass->skipped, pass->failed,
                                               pass->failed > 0 ? pass->failure : std::nullopt, pass->unreadable);
    const bool problem = pass->failed > 0 || pass->skipped > 0 || !pass->unreadable.empty();
    save({stored_.ledger, line, problem});
    lastResult_ = line;
    lastResultIsProblem_ = problem;
    passRunning_ = false;
    emit changed();
    if (pass->done) pass->done();
}

}  // namespace marlox::zidodev
