#pragma once
// The product's identity inside everything it writes, the facts about the running system that
// records note down, and the fixed English environment for tools whose output is parsed; and
// the rule for asking the user to accept the end-user agreement again. Pure or reading system
// facts; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marlox {

namespace EngineInfo {

inline constexpr std::string_view productName = "Marlox Vudoduz";
// A constant of the build, written into records and reports.
inline constexpr std::string_view version = "9.7.1";
// Creator tool of classic MHL documents: product name, a space, version.
inline constexpr std::string_view mhlTool = "Marlox Vudoduz 9.7.1";
inline constexpr std::string_view urlScheme = "marlox-offload";
inline constexpr std::string_view bundleIdentifier = "com.marlox.zidodev";
// The maker's web site, without a trailing slash: the legal pages and the download page.
inline constexpr std::string_view webSite = "https://www.marlox.app";

using Environment = std::map<std::string, std::string>;

// `environment` with LC_ALL, LANG and LC_MESSAGES set to en_US.UTF-8, everything else kept.
Environment machineReadableEnvironment(Environment environment);
// This process's environment.
Environment processEnvironment();
// The value of one variable of this process's environment; none when it is unset or empty.
std::optional<std::string> environmentValue(const char* name);

// "Version 14.5", "Version 14.5.1 (Build 23F79)": patch only when above 0, build only when
// present and not empty.
std::string englishSystemVersion(int major, int minor, int patch, const std::optional<std::string>& build);

// Turns "Version …" into the system's own name followed by the rest. macOS says "macOS 14.5
// (Build 23F79)"; here `systemName` is the os-release NAME, giving for example
// "Debian GNU/Linux 12.0 (Build 6.1.0-18-amd64)" where the build is the kernel release.
// Any other text is returned unchanged.
std::string osVersionString(std::string_view text, std::string_view systemName);

// The system's build: the kernel release from uname ("6.1.0-18-amd64"); none when unreadable.
std::optional<std::string> systemBuild();

// KEY=value lines of an os-release file; values may be quoted, comments and junk are skipped.
std::map<std::string, std::string> parseOsRelease(std::string_view contents);
// /etc/os-release, else /usr/lib/os-release; empty when neither can be read.
std::map<std::string, std::string> readOsRelease();

struct SystemVersion {
    int major = 0, minor = 0, patch = 0;
    friend bool operator==(const SystemVersion&, const SystemVersion&) = default;
};
// The leading numbers of VERSION_ID ("12" is 12.0.0, "3.19.1" is 3.19.1); zeros where absent.
SystemVersion systemVersion(const std::map<std::string, std::string>& osRelease);
// NAME, or "Linux" when the file gives none (the os-release default).
std::string systemName(const std::map<std::string, std::string>& osRelease);
// The running system as records write it, such as "Debian GNU/Linux 12.0 (Build 6.1.0-18-amd64)".
std::string currentSystemVersion();

}  // namespace EngineInfo

namespace AgreementVersion {

// The version of the end-user agreement the application ships.
inline constexpr std::string_view shipped = "3.1";

// The leading number of a version made only of ASCII digit groups joined by "."; none otherwise
// or when it does not fit 64 bits.
std::optional<std::int64_t> firstNumber(std::string_view version);
// True unless both versions are readable and share their leading number.
bool needsAcceptance(const std::optional<std::string>& accepted, std::string_view bundled);

}  // namespace AgreementVersion

}  // namespace marlox
