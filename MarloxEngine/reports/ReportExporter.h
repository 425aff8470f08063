#pragma once
// Prints one finished HTML page to PDF with Debian's headless Chromium, spoken to over its
// DevTools pipe, then paints the report paper and footer on every page. Each job has a browser of
// its own in a process group of its own, a private 0700 folder holding the page and the profile,
// no network, and a watchdog that kills the group; the folder goes on every path.
// Blocking: call it off the main thread. An exporter runs one job at a time: a request made
// while an earlier one is pending replaces it, and the earlier caller gets nothing. Any thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "reports/ReportPageSize.h"

namespace marlox {

class ReportExporter {
public:
    struct Options {
        // The browser's path; empty looks up "chromium" on PATH.
        std::string browser;
        // Seconds one job may take before its browser's group is killed.
        double watchdogSeconds = 600;
        // Where the job's private folder is made; empty is the system's temporary folder.
        std::filesystem::path temporaryFolder;
    };

    ReportExporter() = default;
    explicit ReportExporter(Options options) : options_(std::move(options)) {}
    ReportExporter(const ReportExporter&) = delete;
    ReportExporter& operator=(const ReportExporter&) = delete;

    // The painted PDF on `pageSize` paper (the page's own @page rule gives its margins), or none:
    // no browser, a page that did not load or print, the watchdog, or a newer request.
    std::optional<std::string> pdf(std::string_view html, ReportPageSize pageSize);

    // What the browser loads: the page with body{zoom:1} after its own styles, undoing the print
    // zoom the report's CSS carries for WebKit's larger printed pixel. The saved page keeps it.
    static std::string printedCopy(std::string_view html);

private:
    struct Job;

    Options options_;
    std::mutex lock_;
    std::uint64_t jobNumber_ = 0;   // guarded by lock_
    std::shared_ptr<Job> current_;  // guarded by lock_
};

}  // namespace marlox
