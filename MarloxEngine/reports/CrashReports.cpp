#include "reports/CrashReports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/CivilDate.h"
#include "base/FileIO.h"
#include "base/Utf8.h"
#include "text/Bidi.h"

namespace marlox::CrashReports {
namespace {

using nlohmann::json;

// A report larger than this is not one of ours: it is left unread.
constexpr std::uintmax_t maxReportBytes = 16 * 1024 * 1024;
constexpr std::size_t headerProbeBytes = 65536;

std::optional<std::string> text(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> nonEmptyText(const json& object, const char* key) {
    auto value = text(object, key);
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> signedNumber(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_integer()) {
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
        return found->get<std::int64_t>();
    }
    if (found->is_number_float()) {
        const double d = found->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> unsignedNumber(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer()) {
        const auto v = found->get<std::int64_t>();
        if (v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    if (found->is_number_float()) {
        const double d = found->get<double>();
        if (std::isfinite(d) && d >= 0 && d == std::trunc(d) && d < 1.8e19) return static_cast<std::uint64_t>(d);
    }
    return std::nullopt;
}

const json* object(const json& parent, const char* key) {
    const auto found = parent.find(key);
    return found != parent.end() && found->is_object() ? &*found : nullptr;
}

std::optional<json> parsedObject(std::string_view text) {
    json value = json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

template <class Integer>
std::optional<Integer> decimal(std::string_view text) {
    Integer value{};
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// One redaction pass: every occurrence of `marker` becomes `kept` and "[redacted]", and the rest
// of its path (up to a terminator) goes. A path already redacted is not redacted twice.
bool isPathTerminator(char c) {
    switch (c) {
    case '"': case '\'': case '\n': case '\r': case '\t': case ',': case ';': case ')': case ']': case '}':
    case '<': case '>': case '|': case '*': case '?':
        return true;
    default:
        return false;
    }
}

std::string redactPass(std::string_view text, std::string_view marker, std::string_view kept) {
    if (marker.empty() || text.find(marker) == std::string_view::npos) return std::string(text);
    std::string out;
    std::size_t position = 0;
    while (true) {
        const auto found = text.find(marker, position);
        if (found == std::string_view::npos) {
            out.append(text.substr(position));
            return out;
        }
        out.append(text.substr(position, found - position));
        out.append(kept);
        out.append(redacted);
        std::size_t at = found + marker.size();
        if (text.substr(at).starts_with(redacted)) at += redacted.size();
        while (at < text.size() && !isPathTerminator(text[at])) ++at;
        if (at == text.size()) return out;
        position = at;
    }
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::string> scrubbedField(const std::optional<std::string>& value, std::string_view account,
                                         std::string_view home) {
    if (!value || value->empty()) return std::nullopt;
    return scrub(*value, account, home);
}

std::string address(std::uint64_t value) { return fmt::format("0x{:012x}", value); }

std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads the first line of a file (at most 64 KiB) and answers whether it names another program.
bool headerSaysNotOurs(const std::filesystem::path& file, std::string_view bundleID, std::string_view processName) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string collected;
    std::array<char, 4096> buffer{};
    bool answer = false;
    while (collected.size() < headerProbeBytes) {
        const auto n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        collected.append(buffer.data(), static_cast<std::size_t>(n));
        const auto lineFeed = collected.find('\n');
        if (lineFeed != std::string::npos) {
            const std::string_view header(collected.data(), lineFeed);
            if (Utf8::isValid(header))
                answer = std::holds_alternative<NotOurs>(parse(std::string(header) + "\n{}", bundleID, processName));
            break;
        }
    }
    ::close(fd);
    return answer;
}

}  // namespace

Outcome parse(std::string_view whole, std::string_view ourBundleID, std::string_view ourProcessName) {
    const auto lineFeed = whole.find('\n');
    if (lineFeed == std::string_view::npos) return Unusable{"no header line"};
    const auto header = parsedObject(whole.substr(0, lineFeed));
    if (!header) return Unusable{"header is not JSON"};
    const auto bundleID = nonEmptyText(*header, "bundleID");
    auto processName = nonEmptyText(*header, "procName");
    if (!processName) processName = nonEmptyText(*header, "app_name");
    if (!processName) processName = nonEmptyText(*header, "name");
    if (bundleID) {
        if (*bundleID != ourBundleID) return NotOurs{"bundleID " + *bundleID};
    } else {
        if (!processName) return Unusable{"no bundleID and no process name"};
        if (*processName != ourProcessName) return NotOurs{"process " + *processName};
    }
    const auto body = parsedObject(whole.substr(lineFeed + 1));
    if (!body) return Unusable{"body is not JSON"};
    const json* exception = object(*body, "exception");
    const json* termination = object(*body, "termination");
    if (!exception && !termination) return Unusable{"no exception and no termination"};
    const auto threads = body->find("threads");
    if (threads == body->end() || !threads->is_array() || threads->empty() ||
        !std::all_of(threads->begin(), threads->end(), [](const json& t) { return t.is_object(); }))
        return Unusable{"no threads"};

    Report report;
    report.faultingThread = signedNumber(*body, "faultingThread");
    std::uint64_t position = 0;
    for (const auto& t : *threads) {
        Thread thread;
        if (const auto frames = t.find("frames"); frames != t.end() && frames->is_array()) {
            for (const auto& f : *frames) {
                if (!f.is_object()) continue;
                const auto index = signedNumber(f, "imageIndex");
                const auto offset = unsignedNumber(f, "imageOffset");
                if (!index || !offset) return Unusable{"a frame has no imageIndex/imageOffset"};
                thread.frames.push_back({*index, *offset, text(f, "symbol"), unsignedNumber(f, "symbolLocation")});
            }
        }
        thread.id = unsignedNumber(t, "id").value_or(position);
        if (const auto triggered = t.find("triggered"); triggered != t.end() && triggered->is_boolean())
            thread.triggered = triggered->get<bool>();
        else
            thread.triggered = report.faultingThread && *report.faultingThread == static_cast<std::int64_t>(position);
        report.threads.push_back(std::move(thread));
        ++position;
    }
    if (const auto images = body->find("usedImages"); images != body->end() && images->is_array()) {
        for (const auto& i : *images) {
            if (!i.is_object()) continue;
            report.images.push_back({text(i, "name").value_or(""), text(i, "path").value_or(""),
                                     text(i, "uuid").value_or(""), unsignedNumber(i, "base").value_or(0),
                                     unsignedNumber(i, "size").value_or(0), text(i, "arch"),
                                     text(i, "CFBundleIdentifier"), text(i, "CFBundleShortVersionString")});
        }
    }
    report.bundleID = bundleID ? *bundleID : std::string(ourBundleID);
    report.processName = processName.value_or("");
    report.appVersion = text(*header, "app_version");
    if (!report.appVersion) report.appVersion = text(*header, "build_version");
    report.appBuild = text(*header, "build_version");
    auto captured = ipsTime(text(*body, "captureTime"));
    if (!captured) captured = ipsTime(text(*header, "timestamp"));
    report.capturedAt = captured.value_or(0);
    const json* os = object(*body, "osVersion");
    report.osName = os ? text(*os, "train") : std::nullopt;
    if (!report.osName) report.osName = text(*header, "os_version");
    report.osBuild = os ? text(*os, "build") : std::nullopt;
    report.deviceModel = text(*body, "modelCode");
    report.cpuArch = text(*body, "cpuType");
    if (exception) {
        report.exceptionType = text(*exception, "type");
        report.exceptionSignal = text(*exception, "signal");
        report.exceptionCodes = text(*exception, "codes");
    }
    if (termination) {
        report.terminationNamespace = text(*termination, "namespace");
        report.terminationCode = signedNumber(*termination, "code");
        report.terminationIndicator = text(*termination, "indicator");
    }
    return Usable{std::move(report)};
}

std::optional<double> ipsTime(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const auto parts = pieces(*value, ' ');
    if (parts.size() < 2) return std::nullopt;
    const auto date = pieces(parts[0], '-');
    if (date.size() != 3) return std::nullopt;
    const auto year = decimal<std::int64_t>(date[0]);
    const auto month = decimal<unsigned>(date[1]);
    const auto day = decimal<unsigned>(date[2]);
    // Years past 9,999,999 would overflow the second count; they read as nothing, like other junk.
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *year < 1584 ||
        *year > 9'999'999)
        return std::nullopt;
    const auto time = pieces(parts[1], ':');
    if (time.size() != 3) return std::nullopt;
    const auto hour = decimal<unsigned>(time[0]);
    const auto minute = decimal<unsigned>(time[1]);
    std::optional<unsigned> second;
    double fraction = 0;
    if (const auto dot = time[2].find('.'); dot != std::string_view::npos) {
        second = decimal<unsigned>(time[2].substr(0, dot));
        const std::string fractionText = "0" + std::string(time[2].substr(dot));
        double f = 0;
        const auto [end, error] = std::from_chars(fractionText.data(), fractionText.data() + fractionText.size(), f);
        if (error == std::errc{} && end == fractionText.data() + fractionText.size()) fraction = f;
    } else {
        second = decimal<unsigned>(time[2]);
    }
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    std::int64_t offset = 0;
    if (parts.size() >= 3 && parts[2] != "Z") {
        const auto zone = parts[2];
        if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
        const auto hours = decimal<unsigned>(zone.substr(1, 2));
        const auto minutes = decimal<unsigned>(zone.substr(3, 2));
        if (!hours || !minutes) return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * static_cast<std::int64_t>(*hours * 3600 + *minutes * 60);
    }
    const std::int64_t seconds =
        CivilDate::daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
    return static_cast<double>(seconds) + fraction;
}

std::string rfc3339UTC(double value) {
    auto whole = static_cast<std::int64_t>(std::floor(value));
    auto millis = static_cast<std::int64_t>(std::round((value - static_cast<double>(whole)) * 1000));
    if (millis >= 1000) {
        ++whole;
        millis = 0;
    }
    std::int64_t days = whole / 86400;
    std::int64_t rest = whole % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const auto date = CivilDate::civilFromDays(days);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", date.year, date.month, date.day,
                       rest / 3600, rest % 3600 / 60, rest % 60, millis);
}

std::string scrub(std::string_view value, std::string_view accountName, std::string_view homeFolder) {
    std::string out(value);
    std::string home(homeFolder);
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home that is not an absolute path names no folder; scrubbing by it would eat ordinary words.
    if (home.size() > 1 && home.front() == '/') {
        // The home folder's own name goes, wherever the home lies; its parent stays.
        const std::string parent = home.substr(0, home.rfind('/') + 1);
        out = redactPass(out, home, parent);
    }
    if (const auto account = trimmed(accountName); !account.empty())
        out = redactPass(out, "/home/" + std::string(account), "/home/");
    // /run/media/ before /media/: the second pass steps over what the first redacted.
    for (const std::string_view place : {"/home/", "/run/media/", "/media/", "/mnt/"}) out = redactPass(out, place, place);
    return out;
}

DiagnosticText diagnosticText(const Report& report, std::string_view account, std::string_view home) {
    auto field = [&](const std::optional<std::string>& value) { return scrubbedField(value, account, home); };
    DiagnosticText result;
    result.message = field(report.exceptionType).value_or("Crash");
    auto cause = field(report.exceptionSignal);
    if (!cause) cause = field(report.terminationIndicator);
    if (cause) result.message += " (" + *cause + ")";
    result.message += " in Marlox Vudoduz";
    if (const auto version = field(report.appVersion)) result.message += " " + *version;

    auto imageName = [&](const Image* image) -> std::string {
        if (!image) return "?";
        // A program or library kept in a private place would name the user or a card.
        if (!image->path.empty() && scrub(image->path, account, home) != image->path) return std::string(redacted);
        const auto name = field(image->name);
        return name ? *name : "?";
    };

    const Thread* chosen = nullptr;
    for (const auto& t : report.threads)
        if (t.triggered) {
            chosen = &t;
            break;
        }
    if (!chosen && !report.threads.empty()) chosen = &report.threads.front();
    std::vector<std::string> lines;
    std::vector<std::size_t> used;
    if (chosen) {
        for (const auto& frame : chosen->frames) {
            const Image* image = nullptr;
            if (frame.imageIndex >= 0 && static_cast<std::uint64_t>(frame.imageIndex) < report.images.size()) {
                image = &report.images[static_cast<std::size_t>(frame.imageIndex)];
                const auto index = static_cast<std::size_t>(frame.imageIndex);
                if (std::find(used.begin(), used.end(), index) == used.end()) used.push_back(index);
            }
            std::string line = fmt::format("{}  {}  +{}", imageName(image),
                                           address((image ? image->base : 0) + frame.imageOffset), frame.imageOffset);
            if (frame.symbol && !frame.symbol->empty()) line += "  " + *field(frame.symbol);
            lines.push_back(std::move(line));
        }
    }
    if (lines.empty()) lines.emplace_back("(no backtrace in the report)");
    result.stack = fmt::format("{}", fmt::join(lines, "\n"));
    if (!used.empty()) {
        std::sort(used.begin(), used.end());
        std::vector<std::string> imageLines;
        for (const auto index : used) {
            const Image& image = report.images[index];
            std::string line = imageName(&image) + "  " + address(image.base);
            if (!image.uuid.empty()) line += "  " + lower(image.uuid);
            if (const auto arch = field(image.arch)) line += "  " + *arch;
            imageLines.push_back(std::move(line));
        }
        result.stack += fmt::format("\n\nImages:\n{}", fmt::join(imageLines, "\n"));
    }
    if (const auto os = field(report.osName)) {
        std::string line = "Crashed on: " + *os;
        if (const auto build = field(report.osBuild)) line += " (" + *build + ")";
        if (const auto model = field(report.deviceModel)) line += " on " + *model;
        result.stack += "\n" + std::string(trimmed(line));
    }
    return result;
}

std::string ledgerKey(std::string_view fileName, double mtime) {
    return fmt::format("{}|{}", fileName, static_cast<std::int64_t>(std::round(mtime)));
}

bool Ledger::contains(std::string_view key) const { return std::find(sent.begin(), sent.end(), key) != sent.end(); }

void Ledger::mark(const std::string& key) {
    if (contains(key)) return;
    sent.push_back(key);
    if (sent.size() > cap) sent.erase(sent.begin(), sent.end() - static_cast<std::ptrdiff_t>(cap));
}

Scan scan(const std::filesystem::path& directory, const Ledger& ledger, std::string_view ourBundleID,
          std::string_view ourProcessName, int maxLooked) {
    Scan result;
    struct Entry {
        std::string name;
        std::filesystem::path path;
        double mtime;
    };
    std::vector<Entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator listing(directory, error);
    if (error) {
        result.listingFailure = listingFailureLine(error.message());
        return result;
    }
    for (const auto& entry : listing) {
        const auto name = entry.path().filename().string();
        if (!name.ends_with(".ips")) continue;
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        entries.push_back({name, entry.path(),
                           static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.mtime > b.mtime; });
    int taken = 0;
    for (const auto& entry : entries) {
        if (taken >= maxLooked) break;
        const auto key = ledgerKey(entry.name, entry.mtime);
        if (ledger.contains(key)) continue;
        if (headerSaysNotOurs(entry.path, ourBundleID, ourProcessName)) continue;
        const auto bytes = FileIO::readWhole(entry.path, maxReportBytes);
        if (!bytes || !Utf8::isValid(*bytes)) {
            result.reports.push_back({entry.name, key, std::nullopt});
            ++taken;
            continue;
        }
        auto outcome = parse(*bytes, ourBundleID, ourProcessName);
        if (std::holds_alternative<NotOurs>(outcome)) continue;
        result.reports.push_back({entry.name, key, std::move(outcome)});
        ++taken;
    }
    return result;
}

std::string listingFailureLine(std::string_view description) {
    return fmt::format("Could not read the crash reports folder: {}", description);
}

std::string resultLine(std::int64_t sent, std::int64_t skipped, std::int64_t failed,
                       const std::optional<std::string>& failure, const std::vector<std::string>& unreadable) {
    std::vector<std::string> sentences;
    if (sent >= 1) sentences.push_back(fmt::format("Sent {} crash reports", sent));
    if (failed >= 1)
        sentences.push_back(failure ? fmt::format("Could not send {} crash reports: {}", failed, *failure)
                                    : fmt::format("Could not send {} crash reports.", failed));
    const std::int64_t skippedTotal = skipped + static_cast<std::int64_t>(unreadable.size());
    if (skippedTotal >= 1) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < std::min<std::size_t>(3, unreadable.size()); ++i)
            names.push_back(Bidi::isolated(unreadable[i]));
        const auto joined = fmt::format("{}", fmt::join(names, ", "));
        if (unreadable.empty())
            sentences.push_back(fmt::format("Skipped {} reports this app could not read", skippedTotal));
        else if (unreadable.size() <= 3)
            sentences.push_back(
                fmt::format("Skipped {} reports this app could not read (could not open {})", skippedTotal, joined));
        else
            sentences.push_back(fmt::format("Skipped {} reports this app could not read (could not open {} and {} more)",
                                            skippedTotal, joined, unreadable.size() - 3));
    }
    if (sentences.empty()) return "Nothing to send.";
    auto line = fmt::format("{}", fmt::join(sentences, ". "));
    if (!line.ends_with('.')) line += '.';
    return line;
}

// The sample: a crash of this application in a worker thread, written the way the fatal-signal
// handler writes one, with private paths in keys that are never read and one library kept in the
// user's home folder.
const std::string_view fixtureHeader =
    R"({"app_name":"Marlox Vudoduz","app_version":"9.7.1","bug_type":"309","build_version":"9.7.1",)"
    R"("bundleID":"com.marlox.zidodev","incident_id":"6F1C2E0A-8B7D-4C55-9E1A-3D2B7F604A11","name":"Marlox Vudoduz",)"
    R"ips("os_version":"Debian GNU/Linux 12.0 (Build 6.1.0-18-amd64)","slice_uuid":"",)ips"
    R"("timestamp":"2026-08-04 21:14:06.00 -0400"})";

const std::string_view fixtureBody = R"ips({
  "captureTime" : "2026-08-04 21:14:02.1180 -0400",
  "procPath" : "\/home\/alice\/Applications\/marlox-zidodev\/marlox-zidodev",
  "cwd" : "\/media\/alice\/A001 CARD\/CLIPS",
  "asi" : {"note" : ["open \/home\/alice\/Projects\/Night Shoot\/ledger.json", "\/run\/media\/alice\/SHUTTLE 2\/Day 04"]},
  "exception" : {"type" : "SIGSEGV", "signal" : "SIGSEGV", "codes" : "SEGV_MAPERR at 0x0000000000000010"},
  "termination" : {"namespace" : "SIGNAL", "code" : 11, "indicator" : "Segmentation fault: 11"},
  "faultingThread" : 1,
  "modelCode" : "ThinkPad P1 Gen 6",
  "cpuType" : "X86-64",
  "osVersion" : {"train" : "Debian GNU/Linux 12.0", "build" : "6.1.0-18-amd64"},
  "threads" : [
    {"id" : 7767568, "frames" : [
      {"imageIndex" : 1, "imageOffset" : 1060336, "symbol" : "__poll", "symbolLocation" : 80},
      {"imageIndex" : 2, "imageOffset" : 3340288, "symbol" : "QEventDispatcherUNIX::processEvents", "symbolLocation" : 96},
      {"imageIndex" : 3, "imageOffset" : 2101248}]},
    {"id" : 7767631, "triggered" : true, "frames" : [
      {"imageIndex" : 0, "imageOffset" : 1234567, "symbol" : "marlox::VolumeWatcher::poll()", "symbolLocation" : 88},
      {"imageIndex" : 4, "imageOffset" : 8192},
      {"imageIndex" : 0, "imageOffset" : 1190000, "symbol" : "marlox::SerialWorker::run()", "symbolLocation" : 40},
      {"imageIndex" : 2, "imageOffset" : 3145728, "symbol" : "QThreadPrivate::start(void*)", "symbolLocation" : 300},
      {"imageIndex" : 1, "imageOffset" : 566176, "symbol" : "start_thread", "symbolLocation" : 728},
      {"imageIndex" : 0, "imageOffset" : 4096}]}],
  "usedImages" : [
    {"name" : "marlox-zidodev", "path" : "\/opt\/marlox-zidodev\/bin\/marlox-zidodev", "uuid" : "9A41C0DE77E4B2F3A0D15C2E88F17B40", "base" : 94355073269760, "size" : 31457280, "arch" : "x86_64"},
    {"name" : "libc.so.6", "path" : "\/usr\/lib\/x86_64-linux-gnu\/libc.so.6", "base" : 139887556689920, "size" : 1880064, "arch" : "x86_64"},
    {"name" : "libQt6Core.so.6", "path" : "\/usr\/lib\/x86_64-linux-gnu\/libQt6Core.so.6", "base" : 139887571369984, "size" : 6291456, "arch" : "x86_64"},
    {"name" : "libQt6Widgets.so.6", "path" : "\/usr\/lib\/x86_64-linux-gnu\/libQt6Widgets.so.6", "base" : 139887592341504, "size" : 6291456, "arch" : "x86_64"},
    {"name" : "libcardtools-alice.so", "path" : "\/home\/alice\/.local\/lib\/libcardtools-alice.so", "base" : 139887342780416, "size" : 65536, "arch" : "x86_64"}]
})ips";

std::string fixtureIPS() { return std::string(fixtureHeader) + "\n" + std::string(fixtureBody); }

std::string fixtureOtherAppIPS() {
    return R"({"app_name":"Files","bundleID":"org.gnome.Nautilus","name":"Files","app_version":"43.2"})"
           "\n"
           R"({"exception":{"type":"SIGABRT","signal":"SIGABRT"},"threads":[{"triggered":true,"frames":[{"imageIndex":0,"imageOffset":4096}]}],)"
           R"("usedImages":[{"name":"nautilus","path":"\/usr\/bin\/nautilus","base":94000000000000}]})";
}

}  // namespace marlox::CrashReports
