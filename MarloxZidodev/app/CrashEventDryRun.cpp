#include "app/CrashEventDryRun.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "app/CrashReporter.h"
#include "base/FileIO.h"
#include "base/Utf8.h"
#include "platform/AppPaths.h"
#include "platform/EngineInfo.h"
#include "reports/CrashReports.h"

namespace marlox::zidodev {
namespace {

constexpr std::uintmax_t maxReportBytes = 16 * 1024 * 1024;

void line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// "── MESSAGE ───…", 68 characters in all.
std::string rule(std::string_view title) {
    std::string out = "── " + std::string(title) + " ";
    for (std::size_t i = 3 + title.size() + 1; i < 68; ++i) out += "─";
    return out;
}

}  // namespace

int runCrashEventDryRun(const std::vector<std::string>& arguments) {
    const std::optional<std::string> file = arguments.empty() ? std::nullopt : std::optional(arguments[0]);
    const std::string account = arguments.size() >= 2 ? arguments[1] : currentAccountName();
    std::string text, source, fileName;
    if (file) {
        const auto bytes = FileIO::readWhole(*file, maxReportBytes);
        if (!bytes || !Utf8::isValid(*bytes)) {
            std::fprintf(stderr, "crash-event: cannot read %s\n", file->c_str());
            return 1;
        }
        text = *bytes;
        source = *file;
        fileName = std::filesystem::path(*file).filename().string();
    } else {
        text = CrashReports::fixtureIPS();
        source = "the built-in fixture (CrashReports.fixtureIPS)";
        fileName = "fixture.ips";
    }
    line("source:        " + source);
    line("scrubbing as:  " + account);
    line("endpoint:      POST /api/telemetry/v1/diagnostic on the configured Marlox base");
    line("");
    const auto outcome = CrashReports::parse(text, EngineInfo::bundleIdentifier, EngineInfo::productName);
    if (const auto* other = std::get_if<CrashReports::NotOurs>(&outcome)) {
        line("NOT OURS: " + other->reason + " — nothing would be sent.");
        return 0;
    }
    if (const auto* unusable = std::get_if<CrashReports::Unusable>(&outcome)) {
        line("UNUSABLE: " + unusable->reason + " — skipped and counted, nothing would be sent, file left on disk.");
        return 0;
    }
    const auto& report = std::get<CrashReports::Usable>(outcome).report;
    const auto diagnostic = CrashReports::diagnosticText(report, account, AppPaths::homeFolder().string());
    line("ledger key:    " + CrashReports::ledgerKey(fileName, report.capturedAt));
    line(fmt::format("message bytes: {}      stack bytes: {}", diagnostic.message.size(), diagnostic.stack.size()));
    line("");
    line(rule("MESSAGE"));
    line(diagnostic.message);
    line("");
    line(rule("STACK"));
    line(diagnostic.stack);
    return 0;
}

}  // namespace marlox::zidodev
