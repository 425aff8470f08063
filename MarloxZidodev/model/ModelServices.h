#pragma once
// What the application model needs of subsystems built later, each behind a small interface
// whose inert default does nothing and claims nothing: no update is ever reported, no usage is
// counted, no card is ledgered, no prompt is shown. The subsystem named on each fills it in.
// Every call comes on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/APICommand.h"
#include "model/EventPayload.h"
#include "model/Transfer.h"
#include "model/Volume.h"

namespace marlox::zidodev {

// The desktop session (application entry): bringing the window forward, quitting, opening the
// dashboard, ejecting a drive, notices in the system's notification centre, and the question to
// the person that a tokenless link waits for. Inert: nothing happens; an eject fails; a link
// question is declined, since no person can answer it.
class Desktop {
public:
    // What a held link asks, in the person's words (the dialog's texts).
    struct LinkQuestion {
        std::string message;
        std::string information;
        std::string confirmButton;
        std::string declineButton;
    };

    virtual ~Desktop() = default;
    virtual void activate() {}
    // Ends the process through the application's one quit path.
    virtual void terminate() {}
    // Opens the loopback dashboard in the browser. The address carries the API token: it goes
    // through a private (0600) forwarding page, never onto a command line. False when nothing
    // could open it.
    virtual bool openDashboard(const std::string& url) { (void)url; return false; }
    // Unmounts and ejects the drive; `done` gets none when it was ejected, else the system's
    // reason, on the main thread (the session's disk service may take its time).
    virtual void eject(const std::string& mountPath, std::function<void(std::optional<std::string>)> done) {
        (void)mountPath;
        done(std::string("ejecting is not available here"));
    }
    virtual void postSystemNotification(const std::string& title, const std::string& body) {
        (void)title;
        (void)body;
    }
    // Shows the question; `answer(true)` only for the confirm button. Answered on the main thread.
    virtual void askAboutLink(const LinkQuestion& question, std::function<void(bool)> answer) {
        (void)question;
        answer(false);
    }
    // Keeps the computer awake while work runs (subsystem 9's run hold).
    virtual void holdRun(bool active) { (void)active; }
};

// Updates (subsystems 47 and 48). Inert: no feed is read, and a manual check says so.
class UpdateService {
public:
    struct Availability {
        enum class Kind { upToDate, newer, unreadable };
        Kind kind = Kind::unreadable;
        std::string version;  // the newer release's version
        std::string pageURL;  // its HTTPS page
        std::string message;  // the sentence a manual check shows
    };
    virtual ~UpdateService() = default;
    virtual void check(std::function<void(Availability)> done) {
        done({Availability::Kind::unreadable, {}, {}, "Update checks are not part of this build."});
    }
};

// Usage counters (subsystem 47): events by name with an optional payload name, one timing.
// Inert: nothing is counted.
class UsageCounters {
public:
    virtual ~UsageCounters() = default;
    virtual void record(const std::string& event, const std::string& payload = {}) {
        (void)event;
        (void)payload;
    }
    virtual void timing(const std::string& name, double ms) {
        (void)name;
        (void)ms;
    }
};

struct TelemetryConfiguration;

// Makes the telemetry client (subsystem 47) from this application's configuration; the model
// counts its usage events through the client. Without a factory (the inert default) nothing is
// counted.
using TelemetryClientFactory = std::function<std::shared_ptr<UsageCounters>(const TelemetryConfiguration&)>;

// Work that follows a finished card and the status of the companion (subsystems 21, 23, 24, 28,
// 30, 33, 35). Inert: nothing runs; the status lists stay empty.
class AfterOffload {
public:
    virtual ~AfterOffload() = default;
    // Media check, camera report, post-offload reports and automatic proxies of a finished card.
    virtual void cardFinished(const TransferSource& card, const std::vector<Transfer>& transfers, bool autoProxiesStarted) {
        (void)card;
        (void)transfers;
        (void)autoProxiesStarted;
    }
    // The eject or safe-erase offers of a finished card.
    virtual void queuePrompts(const TransferSource& card, const std::vector<Transfer>& transfers) {
        (void)card;
        (void)transfers;
    }
    virtual void recordInCardLedger(const Volume& volume) { (void)volume; }
    // Removes scratch files an interrupted card check or speed test left on newly mounted volumes.
    virtual void sweepLeftoverScratch(const std::set<std::string>& previous, const std::vector<Volume>& current) {
        (void)previous;
        (void)current;
    }
    // Safe-erase eligibility of mounted cards after the volumes changed.
    virtual void refreshSafeErase() {}
    // The remote dashboard's heartbeat; called whenever the status may have changed.
    virtual void restartStatusHeartbeat() {}
    // A catalog sharing pass after a transfer ended.
    virtual void transferEnded() {}
    // The status document's "cards" and "waiting" lists and the tools now running.
    virtual nlohmann::json statusCards(const std::vector<Transfer>& transfers) {
        (void)transfers;
        return nlohmann::json::array();
    }
    virtual nlohmann::json statusWaiting() { return nlohmann::json::array(); }
    virtual nlohmann::json statusToolResults() { return nlohmann::json::array(); }
    virtual std::vector<std::string> busyTools() { return {}; }
};

}  // namespace marlox::zidodev
