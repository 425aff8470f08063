#include "reports/ReportDocument.h"

#include <string_view>
#include <vector>

#include "reports/ReportSections.h"
#include "text/ByteFormat.h"

namespace marlox::Report {

using ReportChrome::htmlEscape;

namespace {

// The blocks of the report body: source heads and totals, destination and files tables,
// records not read, transfer logs and element groups.
constexpr std::string_view kSourceLineCSS = R"css(.src{margin-top:15px;}
.src-head .src-name{font-size:12.5px;font-weight:600;color:var(--ink);}
.src-tot{font-size:10px;color:var(--ink-faint);margin-top:5px;}
.src-tot .bad{color:var(--bad);}
.src-tot .ok{color:var(--ok);}
/* Excluded files are tungsten: a working ignore rule is no fault, and grey would be missed. */
.src-tot .excl{color:var(--tungsten);}
.empty{padding:30px;text-align:center;color:var(--ink-faint);
border:1px dashed rgba(242,241,245,0.18);border-radius:8px;margin-top:14px;}
.dest-tbl{margin-top:14px;}
/* A destination is a name over a path in block lines: on paper a long path cannot push the
   next column away. */
.dest-tbl .dest-name{display:block;font-size:11px;font-weight:600;color:var(--ink);
overflow-wrap:break-word;}
.dest-tbl .dest-path{display:block;font-size:9px;color:var(--ink-faint);
overflow-wrap:anywhere;}
/* Row notes stack under the value instead of widening the cell. */
td .via,td .reuse,td .incomp,td .excl,td .renam{display:block;font-size:7.5px;}
td .via{color:var(--accent-soft);}
td .reuse{color:var(--ok);}
td .renam{color:var(--ink-faint);}
td .incomp{color:var(--bad);font-weight:600;}
/* The machine token under the name is never wrapped, so it matches a hash list. */
.algo-name{display:block;font-size:9.5px;line-height:1.15;color:var(--ink-dim);}
.algo-tag{display:block;font-size:8px;line-height:1.15;color:var(--ink-faint);
white-space:nowrap;}
.files{margin-top:18px;}
.files-tbl{margin-top:7px;}
.files-tbl th,.files-tbl td{padding-right:12px;}
.files-tbl th.end,.files-tbl td.end{padding-right:0;}
.files-tbl td{padding-top:5px;padding-bottom:5px;}
/* A thumbnail is contained, never cropped; an empty tile keeps the row's height. */
.f-thumb{display:block;width:50px;height:28px;border-radius:3px;object-fit:contain;
background:var(--panel);box-shadow:inset 0 0 0 1px rgba(242,241,245,0.14);}
.files-tbl td.f-n{white-space:normal;word-break:break-all;font-size:9.5px;
line-height:1.3;color:var(--ink);}
/* Status words are capitalised here only, so the printed text keeps their case. */
.d-row{display:flex;align-items:center;justify-content:flex-end;gap:5px;line-height:1.25;}
.d-key{font-family:'IBM Plex Mono',SFMono-Regular,Menlo,monospace;font-size:9px;
color:var(--ink-dim);}
.d-st{font-family:'IBM Plex Mono',SFMono-Regular,Menlo,monospace;font-size:9px;
letter-spacing:0.06em;text-transform:uppercase;}
.d-st.ok{color:var(--ok);}
.d-st.warn{color:var(--tungsten);}
.d-st.plain{color:var(--ink-faint);}
.files-more{color:var(--ink-faint);font-size:8.5px;padding:5px 0 0;}
.tlogs{margin-top:16px;}
.unread{margin-top:14px;}
.unread-note{font-size:10px;margin-top:4px;color:var(--bad);}
.tlog{display:flex;align-items:center;gap:6px;margin-top:5px;}
.tlog span{font-size:9.5px;color:var(--ink-dim);}
.tlog svg{flex:none;}
.elements{margin-top:16px;}
.elgroup{margin-top:12px;}
.el-tbl{margin-top:7px;}
.el-tbl td{font-size:9.5px;color:var(--ink-dim);})css";

using ReportChrome::tr;

std::vector<ReportChrome::Stat> stats(const DayReport::Totals& t, ReportLanguage language) {
    using Kind = ReportChrome::Stat::Kind;
    const auto stat = [&](std::int64_t value, const char* label, Kind kind) {
        return ReportChrome::Stat{std::to_string(value), std::nullopt, tr(label, {}, language), kind};
    };
    std::vector<ReportChrome::Stat> out{
        stat(t.sources, "Sources", Kind::plain),     stat(t.destinations, "Destinations", Kind::plain),
        stat(t.files, "Files", Kind::plain),         sizeStat(ByteFormat::human(t.bytes), tr("Size", {}, language)),
        stat(t.transferred, "Copied", Kind::copied), stat(t.skipped, "Skipped", Kind::quiet),
        stat(t.excluded, "Excluded", Kind::quiet),   stat(t.failed, "Failed", Kind::failed),
        stat(t.warnings, "Warn", Kind::warning)};
    if (t.scanIncomplete >= 1) out.push_back(stat(t.scanIncomplete, "Incomplete scans", Kind::incomplete));
    return out;
}

std::string unreadSection(const std::vector<std::string>& names, ReportLanguage language) {
    if (names.empty()) return {};
    std::string out = "  <section class=\"unread\">\n<div class=\"seclabel\"><span class=\"sl mono\">" +
                      htmlEscape(tr("Records Not Read", {}, language)) + "</span></div>";
    out += "    <div class=\"unread-note bad\">" +
           htmlEscape(unreadableRecordsText(static_cast<std::int64_t>(names.size())).text(language)) + "</div>\n";
    for (const std::string& name : names)
        out += "    <div class=\"tlog\">" + ReportChrome::fileSVG() + "<span class=\"mono\">" + htmlEscape(name) +
               "</span></div>\n";
    return out + "  </section>\n";
}

std::string elementsSection(const std::vector<DayReport::ElementGroup>& elements, ReportLanguage language) {
    if (elements.empty()) return {};
    std::string out = "  <section class=\"elements\">\n";
    for (const DayReport::ElementGroup& group : elements) {
        out += "    <div class=\"elgroup\"><div class=\"seclabel\"><span class=\"sl mono\">" + htmlEscape(group.key) +
               "</span></div><div class=\"tbl-wrap\"><table class=\"el-tbl\"><thead><tr><th>" + htmlEscape(group.key) +
               "</th><th>" + htmlEscape(tr("Transfers", {}, language)) + "</th><th>" +
               htmlEscape(tr("Files", {}, language)) + "</th><th class=\"end\">" +
               htmlEscape(tr("Size", {}, language)) + "</th></tr></thead><tbody>";
        for (const DayReport::ElementValueGroup& value : group.groups)
            out += "<tr><td class=\"mono\">" + htmlEscape(value.value) + "</td><td class=\"mono\">" +
                   std::to_string(value.transfers) + "</td><td class=\"mono\">" + std::to_string(value.files) +
                   "</td><td class=\"mono end\">" + htmlEscape(ByteFormat::human(value.bytes)) + "</td></tr>";
        out += "</tbody></table></div></div>\n";
    }
    return out + "  </section>\n";
}

}  // namespace

EngineText unreadableRecordsText(std::int64_t count) {
    return EngineText(
        "%lld records could not be read, so the transfers they describe are missing from this report and "
        "from every total on it. Nothing was re-filed or deleted; each is named below.",
        {count});
}

std::string unreadableRecordsSentence(std::int64_t count) { return unreadableRecordsText(count).english(); }

std::string fmtBytes(std::int64_t bytes) { return ByteFormat::human(bytes); }

std::string renderReportHTML(const DayReport& report, const ReportPageOptions& options, Moment now) {
    const ReportLanguage language = options.language;
    const std::string title = ReportChrome::transferReportHeading(language);
    std::string out;
    out.reserve(64 * 1024);
    out += "<!doctype html><html lang=\"" + htmlEscape(language.htmlLang()) + "\" dir=\"" +
           (language.isRightToLeft() ? "rtl" : "ltr") + "\"><head><meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out +=
        "<title>" + htmlEscape(title) + (report.day.empty() ? "" : " \u00B7 " + htmlEscape(report.day)) + "</title>\n";
    out += "<style>" + ReportChrome::styleCSS(options.pageSize) + "\n" + std::string(kSourceLineCSS) + "\n" +
           ReportChrome::chromeCSS(options.pageSize) + ReportChrome::languageCSS(language) +
           "</style></head>\n<body>\n"
           "<div class=\"page\">\n";

    const std::string generated = report.day + " \u00B7 " + options.clock.time(now, false, language);
    const bool ownLogo = options.logoPNGBase64 && !options.logoPNGBase64->empty();
    out += ReportChrome::headerHTML(title, generated, ownLogo ? options.logoPNGBase64 : std::nullopt, std::nullopt,
                                    options.showLogo, language);
    out += productionMetaHTML(report.production, language);
    out += ReportChrome::statStripHTML(stats(report.totals, language), language);
    out += unreadSection(report.unreadableRecords, language);
    for (const DayReport::SourceSection& section : report.sources)
        out += sourceSectionHTML(section, options.thumbnailBase64, options.thumbCap, language, options.width);
    if (report.sources.empty())
        out += "  <section class=\"src\"><div class=\"empty\">" +
               htmlEscape(tr("No transfers recorded for this day.", {}, language)) + "</div></section>\n";
    out += transferLogsHTML(report, language);
    out += elementsSection(report.elements, language);
    out += ReportChrome::footerHTML(options.appVersion, title, footerStamp(options.clock, language, now), language);
    out += "</div>\n</body></html>";
    return out;
}

}  // namespace marlox::Report
