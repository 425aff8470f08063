#include "reports/CameraReportBlocks.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unicode/locid.h>

#include "base/WholeNumbers.h"
#include "media/CodecName.h"
#include "reports/CameraMetaRows.h"
#include "reports/ReportChrome.h"
#include "text/ByteFormat.h"
#include "text/UnicodeText.h"

namespace marlox::CameraReport {

using ReportChrome::htmlEscape;
using ReportChrome::tr;

namespace {

constexpr std::string_view kDot = " \u00B7 ";

// The base64 text of a frame, when the dictionary holds a non-empty one.
const std::string* frame(const ReportClip& clip, std::int64_t index, const Thumbnails& thumbnails) {
    const auto it = thumbnails.find(thumbKey(clip, index));
    return it == thumbnails.end() || it->second.empty() ? nullptr : &it->second;
}

// A data URI is escaped like any text: a hostile thumbnail value cannot leave its attribute.
std::string imageTag(std::string_view cssClass, const std::string& base64) {
    return "<img class=\"" + std::string(cssClass) + "\" src=\"" + htmlEscape(ReportChrome::imageDataURI(base64)) +
           "\" alt=\"\" />";
}

std::string rowHTML(std::string_view label, std::string_view value) {
    return "<tr><th>" + htmlEscape(label) + "</th><td class=\"mono\">" + htmlEscape(value) + "</td></tr>";
}

std::string posixUpper(std::string_view text) { return UnicodeText::uppercased(text, icu::Locale("en_US_POSIX")); }

// "0:10 (250 frames)": the frame count, else the duration times a usable rate; the duration
// alone where neither gives a whole number of frames.
std::string durationValue(const ClipMetadata& meta, ReportLanguage language) {
    if (!meta.durationSec) return std::string(kEmDash);
    std::string value = fmtDur(*meta.durationSec);
    std::optional<std::int64_t> frames;
    if (meta.frameCount && *meta.frameCount >= 1)
        frames = meta.frameCount;
    else if (meta.frameRate && std::isfinite(*meta.frameRate) && *meta.frameRate > 0)
        frames = WholeNumbers::rounded(*meta.durationSec * *meta.frameRate);
    if (frames) value += " " + tr("(%@ frames)", {fmtCount(*frames)}, language);
    return value;
}

std::string reelHTML(const ReportReel& reel, const BlockInputs& inputs) {
    const ReportLanguage language = inputs.language;
    std::string trailing = "<span class=\"reel-chip mono\">" + htmlEscape(reel.name) + "</span>";
    trailing += "<span class=\"reel-sub mono\">" +
                htmlEscape(tr("%lld clips", {reel.clipCount()}, language) + std::string(kDot) +
                           ByteFormat::human(reel.totalBytes())) +
                "</span>";
    if (const auto look = inputs.reelLookNames.find(reel.name);
        look != inputs.reelLookNames.end() && !UnicodeText::trimHorizontal(look->second).empty())
        trailing += "<span class=\"reel-look mono\">LUT \u00B7 " + htmlEscape(look->second) + "</span>";
    std::string out = "    <div class=\"reel\">\n      <div class=\"reel-head\">" +
                      ReportChrome::sectionLabelHTML(tr("Reel", {}, language), trailing, language) + "</div>\n";
    for (const ReportClip& clip : reel.clips) out += clipHTML(clip, inputs);
    return out + "    </div>\n";
}

}  // namespace

std::string thumbKey(const ReportClip& clip, std::int64_t frameIndex) {
    return clipKey(clip) + "#" + std::to_string(frameIndex);
}

std::string thumbnailCapTag(ReportLanguage language) { return tr("NOT RENDERED", {}, language); }

std::string dayHTML(const ReportDay& day, const BlockInputs& inputs) {
    const ReportLanguage language = inputs.language;
    std::string out = "  <section class=\"day\">\n    <div class=\"day-head\"><span class=\"day-date\">" +
                      htmlEscape(dayTitle(day.day, false, language)) + "</span>";
    const std::string sub = tr("%lld reels", {static_cast<std::int64_t>(day.reels.size())}, language) +
                            std::string(kDot) + tr("%lld clips", {day.clipCount()}, language) + std::string(kDot) +
                            tr("%@ total", {ByteFormat::human(day.totalBytes())}, language);
    out += "<span class=\"day-sub mono\">" + htmlEscape(sub) + "</span></div>\n";
    for (const ReportReel& reel : day.reels) out += reelHTML(reel, inputs);
    return out + "  </section>\n";
}

std::string clipHTML(const ReportClip& clip, const BlockInputs& inputs) {
    const ReportLanguage language = inputs.language;
    const std::int64_t n = inputs.framesPerClip;
    const bool pastCap = inputs.pastThumbnailCap.count(clipKey(clip)) > 0;

    std::string strip;
    if (n >= 1) {
        strip = "<div class=\"strip\">";
        for (std::int64_t i = 0; i < n; ++i) {
            if (const std::string* data = frame(clip, i, inputs.thumbnails))
                strip += imageTag("tframe", *data);
            else
                strip += "<div class=\"tframe tframe--ph\">" + placeholderHTML(clip, pastCap, language) + "</div>";
        }
        strip += "</div>";
    }

    std::vector<std::string> rows;
    for (const auto& [label, value] : coreRows(clip, inputs.clock, language)) rows.push_back(rowHTML(label, value));
    for (const MetaRow& row : extendedRows(clip.meta, language)) rows.push_back(rowHTML(row.label, row.value));
    if (const auto note = clip.note(language); note && !note->empty())
        rows.push_back("<tr><th>" + htmlEscape(tr("Note", {}, language)) + "</th><td class=\"note-cell\">" +
                       htmlEscape(*note) + "</td></tr>");

    const std::string name =
        "<div class=\"clip-name mono\" title=\"" + htmlEscape(clip.rel) + "\">" + htmlEscape(clip.name) + "</div>";
    std::string out = "      <figure class=\"clip\">\n";
    if (n < 1) {
        out += "        <div class=\"cmeta cmeta--wide\">" + name + metaColumnsHTML(rows) + "</div>\n";
    } else {
        out += "        " + strip + "<div class=\"cmeta\">" + name + "<table class=\"meta\"><tbody>";
        for (const std::string& row : rows) out += row;
        out += "</tbody></table></div>\n";
    }
    return out + "      </figure>\n";
}

std::string contactCellHTML(const ReportClip& clip, const BlockInputs& inputs) {
    const ReportLanguage language = inputs.language;
    const bool pastCap = inputs.pastThumbnailCap.count(clipKey(clip)) > 0;
    std::string picture;
    for (std::int64_t i = 0; i < std::max<std::int64_t>(inputs.framesPerClip, 1); ++i)
        if (const std::string* data = frame(clip, i, inputs.thumbnails)) {
            picture = imageTag("cs-frame", *data);
            break;
        }
    if (picture.empty())
        picture = "<div class=\"cs-frame cs-frame--ph\">" + placeholderHTML(clip, pastCap, language) + "</div>";

    std::vector<std::string> parts;
    if (clip.meta.durationSec) parts.push_back(fmtDur(*clip.meta.durationSec));
    if (auto resolution = clip.meta.resolutionLabel(language)) parts.push_back(std::move(*resolution));

    std::string out = "      <figure class=\"cs\">" + picture + "<figcaption class=\"cs-name mono\" title=\"" +
                      htmlEscape(clip.rel) + "\">" + htmlEscape(clip.name) + "</figcaption>";
    if (!parts.empty()) {
        std::string caption;
        for (const std::string& part : parts) caption += (caption.empty() ? "" : std::string(kDot)) + part;
        out += "<div class=\"cs-meta mono\">" + htmlEscape(caption) + "</div>";
    }
    return out + "</figure>\n";
}

std::string placeholderHTML(const ReportClip& clip, bool pastThumbnailCap, ReportLanguage language) {
    std::string tag;
    if (pastThumbnailCap)
        tag = thumbnailCapTag(language);
    else if (clip.support == ClipSupport::braw)
        tag = "BRAW";
    else if (clip.support == ClipSupport::audio)
        tag = UnicodeText::uppercased(tr("Audio", {}, language), language.locale());
    else
        tag = posixUpper(clip.ext);
    std::string out = "<div class=\"thumb-ph\"><span class=\"ph-tag mono\">" + htmlEscape(tag) + "</span>";
    if (pastThumbnailCap)
        out += "<span class=\"ph-note mono\">" + htmlEscape(tr("thumbnail cap", {}, language)) + "</span>";
    return out + "</div>";
}

std::string metaColumnsHTML(const std::vector<std::string>& rows) {
    if (rows.empty()) return {};
    const std::size_t count = rows.size();
    const std::size_t tables = std::min<std::size_t>(count, metaColumnCount);
    std::string out = "<div class=\"meta-cols c" + std::to_string(tables) + "\">";
    std::size_t next = 0;
    for (std::size_t t = 0; t < tables; ++t) {
        const std::size_t take = count / tables + (t < count % tables ? 1 : 0);
        out += "<table class=\"meta\"><tbody>";
        for (std::size_t i = 0; i < take; ++i) out += rows[next++];
        out += "</tbody></table>";
    }
    return out + "</div>";
}

std::vector<std::pair<std::string, std::string>> coreRows(const ReportClip& clip, ClockFormat clock,
                                                          ReportLanguage language) {
    const ClipMetadata& meta = clip.meta;
    const auto orDash = [](const std::optional<std::string>& value) { return value ? *value : std::string(kEmDash); };
    std::vector<std::pair<std::string, std::string>> rows;
    const auto add = [&](const char* label, std::string value) {
        rows.emplace_back(tr(label, {}, language), std::move(value));
    };
    add("Camera", orDash(cameraLabel(meta)));
    const std::string badgeText = badge(clip.support, language);
    add("Format", clip.ext.empty() ? badgeText : posixUpper(clip.ext) + std::string(kDot) + badgeText);
    add("Size", ByteFormat::human(clip.sizeBytes));
    add("Duration", durationValue(meta, language));
    add("Resolution", orDash(meta.resolutionLabel(language)));
    add("Frame Rate", meta.frameRate ? fmtFPS(*meta.frameRate, language) : std::string(kEmDash));
    if (meta.frameCount && *meta.frameCount >= 1) add("Frames", std::to_string(*meta.frameCount));
    add("Codec", meta.codec ? CodecName::display(*meta.codec) : std::string(kEmDash));
    add("Start TC", orDash(meta.startTimecode));
    const std::optional<Moment> date = meta.creationDate ? meta.creationDate : clip.fileDate;
    add("Date", date ? clock.dateTime(*date, language) : std::string(kEmDash));
    return rows;
}

}  // namespace marlox::CameraReport
