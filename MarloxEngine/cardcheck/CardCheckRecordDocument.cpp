#include "cardcheck/CardCheckRecordDocument.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "cardcheck/CardCheckScratch.h"
#include "cardcheck/CardCheckHistory.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::CardCheckRecordDocument {
namespace {

using CardCheck::BlockState;
using ReportChrome::htmlEscape;

std::string label(ReportLanguage language, std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return LocalizedPayload::keyed(std::move(key), std::move(args)).text(language);
}

std::string format(Moment moment, const std::string& pattern, std::optional<ReportLanguage> language) {
    const auto formatter = language ? ClockFormat::formatter(pattern, language)
                                    : Clock::formatter(pattern, icu::Locale("en_US_POSIX"));
    if (!formatter) return {};
    icu::UnicodeString out;
    formatter->format(epochSeconds(moment) * 1000.0, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::string stamp(Moment moment, ClockFormat clock, ReportLanguage language) {
    const std::string pattern =
        std::string("yyyy-MM-dd '\u00b7' ") + (clock == ClockFormat::twentyFourHour ? "HH:mm" : "h:mm a");
    return format(moment, pattern, language);
}

std::string num(double v) { return fmt::format("{:.1f}", v); }

std::string_view colour(BlockState state) {
    switch (state) {
    case BlockState::notReached: return "rgba(242,241,245,0.07)";
    case BlockState::awaitingRead: return "#F0973B";
    case BlockState::ok: return "#7D62CE";
    case BlockState::overwritten:
    case BlockState::foreign:
    case BlockState::blank:
    case BlockState::bitErrors: return "#E5484D";
    case BlockState::unreadable:
    case BlockState::writeFailed: break;
    }
    return "#6B6875";
}

constexpr std::string_view ownRules[] = {
    ".cc-verdict{margin:18px 0 14px;padding:14px 16px;border-radius:10px;border:1px solid var(--hair);background:var(--panel);}",
    ".cc-verdict.cc-bad{border-color:rgba(229,72,77,0.55);background:rgba(229,72,77,0.08);}",
    ".cc-verdict.cc-ok{border-color:rgba(61,208,126,0.45);background:rgba(61,208,126,0.06);}",
    ".cc-verdict.cc-warn{border-color:rgba(240,151,59,0.45);background:rgba(240,151,59,0.06);}",
    ".cc-head{font-size:17px;letter-spacing:.06em;font-weight:600;}",
    ".cc-bad .cc-head{color:var(--bad);} .cc-ok .cc-head{color:var(--ok);} .cc-warn .cc-head{color:var(--tungsten);}",
    ".cc-qual{margin:6px 0 0;font-size:12px;line-height:1.5;color:var(--ink);}",
    ".cc-line{margin-top:8px;font-size:10px;color:var(--ink-dim);}",
    ".cc-real{font-size:12px;color:var(--ink);margin:10px 0 14px;}",
    ".cc-used{font-size:9px;color:var(--ink-faint);margin:6px 0;}",
    ".cc-mapwrap{margin:8px 0 6px;break-inside:avoid;}",
    ".cc-legend{display:flex;flex-wrap:wrap;gap:12px;font-size:10px;color:var(--ink-dim);margin-bottom:14px;}",
    ".cc-legend i{display:inline-block;width:9px;height:9px;border-radius:2px;margin-right:5px;vertical-align:-1px;}",
    ".cc-ev{margin:6px 0 12px;padding-left:16px;font-size:11px;line-height:1.5;color:var(--ink);}",
    ".cc-ev li{margin-bottom:4px;break-inside:avoid;}",
    ".cc-note{font-size:10px;line-height:1.5;color:var(--ink-faint);margin-top:14px;}",
};

}  // namespace

std::string title(ReportLanguage language) { return label(language, "Card Check record"); }

std::string fileName(std::string_view cardName, Moment date) {
    return "Card Check record - " + safeComponent(cardName) + " - " + format(date, "yyyy-MM-dd", std::nullopt) + ".pdf";
}

std::string safeComponent(std::string_view text) {
    std::string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        const auto type = c < 0 ? static_cast<std::int8_t>(U_CONTROL_CHAR) : u_charType(c);
        if (c == '/' || c == ':' || c == '\\' || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
            out += '-';
        else
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    out = UnicodeText::trimmingWhitespace(out);
    std::size_t lead = 0;
    while (lead < out.size() && (out[lead] == '.' || out[lead] == '-')) ++lead;
    out = UnicodeText::trimmingWhitespace(std::string_view(out).substr(lead));
    out = UnicodeText::prefixCharacters(out, 80);
    return out.empty() ? "card" : out;
}

std::string mapSVG(const CardCheck::BlockMap& map, int columns, int rows) {
    std::string svg = fmt::format(R"~(<svg class="cc-map" viewBox="0 0 {} {}" width="100%" role="img">)~",
                                  columns * 17 - 3, rows * 17 - 3);
    const auto cells = map.cells(static_cast<std::int64_t>(columns) * rows);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double x = static_cast<double>(i % static_cast<std::size_t>(columns)) * 17;
        const double y = static_cast<double>(i / static_cast<std::size_t>(columns)) * 17;
        const std::string attrs =
            fmt::format(R"~(x="{}" y="{}" width="14.0" height="14.0" rx="2")~", num(x), num(y));
        switch (cells[i]) {
        case BlockState::notReached:
            svg += fmt::format(R"~(<rect {} fill="rgba(242,241,245,0.07)" stroke="rgba(242,241,245,0.12)"/>)~", attrs);
            svg += fmt::format(R"~(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="rgba(242,241,245,0.16)"/>)~",
                               num(x + 3), num(y + 11), num(x + 11), num(y + 3));
            break;
        case BlockState::awaitingRead: svg += fmt::format(R"~(<rect {} fill="#F0973B"/>)~", attrs); break;
        case BlockState::ok: svg += fmt::format(R"~(<rect {} fill="#7D62CE"/>)~", attrs); break;
        case BlockState::overwritten:
        case BlockState::foreign:
            svg += fmt::format(R"~(<rect {} fill="#E5484D"/>)~", attrs);
            svg += fmt::format(R"~(<path d="M{} {}L{} {}M{} {}L{} {}" stroke="#17161C" stroke-width="1.6"/>)~",
                               num(x + 4), num(y + 4), num(x + 10), num(y + 10), num(x + 10), num(y + 4), num(x + 4),
                               num(y + 10));
            break;
        case BlockState::blank:
            svg += fmt::format(R"~(<rect {} fill="none" stroke="#E5484D" stroke-width="1.5"/>)~", attrs);
            break;
        case BlockState::bitErrors:
            svg += fmt::format(R"~(<rect {} fill="rgba(242,241,245,0.07)"/>)~", attrs);
            svg += fmt::format(R"~(<circle cx="{}" cy="{}" r="3" fill="#E5484D"/>)~", num(x + 7), num(y + 7));
            break;
        case BlockState::unreadable:
        case BlockState::writeFailed:
            svg += fmt::format(R"~(<rect {} fill="#6B6875"/>)~", attrs);
            svg += fmt::format(R"~(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#17161C" stroke-width="1.6"/>)~",
                               num(x + 3), num(y + 7), num(x + 11), num(y + 7));
            break;
        }
    }
    return svg + "</svg>";
}

std::string html(const CardCheckRecord& record, ReportLanguage language, ReportPageSize pageSize, ClockFormat clock,
                 Moment generated) {
    using ByteFormat::human;
    const std::string docTitle = title(language);
    std::string out =
        ReportChrome::documentOpenHTML(docTitle, {std::begin(ownRules), std::end(ownRules)}, pageSize, language);

    out += ReportChrome::headerHTML(docTitle, stamp(record.date, clock, language), std::nullopt, std::nullopt, true,
                                    language);

    const std::string notReported = label(language, "Not reported");
    out += ReportChrome::metaRowHTML(
               {{label(language, "Card"), record.cardName},
                {label(language, "Claimed"), human(record.claimedTotalBytes)},
                {label(language, "Filesystem"), CardCheckRun::filesystemLabel(record.filesystem).value_or(notReported)},
                {label(language, "Reader"), CardCheckHistory::readerLabel(record.reader).value_or(notReported)},
                {label(language, "Run ID"), record.id}},
               language) +
           "\n";

    std::string tone = "warn", headline = record.verdict;
    if (const auto v = record.verdictValue()) {
        tone = *v == CardCheck::Verdict::mostLikelyGenuine       ? "ok"
               : *v == CardCheck::Verdict::mostLikelyCounterfeit ? "bad"
                                                                 : "warn";
        headline = label(language, *v == CardCheck::Verdict::mostLikelyGenuine       ? "Most likely genuine"
                                   : *v == CardCheck::Verdict::mostLikelyCounterfeit ? "Most likely counterfeit"
                                                                                     : "Could not determine");
    }
    headline = UnicodeText::uppercased(headline, language.locale());
    out += "  <section class=\"cc-verdict cc-" + tone + "\"><div class=\"cc-head mono\">" + htmlEscape(headline) +
           "</div><p class=\"cc-qual\">" + htmlEscape(record.qualifier) + "</p><div class=\"cc-line mono\">" +
           htmlEscape(record.coverageLine) + "</div></section>\n";

    using Kind = ReportChrome::Stat::Kind;
    const CardCheck::Accounting& a = record.accounting;
    out += ReportChrome::statStripHTML({{human(a.dataOK), std::nullopt, label(language, "Data OK"), Kind::copied},
                                        {human(a.dataLost()), std::nullopt, label(language, "Data lost"), Kind::failed},
                                        {human(a.notReached), std::nullopt, label(language, "Not reached"), Kind::quiet},
                                        {human(a.couldNotBeRead()), std::nullopt, label(language, "Could not be read"),
                                         Kind::warning}},
                                       language) +
           "\n";

    if (record.realStorageBytes)
        out += "  <p class=\"cc-real\">" +
               htmlEscape(label(language,
                                "Real storage, most likely about %@ of %@ claimed. The card was empty, so this covers "
                                "the whole card.",
                                {human(*record.realStorageBytes), human(record.claimedTotalBytes)})) +
               "</p>\n";

    const auto section = [&](const char* key) {
        return "<div class=\"seclabel\"><span class=\"sl mono\">" + htmlEscape(label(language, key)) + "</span></div>";
    };
    out += section("The card, in address order");
    if (!CardCheck::isEffectivelyEmpty(record.usedBytes, record.claimedTotalBytes))
        out += "  <div class=\"cc-used mono\">" +
               htmlEscape(label(language, "%@ in use, not tested", {human(record.usedBytes)})) + "</div>\n";
    out += "  <div class=\"cc-mapwrap\">" + mapSVG(record.map, CardCheck::mapColumns, CardCheck::mapRows) + "</div>\n";

    out += "  <div class=\"cc-legend\">";
    const auto entry = [&](BlockState state, const char* key) {
        out += "<span><i style=\"background:" + std::string(colour(state)) + "\"></i>" +
               htmlEscape(label(language, key)) + "</span>";
    };
    entry(BlockState::ok, "read back exactly");
    if (a.overwritten + a.foreign > 0) entry(BlockState::overwritten, "overwritten or wrong data");
    if (a.blank > 0) entry(BlockState::blank, "blank");
    if (a.bitErrors > 0) entry(BlockState::bitErrors, "bit errors");
    if (a.couldNotBeRead() > 0) entry(BlockState::unreadable, "could not be read");
    if (a.notReached > 0) entry(BlockState::notReached, "not reached");
    out += "</div>\n";

    out += section("Evidence");
    out += "  <ul class=\"cc-ev\">";
    for (const std::string& line : record.evidence) out += "<li>" + htmlEscape(line) + "</li>";
    out += "</ul>\n";
    out += "  <p class=\"cc-note\">" +
           htmlEscape(label(language, "A record of one Card Check run through the filesystem: it tests free space only, "
                                      "positions are measured in the test data, and every verdict is most likely, "
                                      "never a guarantee. The run ID is the run's pattern nonce.")) +
           "</p>\n";
    out += ReportChrome::footerHTML(record.appVersion, docTitle, stamp(generated, clock, language), language) + "\n";
    out += "</div>\n</body></html>\n";
    return out;
}

}  // namespace marlox::CardCheckRecordDocument
