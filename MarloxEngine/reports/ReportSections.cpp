#include "reports/ReportSections.h"

#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "model/CopyMode.h"
#include "model/TransferSource.h"
#include "naming/Tokens.h"
#include "reports/ReportTableLayout.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::Report {

using ReportChrome::htmlEscape;

namespace {

constexpr std::array<double, 11> kTransferBaseWidths{228, 44, 34, 58, 40, 42, 46, 38, 26, 56, 34};
constexpr double kTransferPadding = 9;
constexpr double kDestinationFloor = 120;
constexpr std::array<std::string_view, 6> kStates{"queued", "running", "verifying", "done", "failed", "canceled"};
// The states a chip colours; their words are also what the status column must fit.
constexpr std::array<std::string_view, 3> kTerminalStates{"done", "failed", "canceled"};

using ReportChrome::tr;

std::string count(std::int64_t n) { return std::to_string(n); }

std::string destinationCell(const DayReport::Entry& entry, ReportLanguage language) {
    std::string out = "<td>";
    if (entry.destVolume)
        out += "<span class=\"dest-name\">" + htmlEscape(entry.destVolume->displayName(language)) +
               "</span><span class=\"dest-path mono\">" + htmlEscape(entry.destName) + "</span>";
    else
        out += "<span class=\"dest-name mono\">" + htmlEscape(entry.destName) + "</span>";
    if (entry.cascadeVia)
        out += "<span class=\"via\">" + htmlEscape(tr("via %@", {Bidi::isolated(*entry.cascadeVia)}, language)) +
               "</span>";
    if (entry.ingestNumber)
        out += "<span class=\"via\">" + htmlEscape(tr("ingest %lld (same card)", {*entry.ingestNumber}, language)) +
               "</span>";
    if (entry.renamed >= 1)
        out += "<span class=\"renam\">" + htmlEscape(tr("%lld renamed", {entry.renamed}, language)) + "</span>";
    if (entry.scanIncomplete)
        out += "<span class=\"incomp\">" + htmlEscape(tr("source scan incomplete", {}, language)) + "</span>";
    return out + "</td>";
}

std::string destinationRow(const DayReport::Entry& entry, ReportLanguage language) {
    const auto flagged = [](std::int64_t n, const char* tone) {
        return std::string("<td class=\"mono ") + (n < 1 ? "dim" : tone) + "\">" + count(n) + "</td>";
    };
    std::string out = "<tr>" + destinationCell(entry, language);
    out += "<td>" + stateChipHTML(entry.state, language) + "</td>";
    out += "<td>" + modeChipHTML(entry.mode, language) + "</td>";
    out += "<td>" + algorithmHTML(entry.algo) + "</td>";
    out += "<td class=\"mono\">" + count(entry.transferred) + "</td>";
    out += "<td class=\"mono dim\">" + count(entry.skipped) + "</td>";
    out += flagged(entry.excluded, "warn") + flagged(entry.failed, "bad") + flagged(entry.warnings, "warn");
    out += "<td class=\"mono\">" + htmlEscape(ByteFormat::human(entry.bytes));
    if (entry.reused >= 1)
        out += "<span class=\"reuse\">" + htmlEscape(tr("%lld reused", {entry.reused}, language)) + "</span>";
    out += "</td><td class=\"mono dim end\">" + htmlEscape(fmtDuration(entry.durationMs, language)) + "</td></tr>";
    return out;
}

std::string totalsLine(const DayReport::SourceSection& section, ReportLanguage language) {
    const DayReport::Totals& t = section.totals;
    std::string out =
        "    <div class=\"src-tot\">" +
        htmlEscape(tr("%lld transfers \u00B7 %@ total",
                      {static_cast<std::int64_t>(section.entries.size()), ByteFormat::human(t.bytes)}, language));
    const auto note = [&](const char* tone, const std::string& text) {
        out += std::string(" \u00B7 <span class=\"") + tone + "\">" + htmlEscape(text) + "</span>";
    };
    if (t.failed > 0) note("bad", tr("%lld failed", {t.failed}, language));
    if (t.scanIncomplete > 0)
        note("bad",
             tr("%lld with an INCOMPLETE source scan: counts are a floor, not a total", {t.scanIncomplete}, language));
    for (const DayReport::Entry& entry : section.entries)
        if (entry.clipsPending) {
            note("bad", tr("clip details were still being read when this report was written", {}, language));
            break;
        }
    if (t.reused > 0) note("ok", tr("%lld reused", {t.reused}, language));
    if (t.excluded > 0) {
        if (t.excludedBytes < 1)
            note("excl", tr("%lld excluded by ignore rules: not copied, not skipped", {t.excluded}, language));
        else
            note("excl", tr("%lld excluded by ignore rules (%@): not copied, not skipped",
                            {t.excluded, ByteFormat::human(t.excludedBytes)}, language));
    }
    return out + "</div>\n";
}

}  // namespace

std::string stateWord(std::string_view state, ReportLanguage language) {
    for (const std::string_view known : kStates)
        if (state == known) return tr(std::string(known), {}, language);
    return std::string(state);
}

std::string fmtDuration(double milliseconds, ReportLanguage language) {
    if (!(milliseconds > 0)) return "\u2014";
    const auto s = static_cast<std::int64_t>(std::round(milliseconds / 1000.0));
    if (s < 60) return tr("%llds", {s}, language);
    if (s < 3600) return tr("%lldm %@s", {s / 60, fmt::format("{:02d}", s % 60)}, language);
    return tr("%lldh %@m", {s / 3600, fmt::format("{:02d}", s % 3600 / 60)}, language);
}

std::string stateChipHTML(std::string_view state, ReportLanguage language) {
    // The record is hostile input: its text never becomes a class name.
    std::string classes = "chip";
    for (const std::string_view known : kTerminalStates)
        if (state == known) classes += " chip--" + std::string(known);
    return "<span class=\"" + classes + "\">" + htmlEscape(stateWord(state, language)) + "</span>";
}

std::string modeChipHTML(std::string_view mode, ReportLanguage language) {
    return "<span class=\"chip-mode mono\">" + htmlEscape(RecordedMode::read(mode).tableLabel(language)) + "</span>";
}

std::string algorithmHTML(const std::optional<std::string>& algorithm) {
    struct Known {
        std::string_view stored, name, tag;
    };
    static constexpr std::array<Known, 4> known{{{"xxh128", "xxHash128", ""},
                                                 {"xxh64", "xxHash64", "xxhash64be"},
                                                 {"md5", "MD5", "md5"},
                                                 {"sha1", "SHA-1", ""}}};
    if (algorithm)
        for (const Known& k : known)
            if (*algorithm == k.stored) {
                std::string out = "<span class=\"algo-name mono\">" + std::string(k.name) + "</span>";
                if (!k.tag.empty()) out += "<span class=\"algo-tag mono\">" + std::string(k.tag) + "</span>";
                return out;
            }
    return "<span class=\"mono dim\">\u2014</span>";
}

std::string transferColgroupHTML(ReportLanguage language, const TextWidth& width) {
    const std::vector<double> base(kTransferBaseWidths.begin(), kTransferBaseWidths.end());
    if (language == ReportLanguage::english()) return colgroupHTML(base, kTransferPadding);
    const auto upper = [&](const std::string& text) { return UnicodeText::uppercased(text, language.locale()); };
    std::vector<double> minimums;
    for (const auto column : ReportTransferLayout::allColumns)
        minimums.push_back(width(upper(tr(std::string(ReportTransferLayout::headingKey(column)), {}, language))));
    double widestState = 0;
    for (const std::string_view state : kTerminalStates)
        widestState = std::max(widestState, width(upper(stateWord(state, language))));
    minimums[1] = std::max(minimums[1], 1.0625 * widestState + 10);
    return colgroupHTML(fitColumnWidths(base, minimums, 0, kDestinationFloor), kTransferPadding);
}

std::string sourceSectionHTML(const DayReport::SourceSection& section,
                              const std::map<std::string, std::string>& thumbnailBase64, int thumbCap,
                              ReportLanguage language, const TextWidth& width) {
    const std::string label = SourceLabel::sanitize(section.label);
    const std::string shown = label.empty() ? section.name : label;
    // The disclosure is a rendered translation: escaped whole, after the names are put in.
    const std::string subLine = !label.empty() && label != section.name
                                    ? htmlEscape(SourceLabel::disclosure(section.name, section.path, language))
                                    : htmlEscape(section.path);
    std::string out = "  <section class=\"src\">\n    <div class=\"src-head\">";
    out += ReportChrome::sectionLabelHTML(
        tr("Source", {}, language),
        "<span class=\"src-name\">" + htmlEscape(shown) + "</span><span class=\"sl-t\">" + subLine + "</span>",
        language);
    out += "</div>\n" + totalsLine(section, language);
    out += "    <div class=\"tbl-wrap\"><table class=\"dest-tbl\">" + transferColgroupHTML(language, width) +
           "<thead><tr>";
    constexpr auto& columns = ReportTransferLayout::allColumns;
    for (std::size_t h = 0; h < columns.size(); ++h) {
        const char* open = h == 0 ? "<th class=\"lead\">" : h + 1 == columns.size() ? "<th class=\"end\">" : "<th>";
        out += open + htmlEscape(tr(std::string(ReportTransferLayout::headingKey(columns[h])), {}, language)) + "</th>";
    }
    out += "</tr></thead><tbody>";
    for (const DayReport::Entry& entry : section.entries) out += destinationRow(entry, language);
    out += "</tbody></table></div>\n";
    out += filesHTML(section, thumbnailBase64, thumbCap, language, width);
    return out + "  </section>\n";
}

std::string transferLogsHTML(const DayReport& report, ReportLanguage language) {
    const std::vector<std::string> names = report.logFileNames();
    if (names.empty()) return {};
    std::string out = "  <section class=\"tlogs\">\n<div class=\"seclabel\"><span class=\"sl mono\">" +
                      htmlEscape(tr("Transfer Logs", {}, language)) + "</span></div>";
    for (const std::string& name : names)
        out += "    <div class=\"tlog\">" + ReportChrome::fileSVG() + "<span class=\"mono\">" + htmlEscape(name) +
               "</span></div>\n";
    return out + "  </section>\n";
}

std::string productionMetaHTML(const std::vector<ProductionField>& production, ReportLanguage language) {
    std::vector<const ProductionField*> kept;
    for (const ProductionField& field : production)
        if (!UnicodeText::trimHorizontal(field.value).empty()) kept.push_back(&field);
    if (kept.empty()) return {};
    std::vector<std::string> keys(standardProductionKeys.begin(), standardProductionKeys.end());
    for (const ProductionField* field : kept)
        if (std::find(keys.begin(), keys.end(), field->key) == keys.end()) keys.push_back(field->key);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& key : keys) {
        std::string value;
        for (const ProductionField* field : kept)
            if (field->key == key) {
                value = field->value;
                break;
            }
        pairs.emplace_back(Tokens::productionFieldLabel(key, language), std::move(value));
    }
    return ReportChrome::metaRowHTML(pairs, language);
}

ReportChrome::Stat sizeStat(std::string_view byteText, std::string label) {
    ReportChrome::Stat stat;
    stat.label = std::move(label);
    const auto blank = byteText.rfind(' ');
    if (blank == std::string_view::npos) {
        stat.value = std::string(byteText);
    } else {
        stat.value = std::string(byteText.substr(0, blank));
        stat.unit = std::string(byteText.substr(blank + 1));
    }
    return stat;
}

std::string footerStamp(ClockFormat clock, ReportLanguage language, Moment now) {
    return clock.stamp(now, false, language);
}

}  // namespace marlox::Report
