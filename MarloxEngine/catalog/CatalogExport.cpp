#include "catalog/CatalogExport.h"

#include <fmt/format.h>

#include "cardcheck/CardCheckRecordDocument.h"
#include "catalog/CatalogProof.h"
#include "media/CameraReportModel.h"
#include "media/CodecName.h"
#include "model/Transfer.h"
#include "reports/CameraMetaRows.h"
#include "reports/CsvField.h"
#include "reports/ReportChrome.h"
#include "text/ByteFormat.h"

namespace marlox::CatalogExport {

namespace {

using ReportChrome::htmlEscape;

constexpr std::string_view emDash = "\u2014";

constexpr std::string_view ownRules[] = {
    ".cl-note{font-size:11px;line-height:1.5;color:var(--tungsten);margin:10px 0 12px;padding:9px 12px;border:1px "
    "solid rgba(240,151,59,0.45);border-radius:8px;}",
    ".cl-tbl{width:100%;border-collapse:collapse;margin-top:10px;font-size:10px;}",
    ".cl-tbl th{text-align:start;font-weight:500;font-size:8.5px;letter-spacing:.1em;text-transform:uppercase;color:"
    "var(--ink-faint);padding:6px 10px 6px 0;border-bottom:1px solid var(--head-rule);}",
    ".cl-tbl td{padding:5px 10px 5px 0;border-bottom:1px solid var(--hair);vertical-align:top;color:var(--ink);}",
    ".cl-tbl tr{break-inside:avoid;}",
    ".cl-name{display:block;font-size:10px;}",
    ".cl-path{display:block;font-size:8.5px;color:var(--ink-faint);word-break:break-all;}",
    ".cl-foot{font-size:9.5px;line-height:1.5;color:var(--ink-faint);margin-top:14px;}",
};

std::string line(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += Report::csvField(cells[i]);
    }
    return out + "\r\n";
}

std::vector<std::string> row(const CatalogEntry& e) {
    const CatalogLocation& l = e.location;
    const CatalogProof proof = Catalog::proof(e);
    const bool hashed = std::holds_alternative<CatalogProof::Pro>(proof.level);
    return {
        e.name,
        l.destName,
        l.destVolumeUUID.value_or(""),
        l.day,
        Catalog::reel(e).value_or(""),
        e.codec ? CodecName::display(*e.codec) : std::string(),
        e.width && e.height ? fmt::format("{}x{}", *e.width, *e.height) : std::string(),
        e.durationSec ? fmt::format("{:.3f}", *e.durationSec) : std::string(),
        e.sizeBytes ? std::to_string(*e.sizeBytes) : std::string(),
        e.sizeBytes ? ByteFormat::human(*e.sizeBytes) : std::string(),
        proof.chip(),
        hashed ? e.digestAlgorithm.value_or("") : std::string(),
        hashed ? e.digest.value_or("") : std::string(),
        e.rel,
        e.sourceRel.value_or(""),
        l.state,
        l.production.value_or(""),
        l.label,
        l.sourceName,
        e.provenPresent ? "already present" : "copied",
    };
}

}  // namespace

const std::array<std::string_view, 20>& csvHeader() {
    static constexpr std::array<std::string_view, 20> header{
        "Clip",       "Drive",          "Volume UUID", "Day",   "Reel",      "Codec",   "Resolution",
        "Length (s)", "Size (bytes)",   "Size",        "Proof", "Algorithm", "Digest",  "Path on drive",
        "Card path",  "Transfer state", "Production",  "Label", "Source",    "Delivery"};
    return header;
}

std::string csv(const std::vector<CatalogEntry>& entries, const Context& context) {
    std::string out = line({csvHeader().begin(), csvHeader().end()});
    if (context.incompleteNote) out += line({"# " + *context.incompleteNote});
    for (const CatalogEntry& e : entries) out += line(row(e));
    return out;
}

std::string html(const std::vector<CatalogEntry>& entries, const Context& context, ReportLanguage language,
                 ReportPageSize pageSize, ClockFormat clock, std::string_view version, Moment generated) {
    const auto tr = [&](std::string key) { return ReportChrome::tr(std::move(key), {}, language); };
    const std::string title = tr("Catalog list");
    const std::string stamp = clock.stamp(generated, false, language);

    std::string out =
        ReportChrome::documentOpenHTML(title, {std::begin(ownRules), std::end(ownRules)}, pageSize, language);
    out += ReportChrome::headerHTML(title, stamp, std::nullopt, std::nullopt, true, language);

    std::int64_t bytes = 0;
    bool sized = false;
    for (const CatalogEntry& e : entries) {
        if (!e.sizeBytes) continue;
        bytes = saturatingAdd(bytes, *e.sizeBytes);
        sized = true;
    }
    std::vector<std::pair<std::string, std::string>> meta{
        {tr("Of"), context.subject},
        {tr("Files"), std::to_string(entries.size())},
        {tr("Recorded size"), sized ? ByteFormat::human(bytes) : std::string(emDash)}};
    if (!context.filters.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < context.filters.size(); ++i) joined += (i ? " \u00b7 " : "") + context.filters[i];
        meta.emplace_back(tr("Filters"), joined);
    }
    out += ReportChrome::metaRowHTML(meta, language);
    if (context.incompleteNote) out += "  <p class=\"cl-note\">" + htmlEscape(*context.incompleteNote) + "</p>\n";

    out += "  <div class=\"tbl-wrap\"><table class=\"cl-tbl\"><thead><tr>";
    for (const char* head : {"Clip", "Drive", "Day", "Reel", "Codec", "Length", "Size", "Proof"})
        out += "<th>" + htmlEscape(tr(head)) + "</th>";
    out += "</tr></thead><tbody>\n";
    for (const CatalogEntry& e : entries) {
        const auto orDash = [](const std::optional<std::string>& text) {
            return htmlEscape(text.value_or(std::string(emDash)));
        };
        out += "<tr><td class=\"mono\"><span class=\"cl-name\">" + htmlEscape(e.name) +
               "</span><span class=\"cl-path\">" + htmlEscape(e.rel) + "</span></td>";
        out += "<td>" + htmlEscape(e.location.destName) + "</td>";
        out += "<td class=\"mono\">" + htmlEscape(e.location.day) + "</td>";
        out += "<td class=\"mono\">" + orDash(Catalog::reel(e)) + "</td>";
        out += "<td>" + orDash(e.codec ? std::optional(CodecName::display(*e.codec)) : std::nullopt) + "</td>";
        out += "<td class=\"mono\">" +
               htmlEscape(e.durationSec ? CameraReport::fmtDur(*e.durationSec) : std::string(emDash)) + "</td>";
        out += "<td class=\"mono\">" + htmlEscape(e.sizeBytes ? ByteFormat::human(*e.sizeBytes) : std::string(emDash)) +
               "</td>";
        out += "<td class=\"mono\">" + htmlEscape(Catalog::proof(e).chip()) + "</td></tr>\n";
    }
    out += "</tbody></table></div>\n";
    out += "  <p class=\"cl-foot\">" +
           htmlEscape(tr("Built from the transfer records this app wrote. A drive's name, path and proof are as the "
                         "record froze them when the transfer finished; nothing here was re-checked against a disk.")) +
           "</p>\n";
    out += ReportChrome::footerHTML(version, title, stamp, language);
    out += "</div>\n</body></html>\n";
    return out;
}

std::string fileName(std::string_view subject, Moment date, std::string_view ext) {
    return "Catalog list - " + CardCheckRecordDocument::safeComponent(subject) + " - " + Clock::dayBucket(date) + "." +
           std::string(ext);
}

}  // namespace marlox::CatalogExport
