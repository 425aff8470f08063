#include "verify/VerifyRecordDocument.h"

#include <array>
#include <filesystem>

#include "base/PathText.h"
#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::VerifyRecordDocument {

namespace {

using BucketKind = VerifyRecord::BucketKind;
using ReportChrome::htmlEscape;

constexpr std::string_view kOwnCSS =
    ".vr-verdict{margin:18px 0 12px;padding:14px 16px;border-radius:10px;border:1px solid var(--hair);background:var(--panel);break-inside:avoid;}\n"
    ".vr-verdict.vr-bad{border-color:rgba(229,72,77,0.55);background:rgba(229,72,77,0.08);}\n"
    ".vr-verdict.vr-ok{border-color:rgba(61,208,126,0.45);background:rgba(61,208,126,0.06);}\n"
    ".vr-verdict.vr-warn{border-color:rgba(240,151,59,0.45);background:rgba(240,151,59,0.06);}\n"
    ".vr-head{font-size:17px;letter-spacing:.06em;font-weight:600;}\n"
    ".vr-bad .vr-head{color:var(--bad);} .vr-ok .vr-head{color:var(--ok);} .vr-warn .vr-head{color:var(--tungsten);}\n"
    ".vr-sum{margin:6px 0 0;font-size:12px;line-height:1.5;color:var(--ink);}\n"
    ".vr-against{margin:4px 0 0;font-size:11px;line-height:1.5;color:var(--ink-dim);}\n"
    ".vr-line{margin-top:8px;font-size:10px;color:var(--ink-dim);}\n"
    ".vr-reasons{margin:4px 0 12px;padding-left:16px;font-size:11px;line-height:1.5;color:var(--bad);}\n"
    ".vr-reasons li{margin-bottom:3px;break-inside:avoid;}\n"
    ".vr-note{font-size:11px;line-height:1.5;color:var(--tungsten);margin:8px 0;}\n"
    ".vr-gen{font-size:11px;line-height:1.5;color:var(--ink);margin:8px 0;}\n"
    ".vr-blk{margin-top:16px;}\n"
    ".vr-strength{margin:6px 0 0;font-size:11px;line-height:1.5;color:var(--ink);}\n"
    ".vr-kv{width:100%;border-collapse:collapse;margin-top:6px;font-size:10px;}\n"
    ".vr-kv th{text-align:start;font-weight:500;color:var(--ink-faint);padding:3px 10px 3px 0;width:120px;vertical-align:top;}\n"
    ".vr-kv td{color:var(--ink);padding:3px 0;word-break:break-all;}\n"
    ".vr-list{margin:6px 0 0;padding-left:16px;font-size:9.5px;color:var(--ink-dim);}\n"
    ".vr-files{width:100%;border-collapse:collapse;margin-top:6px;font-size:9px;}\n"
    ".vr-files td{padding:2px 0;border-bottom:1px solid var(--hair);vertical-align:top;}\n"
    ".vr-files td.p{color:var(--ink);word-break:break-all;padding-inline-end:10px;}\n"
    ".vr-files td.d{color:var(--ink-faint);word-break:break-all;width:45%;}\n"
    ".vr-more{font-size:10px;color:var(--tungsten);margin:6px 0 0;}\n"
    ".vr-foot-note{font-size:9.5px;line-height:1.5;color:var(--ink-faint);margin-top:18px;}";

constexpr std::array<BucketKind, 8> kPrintOrder{BucketKind::changed,     BucketKind::missing,       BucketKind::renamed,
                                                BucketKind::unreadable,  BucketKind::notInRecord,   BucketKind::noFingerprint,
                                                BucketKind::extraInCandidate, BucketKind::matched};

std::string in(ReportLanguage language, std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).text(language);
}



std::string stamp(Moment moment, ClockFormat clock, ReportLanguage language) { return clock.stamp(moment, false, language); }

std::string verdictClass(VerifyRecord::Verdict verdict) {
    switch (verdict) {
    case VerifyRecord::Verdict::verified: return "ok";
    case VerifyRecord::Verdict::notVerified: return "bad";
    case VerifyRecord::Verdict::couldNotVerify: return "warn";
    }
    return "warn";
}

std::string verdictLine(const VerifyRecord& r, ReportLanguage L) {
    std::vector<std::string> parts;
    if (r.recordFormat) parts.push_back(VerifyFolder::displayText(*r.recordFormat).text(L));
    if (r.recordCount > 1)
        parts.push_back(r.recordFormat == VerifyFolder::ManifestKind::ascmhl ? in(L, "all %lld generations", {r.recordCount})
                                                                              : in(L, "%lld records", {r.recordCount}));
    if (r.check == VerifyRecord::Check::compare) parts.push_back(r.compareModeText(L));
    else if (!r.algorithms.empty()) parts.push_back(VerifyFolder::kindNames(r.algorithms));
    parts.push_back(ByteFormat::human(r.bytesChecked));
    parts.push_back(VerifyRecord::durationText(r.durationMs));
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " \u00B7 ") + p;
    return out;
}

std::string heading(std::string_view title) {
    return "<div class=\"seclabel\"><span class=\"sl mono\">" + htmlEscape(title) + "</span></div>";
}

}  // namespace

std::string html(const VerifyRecord& r, ReportLanguage L, ReportPageSize pageSize, ClockFormat clock, Moment generated) {
    const std::string title = VerifyRecord::title(L);
    std::string out = "<!doctype html><html lang=\"" + std::string(L.htmlLang()) + "\" dir=\"" + std::string(L.dir()) +
                      "\"><head><meta charset=\"utf-8\">\n<title>" + htmlEscape(title) + "</title>\n<style>" +
                      ReportChrome::styleCSS(pageSize) + "\n" + std::string(kOwnCSS) + "\n" +
                      ReportChrome::chromeCSS(pageSize) + ReportChrome::languageCSS(L) +
                      "</style></head>\n<body>\n<div class=\"page\">\n";
    out += "  <header class=\"rpt-head\">\n    <div class=\"brand-slot\">" + ReportChrome::lockupHTML() + "</div>\n" +
           "    <div class=\"title-block\"><h1>" + htmlEscape(title) + "</h1><div class=\"gen mono\">" +
           htmlEscape(stamp(r.finishedAt, clock, L)) + "</div></div>\n  </header>\n  <div class=\"rpt-rule\"></div>\n";

    std::vector<std::pair<std::string, std::string>> meta;
    switch (r.check) {
    case VerifyRecord::Check::manifest:
        meta = {{in(L, "Folder"), PathText::lastComponent(r.target)},
                {in(L, "Record"), r.recordFormat ? VerifyFolder::displayText(*r.recordFormat).text(L) : "\u2014"},
                {in(L, "Algorithm"), VerifyFolder::kindNames(r.algorithms)}};
        break;
    case VerifyRecord::Check::storedFingerprints:
        meta = {{in(L, r.targetIsFile ? "File" : "Folder"), PathText::lastComponent(r.target)},
                {in(L, "Verified against"), in(L, "stored fingerprints")},
                {in(L, "Algorithm"), VerifyFolder::kindNames(r.algorithms)}};
        break;
    case VerifyRecord::Check::compare:
        meta = {{in(L, "Reference"), PathText::lastComponent(r.reference.value_or(""))},
                {in(L, "Candidate"), PathText::lastComponent(r.target)},
                {in(L, "Compared by"), r.compareModeText(L)}};
        break;
    }
    const bool ran = r.verdict != VerifyRecord::Verdict::couldNotVerify;
    if (ran) {
        meta.emplace_back(in(L, "Took"), VerifyRecord::durationText(r.durationMs));
        meta.emplace_back(in(L, "Bytes checked"), ByteFormat::human(r.bytesChecked));
    }
    out += ReportChrome::metaRowHTML(meta, L);

    out += "  <section class=\"vr-verdict vr-" + verdictClass(r.verdict) + "\"><div class=\"vr-head mono\">" +
           htmlEscape(UnicodeText::uppercased(r.headline(L), L.locale())) + "</div><p class=\"vr-sum\">" +
           htmlEscape(r.summary(L)) + "</p>";
    if (ran)
        out += "<p class=\"vr-against\">" + htmlEscape(r.against(L)) + "</p><div class=\"vr-line mono\">" +
               htmlEscape(verdictLine(r, L)) + "</div>";
    out += "</section>\n";

    if (const auto reasons = r.reasons(L); !reasons.empty()) {
        out += "  <ul class=\"vr-reasons\">";
        for (const auto& reason : reasons) out += "<li>" + htmlEscape(reason) + "</li>";
        out += "</ul>\n";
    }
    if (!r.buckets.empty()) {
        std::vector<ReportChrome::Stat> stats;
        for (const auto& b : r.buckets) {
            using Kind = ReportChrome::Stat::Kind;
            const Kind kind = b.kind == BucketKind::matched ? Kind::copied : b.failsTheCheck ? Kind::failed : Kind::quiet;
            stats.push_back({std::to_string(b.count()), std::nullopt, r.label(b.kind, L), kind});
        }
        out += ReportChrome::statStripHTML(stats, L);
    }
    for (const auto& note : r.notes(L)) out += "  <p class=\"vr-note\">" + htmlEscape(note) + "</p>\n";
    if (const auto note = r.generationNote(L)) out += "  <p class=\"vr-gen\">" + htmlEscape(*note) + "</p>\n";
    out += "  <section class=\"vr-blk\">" + heading(in(L, "What this proves")) + "<p class=\"vr-strength\">" +
           htmlEscape(r.strength(L)) + "</p></section>\n";

    out += "  <section class=\"vr-blk\">" + heading(in(L, "What was checked")) + "<table class=\"vr-kv\"><tbody>";
    for (const auto& [label, value] : r.metaRows(L, clock))
        out += "<tr><th>" + htmlEscape(label) + "</th><td class=\"mono\">" + htmlEscape(value) + "</td></tr>";
    if (r.recordPaths.size() >= 2) {
        std::string files;
        for (const auto& path : r.recordPaths)
            files += (files.empty() ? "" : "<br>") + htmlEscape(PathText::lastComponent(path));
        out += "<tr><th>" + htmlEscape(in(L, "Record files")) + "</th><td class=\"mono\">" + files + "</td></tr>";
    }
    out += "</tbody></table></section>\n";

    if (!r.scanFailures.empty()) {
        out += "  <section class=\"vr-blk\">" + heading(in(L, "Places that would not read")) + "<ul class=\"vr-list mono\">";
        for (const auto& failure : r.scanFailures) out += "<li>" + htmlEscape(Bidi::stripped(failure)) + "</li>";
        out += "</ul></section>\n";
    }
    for (BucketKind kind : kPrintOrder) {
        const VerifyRecord::Bucket* b = r.bucket(kind);
        if (!b || b->entries.empty()) continue;
        out += "  <section class=\"vr-blk\">" +
               ReportChrome::sectionLabelHTML(r.label(kind, L) + " \u00B7 " + std::to_string(b->count()),
                                              "<span class=\"sl-t\">" + htmlEscape(r.meaning(kind, L)) + "</span>", L) +
               "<table class=\"vr-files\"><tbody>";
        for (std::size_t i = 0; i < b->entries.size() && i < rowCap; ++i) {
            const VerifyRecord::Entry& e = b->entries[i];
            std::string path = e.path;
            if (e.renamedTo) path += " \u2192 " + *e.renamedTo;
            VerifyRecord::Entry detail = e;
            detail.path.clear();
            detail.renamedTo.reset();
            out += "<tr><td class=\"mono p\">" + htmlEscape(path) + "</td><td class=\"mono d\">" +
                   htmlEscape(r.entryLine(detail, kind, L)) + "</td></tr>";
        }
        out += "</tbody></table>";
        if (b->entries.size() > rowCap)
            out += "<p class=\"vr-more\">" +
                   htmlEscape(in(L, "… and %lld more, not printed here. The Text and JSON forms of this record list every file.",
                                 {static_cast<std::int64_t>(b->entries.size() - rowCap)})) +
                   "</p>";
        out += "</section>\n";
    }
    out += "  <p class=\"vr-foot-note\">" +
           htmlEscape(in(L, "A record of one check at one moment: what it re-read and what it found. It is not a guarantee "
                            "about the future of these files.")) +
           "</p>\n";
    out += ReportChrome::footerHTML(r.appVersion, title, stamp(generated, clock, L), L);
    return out + "</div>\n</body></html>\n";
}

}  // namespace marlox::VerifyRecordDocument
