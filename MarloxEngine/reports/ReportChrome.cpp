#include "reports/ReportChrome.h"

#include <fmt/format.h>

#include "base/Base64.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox {

namespace ReportChrome {

namespace {

constexpr std::string_view kBrandFont =
    "'Space Grotesk',-apple-system,BlinkMacSystemFont,\"Segoe UI\",Inter,sans-serif";
constexpr std::string_view kMonoFont = "'IBM Plex Mono',SFMono-Regular,Menlo,monospace";

// The product words as a small image, for the footer marks.
std::string footerMarkURI(std::string_view ink) {
    const std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"375\" height=\"40\" viewBox=\"0 0 375 40\">"
        "<text x=\"0\" y=\"30\" font-family=\"sans-serif\" font-size=\"30\" font-weight=\"600\" fill=\"{}\">{}</text></svg>",
        ink, markWordmark);
    return "data:image/svg+xml;base64," + Base64::encode(svg);
}

}  // namespace

std::string styleCSS(ReportPageSize) {
    std::string css = ReportFonts::faceCSS() + "\n";
    css += fmt::format(
        ":root{{--paper:{0};--ink:{1};--ink-dim:{2};--ink-faint:{3};--hair:rgba(242,241,245,0.1);"
        "--panel:rgba(242,241,245,0.05);--head-rule:rgba(242,241,245,0.32);--col-rule:rgba(242,241,245,0.5);"
        "--tungsten:{4};--ok:{5};--bad:{6};--accent:{7};--accent-soft:{8};--ink950:{0};--brand-slot:44px;}}\n",
        paperHex, inkHex, inkDimHex, inkFaintHex, tungstenHex, statusGreenHex, statusRedHex, accentHex, accentSoftHex);
    css += "*{box-sizing:border-box;}\n";
    css += fmt::format("body{{margin:0;background:var(--paper);color:var(--ink);font-family:{};font-size:11px;"
                       "line-height:1.45;-webkit-font-smoothing:antialiased;}}\n",
                       kBrandFont);
    css += fmt::format(".mono{{font-family:{};}}\n", kMonoFont);
    css += ".page{width:816px;min-height:1056px;margin:0 auto;padding:34px 40px 24px;display:flex;flex-direction:column;}\n"
           ".rpt-head{display:flex;align-items:flex-end;justify-content:space-between;gap:24px;}\n"
           ".brand-slot{height:var(--brand-slot);display:flex;align-items:flex-end;flex-shrink:1;}\n"
           ".lockup{display:flex;align-items:center;gap:8px;}\n"
           ".lockup-mark{display:block;}\n"
           ".lockup-word{font-size:28px;font-weight:600;letter-spacing:-0.03em;color:var(--ink);}\n"
           ".lockup-bar{width:1px;height:24px;background:rgba(242,241,245,0.24);}\n"
           ".lockup-off{font-size:13px;letter-spacing:0.3em;}\n"
           ".brand-logo{max-height:var(--brand-slot);max-width:260px;object-fit:contain;}\n"
           ".title-block{height:var(--brand-slot);display:flex;flex-direction:column;align-items:flex-end;"
           "justify-content:center;gap:3px;}\n"
           ".title-block h1{font-size:19px;font-weight:600;letter-spacing:-0.02em;margin:0;}\n"
           ".title-block .gen{font-size:9.5px;color:var(--ink-faint);}\n"
           ".rpt-rule{height:2px;background:var(--head-rule);margin-top:14px;flex-shrink:0;}\n"
           ".prod{margin-top:18px;}\n"
           ".prod-grid{display:grid;gap:16px;}\n"
           ".prod-f{display:flex;flex-direction:column;gap:4px;min-width:0;}\n"
           ".prod-k{font-size:8px;letter-spacing:0.18em;color:var(--ink-faint);text-transform:uppercase;}\n"
           ".prod-v{font-size:11.5px;color:var(--ink);overflow-wrap:anywhere;}\n"
           ".stats{display:flex;justify-content:space-between;gap:20px;background:var(--panel);border-radius:8px;"
           "padding:8px 20px;margin-top:14px;}\n"
           ".stat{display:flex;flex-direction:column;gap:3px;min-width:0;}\n"
           ".stat-n{font-size:21px;font-weight:600;letter-spacing:-0.02em;color:var(--ink);white-space:nowrap;}\n"
           ".stat-u{font-size:13px;font-weight:500;margin-left:3px;}\n"
           ".stat-l{font-size:8px;letter-spacing:0.18em;color:var(--ink-faint);text-transform:uppercase;white-space:nowrap;}\n"
           ".stat--ok .stat-n{color:var(--ok);}\n.stat--dim .stat-n{color:var(--ink-faint);}\n"
           ".stat--bad .stat-n{color:var(--bad);}\n.stat--warn .stat-n{color:var(--tungsten);}\n"
           ".seclabel{display:flex;align-items:baseline;gap:10px;flex-wrap:wrap;}\n"
           ".sl{font-size:9px;letter-spacing:0.22em;color:var(--tungsten);white-space:nowrap;text-transform:uppercase;}\n"
           ".sl-t{font-size:9.5px;color:var(--ink-faint);}\n"
           ".tbl-wrap{overflow-x:auto;}\n"
           "table{table-layout:fixed;width:100%;border-collapse:collapse;}\n"
           "thead th{font-size:8px;letter-spacing:0.08em;text-transform:uppercase;color:var(--ink-faint);font-weight:400;"
           "vertical-align:bottom;white-space:nowrap;padding:0 9px 6px 0;border-bottom:1.5px solid var(--col-rule);"
           "text-align:start;}\n"
           "thead th.lead{font-size:9px;letter-spacing:0.22em;color:var(--tungsten);}\n"
           "tbody td{font-size:9.5px;padding:8px 9px 8px 0;vertical-align:middle;border-bottom:1px solid var(--hair);}\n"
           "th.end,td.end{padding-right:0;}\nth.num,td.num{text-align:right;}\n"
           "td.dim,td.faint{color:var(--ink-faint);}\n"
           "td.bad,.bad{color:var(--bad);}\ntd.warn,.warn{color:var(--tungsten);}\ntd.ok,.ok{color:var(--ok);}\n"
           ".rpt-foot{display:flex;align-items:center;gap:10px;margin-top:auto;padding-top:13px;"
           "border-top:1px solid var(--hair);}\n"
           ".rpt-foot .fl{font-size:8.5px;letter-spacing:.12em;color:var(--ink-faint);}\n"
           ".rpt-foot .doc{margin-left:auto;}\n"
           "@media print{body{zoom:0.9375;}}";
    return css;
}

std::string chromeCSS(ReportPageSize pageSize) {
    return fmt::format(
        ":root{{--logo-h:56px;--logo-max-w:58%;--foot-logo-h:16px;}}\n"
        ".brand{{display:flex;max-width:var(--logo-max-w);}}\n"
        ".logo{{display:block;height:var(--logo-h);width:auto;max-width:100%;}}\n"
        ".logo--light{{display:none;}}\n"
        ".foot-mark{{height:var(--foot-logo-h);width:auto;display:block;margin:0 5px;position:relative;top:5px;}}\n"
        ".foot-mark--light{{display:none;}}\n"
        "@page{{size:{};margin:25.5pt 30pt 36pt 30pt;}}\n"
        "@media print{{html,body{{background:var(--ink950);}}"
        ".page{{width:auto;max-width:none;min-height:0;padding:0;display:block;}}"
        "*{{print-color-adjust:exact;-webkit-print-color-adjust:exact;}}"
        "thead{{display:table-header-group;}}tfoot{{display:table-footer-group;}}"
        "tr,figure,.stat,.clip,.cs,.prod-f,.elgroup,.caps,.look-note,.reel-head,.day-head,.rpt-head,.src-head,.src-tot,"
        ".seclabel{{page-break-inside:avoid;break-inside:avoid;}}"
        ".rpt-foot{{display:none;}}"
        "h1,h2,.day-head,.reel-head,.src-head,.seclabel{{page-break-after:avoid;break-after:avoid;}}"
        ".tbl-wrap{{overflow:visible;}}}}\n",
        pageSize.cssName());
}

std::string letterSpacingCSS(ReportLanguage language) {
    if (!language.language().usesArabicScript()) return {};
    return "*:not(.lockup-word):not(.lockup-off){letter-spacing:0 !important;}\n";
}

std::string languageCSS(ReportLanguage language) {
    if (language == ReportLanguage::english()) return {};
    std::string css = "\n" + ReportFonts::scriptCSS(language);
    css += "thead th,.stat-l,table.meta th{white-space:normal;overflow-wrap:anywhere;hyphens:auto;}\n";
    css += ".sl-t,.cs-lut{min-width:0;overflow-wrap:anywhere;}\n";
    if (language.isRightToLeft())
        css += ".mono,.sl-t,.src-name,.dest-name,.dest-path,.f-n,.clip-name,.cs-name,.cs-meta,td,.gen,.prod-v,.stat-n"
               "{unicode-bidi:plaintext;}\n";
    return css + letterSpacingCSS(language);
}

std::string lockupHTML(const std::optional<std::string>& accent) {
    const bool own = accent && !accent->empty();
    const std::string bar = own ? *accent : std::string(accentHex);
    const std::string off = own ? *accent : std::string(accentSoftHex);
    return fmt::format(
        "<div class=\"lockup\"><svg class=\"lockup-mark\" width=\"42\" height=\"37\" viewBox=\"0 0 42 37\" "
        "xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"9\" y=\"0\" width=\"14\" height=\"37\" rx=\"4\" "
        "transform=\"skewX(-14)\" fill=\"#FFFFFF\"/><rect x=\"30\" y=\"0\" width=\"7\" height=\"37\" rx=\"3\" "
        "transform=\"skewX(-14)\" fill=\"{}\"/></svg><span class=\"lockup-word\">marlox</span>"
        "<span class=\"lockup-bar\"></span><span class=\"lockup-off mono\" style=\"color:{}\">VUDODUZ</span></div>",
        htmlEscape(bar), htmlEscape(off));
}

std::string footerMarkHTML() {
    return fmt::format("<img class=\"foot-mark foot-mark--dark\" src=\"{}\" alt=\"{}\" />"
                       "<img class=\"foot-mark foot-mark--light\" src=\"{}\" alt=\"{}\" />",
                       footerMarkURI(inkFaintHex), markWordmark, footerMarkURI(paperHex), markWordmark);
}

std::string metaRowHTML(const std::vector<std::pair<std::string, std::string>>& fields, ReportLanguage) {
    if (fields.empty()) return {};
    std::string tracks;
    if (fields.size() == 5) {
        tracks = "minmax(0,1.7fr) minmax(0,1fr) minmax(0,1fr) minmax(0,1fr) minmax(0,1.05fr)";
    } else {
        tracks = "minmax(0,1.7fr)";
        for (std::size_t i = 1; i < fields.size(); ++i) tracks += " minmax(0,1fr)";
    }
    std::string out = "  <section class=\"prod\"><div class=\"prod-grid\" style=\"grid-template-columns:" + tracks + "\">";
    for (const auto& [label, value] : fields)
        out += "<div class=\"prod-f\"><div class=\"prod-k mono\">" + htmlEscape(label) + "</div><div class=\"prod-v\">" +
               htmlEscape(value) + "</div></div>";
    return out + "</div></section>\n";
}

std::string statStripHTML(const std::vector<Stat>& stats, ReportLanguage) {
    if (stats.empty()) return {};
    std::string out = "  <section class=\"stats\">";
    for (const Stat& s : stats) {
        const bool zero = s.value == "0";
        std::string suffix;
        switch (s.kind) {
        case Stat::Kind::plain: break;
        case Stat::Kind::copied: suffix = " stat--ok"; break;
        case Stat::Kind::failed: suffix = zero ? " stat--dim" : " stat--bad"; break;
        case Stat::Kind::warning: suffix = zero ? " stat--dim" : " stat--warn"; break;
        case Stat::Kind::quiet: suffix = " stat--dim"; break;
        case Stat::Kind::incomplete: suffix = " stat--bad"; break;
        }
        out += "<div class=\"stat" + suffix + "\"><div class=\"stat-n\">" + htmlEscape(s.value);
        if (s.unit && !s.unit->empty()) out += "<span class=\"stat-u\">" + htmlEscape(*s.unit) + "</span>";
        out += "</div><div class=\"stat-l mono\">" + htmlEscape(s.label) + "</div></div>";
    }
    return out + "</section>\n";
}

std::string sectionLabelHTML(std::string_view label, const std::optional<std::string>& trailing, ReportLanguage) {
    std::string out = "<div class=\"seclabel\"><span class=\"sl mono\">" + htmlEscape(label) + "</span>";
    if (trailing && !trailing->empty()) out += *trailing;
    return out + "</div>";
}

std::string footerHTML(std::string_view version, std::string_view document, std::string_view stamp,
                       ReportLanguage language) {
    const std::string generated = EngineText("GENERATED BY", {}).text(language);
    return "  <footer class=\"rpt-foot mono\"><span class=\"fl\">" + generated + "</span> " + footerMarkHTML() +
           " <span class=\"fl\">v" + std::string(version) + "</span> <span class=\"fl doc\">" +
           UnicodeText::uppercased(document, language.locale()) + " \u00B7 " + std::string(stamp) +
           "</span></footer>\n";
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace ReportChrome
}  // namespace marlox
