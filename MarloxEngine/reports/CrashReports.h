#pragma once
// This application's crash reports: reading one report (a JSON header line, a line feed, a JSON
// body, as the application's own fatal-signal handler writes them), the scrubbed message and stack
// that may leave the machine, the capped ledger of reports already handled, the scan of the
// reports folder and the sentence that sums up a pass. Everything is pure and any thread may call
// it, except `scan`, which reads files and belongs off the main thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox::CrashReports {

struct Frame {
    std::int64_t imageIndex = 0;  // into Report::images; may be out of range
    std::uint64_t imageOffset = 0;
    std::optional<std::string> symbol;
    std::optional<std::uint64_t> symbolLocation;
    friend bool operator==(const Frame&, const Frame&) = default;
};

struct Thread {
    std::uint64_t id = 0;
    bool triggered = false;
    std::vector<Frame> frames;  // innermost first
    friend bool operator==(const Thread&, const Thread&) = default;
};

struct Image {
    std::string name, path, uuid;
    std::uint64_t base = 0, size = 0;
    std::optional<std::string> arch, bundleID, bundleVersion;
    friend bool operator==(const Image&, const Image&) = default;
};

struct Report {
    std::string bundleID;
    std::string processName;
    std::optional<std::string> appVersion, appBuild;
    double capturedAt = 0;  // seconds since 1970 UTC; 0 when the report's times do not read
    std::optional<std::string> osName, osBuild, deviceModel, cpuArch;
    std::optional<std::string> exceptionType, exceptionSignal, exceptionCodes;
    std::optional<std::string> terminationNamespace;
    std::optional<std::int64_t> terminationCode;
    std::optional<std::string> terminationIndicator;
    std::optional<std::int64_t> faultingThread;
    std::vector<Thread> threads;
    std::vector<Image> images;
    friend bool operator==(const Report&, const Report&) = default;
};

struct Usable {
    Report report;
    friend bool operator==(const Usable&, const Usable&) = default;
};
struct NotOurs {
    std::string reason;
    friend bool operator==(const NotOurs&, const NotOurs&) = default;
};
struct Unusable {
    std::string reason;
    friend bool operator==(const Unusable&, const Unusable&) = default;
};
using Outcome = std::variant<Usable, NotOurs, Unusable>;

// Whether the text is a report of this application and, when it is, what it says.
Outcome parse(std::string_view text, std::string_view ourBundleID, std::string_view ourProcessName);
// "2026-08-04 21:14:02.1180 -0400" (zone "Z", "+hhmm"/"-hhmm" or none for UTC) as seconds since 1970.
std::optional<double> ipsTime(const std::optional<std::string>& text);
// "2026-08-05T01:14:02.118Z".
std::string rfc3339UTC(double seconds);

// A built-in report of this application (with private paths in keys that are never read), and
// one of another program.
extern const std::string_view fixtureHeader;
extern const std::string_view fixtureBody;
std::string fixtureIPS();
std::string fixtureOtherAppIPS();

inline constexpr std::string_view redacted = "[redacted]";

// Removes the user's and the cards' names from a text: everything after the home folder, /home/,
// /run/media/, /media/ or /mnt/ up to the end of the path becomes "[redacted]" (the place's prefix
// stays, so "/media/alice/A001/C0001.MP4" reads "/media/[redacted]"). `homeFolder` is the user's
// own, which may lie elsewhere (/root, /srv/users/alice). Scrubbing its own result changes nothing.
std::string scrub(std::string_view text, std::string_view accountName, std::string_view homeFolder);

struct DiagnosticText {
    std::string message, stack;
    friend bool operator==(const DiagnosticText&, const DiagnosticText&) = default;
};
// The one-line message and the stack that may be sent: exception, signal, version, the frames of
// the crashed thread, the images they name and the system. An image that lies in a private place
// (under the home folder, a removable drive or /mnt) is named "[redacted]".
DiagnosticText diagnosticText(const Report& report, std::string_view accountName, std::string_view homeFolder);

// "<file name>|<modification time rounded to whole seconds>".
std::string ledgerKey(std::string_view fileName, double mtime);

// The keys of reports already handled, oldest first; JSON {"sent": [...]}.
struct Ledger {
    static constexpr std::size_t cap = 60;
    std::vector<std::string> sent;
    bool contains(std::string_view key) const;
    // Adds a new key at the end and keeps the newest 60.
    void mark(const std::string& key);
    friend bool operator==(const Ledger&, const Ledger&) = default;
};

struct ScannedReport {
    std::string name, key;
    // None: the file could not be read as UTF-8 text.
    std::optional<Outcome> parsed;
};
struct Scan {
    std::optional<std::string> listingFailure;
    std::vector<ScannedReport> reports;  // newest first
};

// The folder's ".ips" files not in the ledger, newest first, read and parsed; at most `maxLooked`
// of them (other programs' reports and ledgered ones never use up the limit). Blocking.
Scan scan(const std::filesystem::path& directory, const Ledger& ledger, std::string_view ourBundleID,
          std::string_view ourProcessName, int maxLooked);

std::string listingFailureLine(std::string_view description);
// "Sent 2 crash reports. Could not send 1 crash reports: …." or "Nothing to send."
std::string resultLine(std::int64_t sent, std::int64_t skipped, std::int64_t failed,
                       const std::optional<std::string>& failure, const std::vector<std::string>& unreadable);

}  // namespace marlox::CrashReports
