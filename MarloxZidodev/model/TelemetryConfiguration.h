#pragma once
// This application's configuration of the telemetry client, which the crash reporter builds the
// client from once. The ingest key and the service address are settings of the build
// (MARLOX_TELEMETRY_INGEST_KEY, MARLOX_SERVICE_BASE_URL); nothing at run time (environment,
// settings, files) overrides any value. Any thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QLocale>

#include "text/Clock.h"

namespace marlox::zidodev {

enum class TelemetryOSName { macos, ios, ipados, linuxDesktop };

struct RegionSignal {
    std::optional<std::string> localeRegion;      // "GB"; none when the locale names no region
    std::optional<std::string> storefrontRegion;  // never known on this platform
    friend bool operator==(const RegionSignal&, const RegionSignal&) = default;
};

struct TelemetryConfiguration {
    std::string appVersion;
    TelemetryOSName osName = TelemetryOSName::linuxDesktop;
    std::string osVersion;
    std::string deviceModel;
    // Asked whenever the client needs the region, from any thread: a change of the system's
    // region shows without a relaunch.
    std::function<RegionSignal()> regionProvider;
    // Sent as the ingest-key header; none when the build has no well-formed key.
    std::optional<std::string> ingestKey;
    // The maker's service; none when the build names no HTTPS address (the client then sends nothing).
    std::optional<std::string> baseURL;
    std::optional<std::filesystem::path> storageDirectory;  // none: the client's own folder
    std::function<Moment()> now;
    bool installsCrashHandlers = false;
    bool capturesCrashesWithoutConsent = false;
    bool heldUntilAnswered = false;
};

// Built afresh at each call; only the parsed service address is kept for the process.
TelemetryConfiguration makeTelemetryConfiguration();

namespace TelemetrySystem {
// "Debian GNU/Linux 12.0 (Build 6.1.0-18-amd64)".
std::string osVersion();
// The firmware's product name ("ThinkPad X1 Carbon Gen 11"), else the machine architecture.
std::string deviceModel();
}  // namespace TelemetrySystem

// The region code of a locale ("GB" for en_GB); none for a locale without a region (C, "en").
std::optional<std::string> localeRegion(const QLocale& locale);
// The key when it is 32 ASCII letters and digits; none otherwise (an unset build setting too).
std::optional<std::string> wellFormedIngestKey(std::string_view key);
// The address when it parses as an absolute https:// URL with a host; none otherwise.
std::optional<std::string> httpsServiceAddress(std::string_view address);

}  // namespace marlox::zidodev
