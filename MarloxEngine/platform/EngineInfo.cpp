#include "platform/EngineInfo.h"

#include <cstdlib>

#include <charconv>
#include <fstream>
#include <iterator>

#include <sys/utsname.h>

#include <unicode/unistr.h>

#include "base/AsciiText.h"

extern char** environ;

namespace marlox {
namespace EngineInfo {
namespace {

bool isKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A value as the shell would read it: one quoted string, with backslash escapes inside double
// quotes; none when the quoting is broken.
std::optional<std::string> unquote(std::string_view raw) {
    raw = AsciiText::trimmingWhitespace(raw);
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return std::string(raw);
    const char quote = raw.front();
    std::string value;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == quote) return i + 1 == raw.size() ? std::optional(value) : std::nullopt;
        if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
            const char next = raw[i + 1];
            if (next == '"' || next == '\\' || next == '$' || next == '`') {
                value += next;
                ++i;
                continue;
            }
        }
        value += c;
    }
    return std::nullopt;
}

std::optional<std::string> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Environment machineReadableEnvironment(Environment environment) {
    for (const char* name : {"LC_ALL", "LANG", "LC_MESSAGES"}) environment[name] = "en_US.UTF-8";
    return environment;
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view s = *entry;
        const auto eq = s.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        environment.emplace(std::string(s.substr(0, eq)), std::string(s.substr(eq + 1)));
    }
    return environment;
}

std::string englishSystemVersion(int major, int minor, int patch, const std::optional<std::string>& build) {
    std::string text = "Version " + std::to_string(major) + "." + std::to_string(minor);
    if (patch > 0) text += "." + std::to_string(patch);
    if (build && !build->empty()) text += " (Build " + *build + ")";
    return text;
}

std::string osVersionString(std::string_view text, std::string_view systemName) {
    constexpr std::string_view kPrefix = "Version ";
    if (!text.starts_with(kPrefix)) return std::string(text);
    return std::string(systemName) + " " + std::string(text.substr(kPrefix.size()));
}

std::optional<std::string> systemBuild() {
    struct utsname names {};
    if (::uname(&names) != 0) return std::nullopt;
    const std::string_view release(names.release, sizeof names.release);
    const auto end = release.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(release.data(), static_cast<int32_t>(end))).toUTF8String(text);
    return text;
}

std::map<std::string, std::string> parseOsRelease(std::string_view contents) {
    std::map<std::string, std::string> fields;
    while (!contents.empty()) {
        const auto newline = contents.find('\n');
        const std::string_view line = AsciiText::trimmingWhitespace(contents.substr(0, newline));
        contents = newline == std::string_view::npos ? std::string_view{} : contents.substr(newline + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || !isKey(line.substr(0, eq))) continue;
        if (auto value = unquote(line.substr(eq + 1))) fields[std::string(line.substr(0, eq))] = std::move(*value);
    }
    return fields;
}

std::map<std::string, std::string> readOsRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
        if (auto contents = readFile(path)) return parseOsRelease(*contents);
    return {};
}

SystemVersion systemVersion(const std::map<std::string, std::string>& osRelease) {
    SystemVersion version;
    const auto it = osRelease.find("VERSION_ID");
    if (it == osRelease.end()) return version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    const char* p = it->second.data();
    const char* const end = p + it->second.size();
    for (int* part : parts) {
        const auto [next, ec] = std::from_chars(p, end, *part);
        if (ec != std::errc()) {
            *part = 0;
            break;
        }
        if (next == end || *next != '.') break;
        p = next + 1;
    }
    return version;
}

std::string systemName(const std::map<std::string, std::string>& osRelease) {
    const auto it = osRelease.find("NAME");
    return it == osRelease.end() || it->second.empty() ? "Linux" : it->second;
}

std::string currentSystemVersion() {
    const auto osRelease = readOsRelease();
    const SystemVersion v = systemVersion(osRelease);
    return osVersionString(englishSystemVersion(v.major, v.minor, v.patch, systemBuild()), systemName(osRelease));
}

}  // namespace EngineInfo

namespace AgreementVersion {

std::optional<std::int64_t> firstNumber(std::string_view version) {
    std::string_view first;
    std::size_t start = 0;
    while (true) {
        const auto dot = version.find('.', start);
        const std::string_view piece = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (piece.empty()) return std::nullopt;
        for (char c : piece)
            if (c < '0' || c > '9') return std::nullopt;
        if (start == 0) first = piece;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), value);
    if (ec != std::errc() || end != first.data() + first.size()) return std::nullopt;
    return value;
}

bool needsAcceptance(const std::optional<std::string>& accepted, std::string_view bundled) {
    if (!accepted) return true;
    const auto acceptedNumber = firstNumber(*accepted);
    const auto bundledNumber = firstNumber(bundled);
    if (!acceptedNumber || !bundledNumber) return true;
    return *acceptedNumber != *bundledNumber;
}

}  // namespace AgreementVersion

}  // namespace marlox
