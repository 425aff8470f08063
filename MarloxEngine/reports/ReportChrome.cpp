#include "reports/ReportChrome.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "base/Base64.h"
#include "base/Utf8.h"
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

// The lockup as a picture, for image-mark letterheads.
std::string headerMarkURI(std::string_view ink) {
    const std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1023\" height=\"256\" viewBox=\"0 0 1023 256\">"
        "<text x=\"0\" y=\"190\" font-family=\"sans-serif\" font-size=\"190\" font-weight=\"600\" fill=\"{}\">{}</text></svg>",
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
           ".chip{display:inline-block;font-family:'IBM Plex Mono',SFMono-Regular,Menlo,monospace;font-size:8.5px;"
           "letter-spacing:0.08em;text-transform:uppercase;border-radius:3px;padding:2px 5px;}\n"
           ".chip--done{color:var(--ok);background:rgba(61,208,126,0.14);}\n"
           ".chip--failed{color:var(--bad);background:rgba(229,72,77,0.16);}\n"
           ".chip--canceled{color:var(--tungsten);background:rgba(240,151,59,0.16);}\n"
           ".chip-mode{display:inline-block;font-size:9px;letter-spacing:0.08em;color:var(--accent-soft);"
           "background:rgba(125,98,206,0.18);border-radius:3px;padding:2px 5px;text-transform:uppercase;}\n"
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

std::string tr(std::string key, std::vector<LocalizedPayload::Arg> args, ReportLanguage language) {
    return EngineText(std::move(key), std::move(args)).text(language);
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
    // A translation may carry "&" or "<": every rendered piece is text, never markup.
    const std::string generated = EngineText("GENERATED BY", {}).text(language);
    return "  <footer class=\"rpt-foot mono\"><span class=\"fl\">" + htmlEscape(generated) + "</span> " +
           footerMarkHTML() + " <span class=\"fl\">v" + htmlEscape(version) + "</span> <span class=\"fl doc\">" +
           htmlEscape(UnicodeText::uppercased(document, language.locale())) + " \u00B7 " + htmlEscape(stamp) +
           "</span></footer>\n";
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: {
            const std::size_t length = Utf8::validSequenceLength(text, at);
            if (length == 0) {
                out += "\uFFFD";
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        }
        ++at;
    }
    return out;
}

std::string transferReportHeading(ReportLanguage language) {
    return EngineText(std::string(transferReportTitle), {}).text(language);
}

std::string cameraReportHeading(ReportLanguage language) {
    return EngineText(std::string(cameraReportTitle), {}).text(language);
}

std::string documentOpenHTML(std::string_view title, const std::vector<std::string_view>& ownRules,
                             ReportPageSize pageSize, ReportLanguage language) {
    std::string out = fmt::format(R"~(<!doctype html><html lang="{}" dir="{}"><head><meta charset="utf-8">)~",
                                  language.htmlLang(), language.isRightToLeft() ? "rtl" : "ltr");
    out += "\n<title>" + htmlEscape(title) + "</title>\n";
    out += "<style>" + styleCSS(pageSize) + "\n";
    for (std::size_t i = 0; i < ownRules.size(); ++i) out += (i ? "\n" : "") + std::string(ownRules[i]);
    out += "\n" + chromeCSS(pageSize) + languageCSS(language) + "</style></head>\n";
    return out + "<body>\n<div class=\"page\">\n";
}

std::string headerHTML(std::string_view title, std::string_view timestamp,
                       const std::optional<std::string>& customLogoBase64, const std::optional<std::string>& accent,
                       bool showBrand, ReportLanguage) {
    std::string brand;
    if (showBrand) {
        if (customLogoBase64 && !customLogoBase64->empty())
            brand = "<img class=\"brand-logo\" src=\"data:image/png;base64," + htmlEscape(*customLogoBase64) +
                    "\" alt=\"\" />";
        else
            brand = lockupHTML(accent);
    }
    return "  <header class=\"rpt-head\">\n    <div class=\"brand-slot\">" + brand +
           "</div>\n    <div class=\"title-block\"><h1>" + htmlEscape(title) + "</h1><div class=\"gen mono\">" +
           htmlEscape(timestamp) + "</div></div>\n  </header>\n  <div class=\"rpt-rule\"></div>\n";
}

std::string headerMarkHTML(const std::optional<std::string>& customLogoBase64, bool show) {
    if (!show) return {};
    if (customLogoBase64 && !customLogoBase64->empty())
        return "<img class=\"logo logo--custom\" src=\"" + htmlEscape(imageDataURI(*customLogoBase64)) + "\" alt=\"\" />";
    return fmt::format("<img class=\"logo logo--dark\" src=\"{}\" alt=\"{}\" />"
                       "<img class=\"logo logo--light\" src=\"{}\" alt=\"{}\" />",
                       headerMarkURI(inkHex), markWordmark, headerMarkURI(paperHex), markWordmark);
}

std::string imageDataURI(std::string_view base64) {
    const std::string_view type = base64.starts_with("/9j/") ? "image/jpeg" : "image/png";
    return "data:" + std::string(type) + ";base64," + std::string(base64);
}

const std::string& tickSVG() {
    static const std::string svg = fmt::format(
        "<svg class=\"tick\" width=\"9\" height=\"9\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"{}\" "
        "stroke-width=\"3.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<path d=\"M4 12.5l5 5L20 6.5\"/></svg>",
        statusGreenHex);
    return svg;
}

const std::string& fileSVG() {
    static const std::string svg = fmt::format(
        "<svg width=\"10\" height=\"10\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.8\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<path d=\"M14 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V8z\"/>"
        "<path d=\"M14 3v5h5\"/></svg>",
        inkFaintHex);
    return svg;
}

ReportLanguage documentLanguage(std::string_view html) {
    const auto open = html.find("<html");
    if (open == std::string_view::npos) return ReportLanguage::english();
    const auto close = html.find('>', open + 5);
    if (close == std::string_view::npos) return ReportLanguage::english();
    const std::string_view tag = html.substr(open + 5, close - open - 5);
    const auto lang = tag.find("lang=\"");
    if (lang == std::string_view::npos) return ReportLanguage::english();
    const auto end = tag.find('"', lang + 6);
    if (end == std::string_view::npos) return ReportLanguage::english();
    const std::string_view code = tag.substr(lang + 6, end - lang - 6);
    if (code == "en") return ReportLanguage::english();
    return ReportLanguage::fromLproj(code);
}

std::optional<std::string> footerPlainText(std::string_view html) {
    constexpr std::string_view opening = "<footer class=\"rpt-foot";
    const auto start = html.find(opening);
    if (start == std::string_view::npos) return std::nullopt;
    const auto gt = html.find('>', start + opening.size());
    if (gt == std::string_view::npos) return std::nullopt;
    const auto end = html.find("</footer>", gt);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inner = html.substr(gt + 1, end - gt - 1);

    // A run of image marks with only white space between (one mark's dark and light variants)
    // gives its alternative text once.
    std::string text;
    bool markTaken = false;
    for (std::size_t at = 0; at < inner.size();) {
        if (inner[at] != '<') {
            std::size_t length = 0;
            const char32_t scalar = Utf8::decode(inner, at, length);
            text.append(inner.substr(at, length));
            if (!u_isUWhiteSpace(static_cast<UChar32>(scalar))) markTaken = false;
            at += length;
            continue;
        }
        const auto tagEnd = inner.find('>', at);
        if (tagEnd == std::string_view::npos) break;
        const std::string_view tag = inner.substr(at + 1, tagEnd - at - 1);
        if (tag.starts_with("img")) {
            if (!markTaken) {
                if (const auto alt = tag.find("alt=\""); alt != std::string_view::npos) {
                    const auto quote = tag.find('"', alt + 5);
                    if (quote != std::string_view::npos) text.append(tag.substr(alt + 5, quote - alt - 5));
                }
                markTaken = true;
            }
        } else {
            markTaken = false;
        }
        at = tagEnd + 1;
    }

    // Ampersand last, so an escaped entity is decoded once.
    for (const auto& [entity, character] : std::array<std::pair<std::string_view, std::string_view>, 5>{
             {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}}) {
        std::string replaced;
        for (std::size_t from = 0;;) {
            const auto hit = text.find(entity, from);
            replaced.append(text, from, hit == std::string::npos ? std::string::npos : hit - from);
            if (hit == std::string::npos) break;
            replaced += character;
            from = hit + entity.size();
        }
        text = std::move(replaced);
    }

    std::string line;
    std::string word;
    const auto flush = [&] {
        if (word.empty()) return;
        if (!line.empty()) line += ' ';
        line += word;
        word.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const char32_t scalar = Utf8::decode(text, at, length);
        if (u_isUWhiteSpace(static_cast<UChar32>(scalar))) flush();
        else word.append(text, at, length);
        at += length;
    }
    flush();
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace ReportChrome
}  // namespace marlox
