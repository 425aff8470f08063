#include "reports/CameraReportDocument.h"

#include <algorithm>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "reports/CameraMetaRows.h"
#include "reports/ReportChrome.h"
#include "reports/ReportFit.h"
#include "reports/ReportSections.h"
#include "text/ByteFormat.h"

namespace marlox::CameraReport {

using ReportChrome::htmlEscape;
using ReportChrome::tr;

namespace {

constexpr std::string_view kAtLeast = "\u2265 ";

std::vector<ReportChrome::Stat> stats(const CameraReportModel& model, ReportLanguage language) {
    const auto count = [&](std::int64_t value, const char* label) {
        return ReportChrome::Stat{std::to_string(value), std::nullopt, tr(label, {}, language),
                                  ReportChrome::Stat::Kind::plain};
    };
    std::vector<ReportChrome::Stat> out{
        count(model.dayCount(), "Shoot Days"), count(model.reelCount(), "Reels"), count(model.clipCount(), "Clips"),
        Report::sizeStat(ByteFormat::human(model.totalBytes()), tr("Size", {}, language))};
    if (const auto runtime = model.runtime(); runtime.seconds > 0)
        out.push_back({std::string(runtime.complete ? "" : kAtLeast) + fmtDur(runtime.seconds), std::nullopt,
                       tr("Runtime", {}, language), ReportChrome::Stat::Kind::plain});
    if (const auto frames = model.totalFrames(); frames.frames >= 1)
        out.push_back({std::string(frames.complete ? "" : kAtLeast) + fmtCount(frames.frames), std::nullopt,
                       tr("Frames", {}, language), ReportChrome::Stat::Kind::plain});
    return out;
}

bool capHit(const std::optional<ReportCap>& cap) { return cap && cap->wasHit(); }

std::string capsHTML(const CameraReportModel& model, ReportLanguage language) {
    const auto lines = capSummaryLines(model, language);
    if (lines.empty()) return {};
    const std::string heading = capHit(model.metadataCap) || capHit(model.thumbnailCap)
                                    ? tr("Incomplete report: limits were reached", {}, language)
                                    : tr("Incomplete report: part of the footage could not be read", {}, language);
    std::string out =
        "  <section class=\"caps\">\n    <div class=\"caps-head mono\">" + htmlEscape(heading) + "</div>\n";
    for (const std::string& line : lines) out += "    <div class=\"caps-line\">" + htmlEscape(line) + "</div>\n";
    return out + "  </section>\n";
}

// The keys of the clips after the first `covered` of allClips, when the thumbnail cap was hit.
std::set<std::string> uncoveredKeys(const CameraReportModel& model, const std::vector<ReportClip>& clips) {
    std::set<std::string> keys;
    if (!capHit(model.thumbnailCap)) return keys;
    const auto covered = static_cast<std::uint64_t>(std::max<std::int64_t>(model.thumbnailCap->covered, 0));
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (i >= covered) keys.insert(clipKey(clips[i]));
    return keys;
}

std::string contactSheetHTML(const std::vector<ReportClip>& clips, const DocumentOptions& options,
                             const BlockInputs& inputs) {
    if (clips.empty() || options.thumbnailCount <= 0) return {};
    const ReportLanguage language = options.language;
    std::optional<std::string> lookName = options.look ? options.look->reportName(language) : std::nullopt;
    if (!lookName) lookName = options.lutName;
    std::optional<std::string> trailing;
    if (lookName && !lookName->empty())
        trailing = "<span class=\"cs-lut mono\">LUT \u00B7 " + htmlEscape(*lookName) + "</span>";
    std::string out = "  <section class=\"contact\">\n    " +
                      ReportChrome::sectionLabelHTML(tr("Contact Sheet", {}, language), trailing, language) +
                      "\n    <div class=\"grid\">\n";
    for (const ReportClip& clip : clips) out += contactCellHTML(clip, inputs);
    return out + "    </div>\n  </section>\n";
}

}  // namespace

std::vector<std::string> scanFailureLines(const CameraReportModel& model, ReportLanguage language) {
    std::vector<std::string> lines;
    if (!model.scanFailures || model.scanFailures->empty()) return lines;
    const auto& failures = *model.scanFailures;
    lines.push_back(
        tr("Part of the footage could not be read, so clips inside these places may be missing from this "
           "report. That is not a report that they are absent from the card.",
           {}, language));
    for (std::size_t i = 0; i < std::min(failures.size(), scanFailureLineLimit); ++i)
        lines.push_back(failures[i].rel + ": " + failures[i].text.text(language));
    if (failures.size() > scanFailureLineLimit)
        lines.push_back(tr("\u2026and %@ more not listed here.",
                           {std::to_string(failures.size() - scanFailureLineLimit)}, language));
    return lines;
}

std::vector<std::string> capSummaryLines(const CameraReportModel& model, ReportLanguage language) {
    std::vector<std::string> lines;
    if (const auto& cap = model.metadataCap; capHit(cap))
        lines.push_back(
            tr("%@ of %lld clips were NOT probed for metadata. This report stops after %lld. Those clips "
               "show no duration, resolution, codec or timecode below. That is this report's limit, not a "
               "fault in the footage, and it is not a report that those clips failed to decode.",
               {std::to_string(cap->skipped()), cap->total, cap->limit}, language));
    if (const auto& cap = model.thumbnailCap; capHit(cap))
        lines.push_back(
            tr("%@ of %lld clips have NO thumbnail here. This report extracts frames for the first %lld. "
               "Their frames are marked \u201C%@\u201D, which is different from a clip that could not be "
               "decoded.",
               {std::to_string(cap->skipped()), cap->total, cap->limit, thumbnailCapTag(language)}, language));
    for (std::string& line : scanFailureLines(model, language)) lines.push_back(std::move(line));
    return lines;
}

std::string cameraCSS() {
    using ReportFit::px;
    std::string css;
    css.reserve(6 * 1024);
    css +=
        "/* The banner of an incomplete report: tungsten, the colour of a limit rather than a fault. */\n"
        ".caps{margin-top:14px;padding:11px 13px;background:var(--panel);border-radius:8px;"
        "border-left:3px solid var(--tungsten);}\n"
        ".caps-head{font-size:9px;letter-spacing:0.22em;text-transform:uppercase;color:var(--tungsten);}\n"
        ".caps-line{font-size:9.5px;line-height:1.45;color:var(--ink-dim);margin-top:4px;}\n"
        ".empty{padding:30px;text-align:center;color:var(--ink-faint);border:1px dashed rgba(242,241,245,0.18);"
        "border-radius:8px;margin-top:14px;}\n"
        ".contact{margin-top:15px;}\n"
        ".cs-lut{margin-left:auto;font-size:9px;color:var(--ink-faint);}\n";
    css += fmt::format(".grid{{display:grid;grid-template-columns:repeat({},1fr);gap:{}px;margin-top:9px;}}\n",
                       contactColumns, px(contactGapPx));
    css +=
        ".cs{margin:0;}\n"
        "/* Frames are contained in a 16:9 box, never cropped: a letterboxed shot keeps its edges. */\n"
        ".cs-frame{display:block;width:100%;aspect-ratio:16/9;object-fit:contain;border-radius:3px;"
        "background:var(--panel);box-shadow:inset 0 0 0 1px rgba(242,241,245,0.14);}\n";
    css += fmt::format(
        "/* An empty tile is exactly one frame high, so a missing frame never shortens its row. */\n"
        ".cs-frame--ph{{height:{}px;display:flex;align-items:center;justify-content:center;}}\n",
        px(contactFrameHeight));
    css +=
        ".cs-name{margin:3px 0 0;font-size:8px;line-height:1.25;color:var(--ink-dim);word-break:break-all;}\n"
        ".cs-meta{margin:2px 0 0;font-size:8px;color:var(--ink-faint);}\n"
        ".day-head{display:flex;align-items:baseline;gap:10px;flex-wrap:wrap;margin-top:20px;padding-top:12px;"
        "border-top:1px solid var(--hair);}\n"
        ".day-date{font-size:12.5px;font-weight:600;color:var(--ink);}\n"
        ".day-sub{font-size:9.5px;color:var(--ink-faint);}\n"
        ".reel-head{margin-top:10px;}\n"
        ".reel-head .seclabel{align-items:center;}\n"
        ".reel-chip{font-size:10px;letter-spacing:0.1em;color:var(--accent-soft);background:rgba(125,98,206,0.18);"
        "border-radius:4px;padding:3px 9px;}\n"
        ".reel-sub{font-size:9.5px;color:var(--ink-faint);}\n"
        ".reel-look{font-size:9px;color:var(--accent-soft);}\n";
    css += fmt::format(
        "/* A clip is one card (filmstrip and panel, no gap) that never splits across pages. */\n"
        ".clip{{display:grid;grid-template-columns:1fr {}px;align-items:stretch;border-radius:4px;"
        "overflow:hidden;margin:10px 0 0;break-inside:avoid;page-break-inside:avoid;}}\n",
        px(clipMetaWidthPx));
    css += ".reel-head + .clip{margin-top:12px;}\n";
    css += fmt::format(
        "/* The 1 px gap shows the dark background as the separators between frames. */\n"
        ".strip{{display:grid;grid-template-columns:repeat({},1fr);gap:{}px;background:#0F0E14;"
        "align-content:start;overflow:hidden;}}\n",
        stripColumns, px(stripGapPx));
    css += ".tframe{display:block;width:100%;aspect-ratio:16/9;object-fit:contain;background:var(--panel);}\n";
    css += fmt::format(".tframe--ph{{height:{}px;display:flex;align-items:center;justify-content:center;}}\n",
                       px(stripFrameHeight));
    css +=
        ".thumb-ph{display:flex;flex-direction:column;align-items:center;justify-content:center;gap:3px;"
        "padding:6px;text-align:center;}\n"
        ".ph-tag{font-size:9px;letter-spacing:0.08em;color:var(--accent-soft);}\n"
        ".ph-note{font-size:7px;letter-spacing:0.06em;text-transform:uppercase;color:var(--tungsten);}\n"
        ".cmeta{display:block;padding:9px 10px 9px 12px;background:var(--panel);min-width:0;}\n"
        ".cmeta--wide{grid-column:1 / -1;padding:9px 12px;}\n"
        ".clip-name{margin:0 0 6px;font-size:7.5px;line-height:1.3;color:var(--ink);word-break:break-all;}\n"
        "/* The metadata table drops the chrome's row rules and wraps values rather than cutting them;\n"
        "   labels are upper case by style only, so the text layer keeps them as written. */\n"
        "table.meta{width:100%;border-collapse:collapse;table-layout:fixed;}\n"
        "table.meta th{width:58px;text-align:left;font-weight:400;vertical-align:baseline;"
        "font-family:'IBM Plex Mono',SFMono-Regular,Menlo,monospace;font-size:7px;line-height:1.3;"
        "letter-spacing:0.1em;text-transform:uppercase;color:var(--ink-faint);padding:0 6px 3.6px 0;"
        "white-space:nowrap;border:0;}\n"
        "table.meta td{vertical-align:baseline;font-family:'IBM Plex Mono',SFMono-Regular,Menlo,monospace;"
        "font-size:8px;line-height:1.3;color:var(--ink);padding:0 0 3.6px;overflow-wrap:anywhere;border:0;}\n"
        "table.meta tr:last-child th,table.meta tr:last-child td{padding-bottom:0;}\n"
        "td.note-cell{color:var(--tungsten);white-space:normal;}\n"
        ".meta-cols{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:0 14px;align-items:start;}\n"
        ".meta-cols.c1{grid-template-columns:minmax(0,1fr);}\n"
        ".meta-cols.c2{grid-template-columns:repeat(2,minmax(0,1fr));}\n"
        ".meta-cols.c3{grid-template-columns:repeat(3,minmax(0,1fr));}\n"
        "/* The column classes are repeated: they outrank the bare .meta-cols. */\n"
        "@media (max-width:640px){.clip{grid-template-columns:1fr;}.grid{grid-template-columns:repeat(2,1fr);}"
        ".meta-cols,.meta-cols.c1,.meta-cols.c2,.meta-cols.c3{grid-template-columns:minmax(0,1fr);}}\n";
    css += fmt::format(
        "/* Print keeps no grid item whole across pages: on paper the contact sheet is rows of inline blocks, the\n"
        "   gutter each cell's right padding, taken back by the container's negative margins; a zero font size\n"
        "   stops the white space between cells from pushing the last one onto a new line. */\n"
        "@media print{{.grid{{display:block;font-size:0;margin-right:-{0}px;margin-bottom:-{0}px;}}"
        ".grid>.cs{{display:inline-block;vertical-align:top;font-size:8px;width:{1}%;padding-right:{0}px;"
        "margin-bottom:{0}px;}}}}",
        px(contactGapPx), px(100.0 / contactColumns));
    return css;
}

std::string renderHTML(const CameraReportModel& model, const DocumentOptions& options, Moment generatedAt) {
    const ReportLanguage language = options.language;
    const std::string title = ReportChrome::cameraReportHeading(language);
    const std::vector<ReportClip> clips = model.allClips();
    const std::set<std::string> uncovered = uncoveredKeys(model, clips);
    const BlockInputs inputs{options.thumbnails, std::max<std::int64_t>(options.thumbnailCount, 0),
                             options.clock,      options.reelLookNames,
                             uncovered,          language};

    std::size_t pictures = 0;
    for (const auto& [key, data] : options.thumbnails) pictures += data.size();
    std::string out;
    // Hundreds of frames travel inside: grow one text rather than copy pieces around.
    out.reserve(64 * 1024 + pictures * 2 + clips.size() * 4096);
    out += "<!doctype html><html lang=\"" + htmlEscape(language.htmlLang()) + "\" dir=\"" +
           std::string(language.dir()) + "\"><head><meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + htmlEscape(title) + "</title>\n";
    out += "<style>" + ReportChrome::styleCSS(options.pageSize) + "\n" + cameraCSS() + "\n" +
           ReportChrome::chromeCSS(options.pageSize) + ReportChrome::languageCSS(language) +
           "</style></head>\n<body>\n<div class=\"page\">\n";

    const std::string stamp = options.clock.stamp(generatedAt, false, language);
    const bool ownLogo = options.logoPNGBase64 && !options.logoPNGBase64->empty();
    out += ReportChrome::headerHTML(title, stamp, ownLogo ? options.logoPNGBase64 : std::nullopt, std::nullopt,
                                    options.branding.showLogo, language);
    out += Report::productionMetaHTML(options.branding.production, language);
    out += ReportChrome::statStripHTML(stats(model, language), language);
    out += capsHTML(model, language);
    out += contactSheetHTML(clips, options, inputs);
    for (const ReportDay& day : model.days) out += dayHTML(day, inputs);
    if (model.days.empty())
        out += "  <section class=\"day\"><div class=\"empty\">" +
               htmlEscape(tr("No clips found in the selected footage.", {}, language)) + "</div></section>\n";
    out += ReportChrome::footerHTML(options.appVersion, title, stamp, language);
    out += "</div>\n</body></html>";
    return out;
}

}  // namespace marlox::CameraReport
