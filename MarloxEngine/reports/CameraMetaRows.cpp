#include "reports/CameraMetaRows.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <unicode/gregocal.h>

#include "base/WholeNumbers.h"
#include "reports/EditorialTimecode.h"
#include "text/Clock.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::CameraReport {

namespace {

// The local noon of a strictly written "yyyy-MM-dd" day that exists in the calendar.
std::optional<Moment> dayNoon(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    int fields[3] = {0, 0, 0};
    const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i)
        for (char c : day.substr(spans[i].first, spans[i].second)) {
            if (c < '0' || c > '9') return std::nullopt;
            fields[i] = fields[i] * 10 + (c - '0');
        }
    auto calendar = Clock::calendar();
    if (!calendar) return std::nullopt;
    calendar->setLenient(false);
    calendar->clear();
    // Noon, because some zones skip midnight on the day their clocks change.
    calendar->set(fields[0], fields[1] - 1, fields[2], 12, 0, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate when = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return momentFromEpoch(when / 1000.0);
}

}  // namespace

std::string fmtDur(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return std::string(kEmDash);
    const auto whole = WholeNumbers::rounded(seconds);
    if (!whole) return std::string(kEmDash);
    const std::int64_t t = *whole;
    if (t < 3600) return fmt::format("{}:{:02}", t / 60, t % 60);
    return fmt::format("{}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60);
}

std::string fmtFPS(double fps, ReportLanguage language) {
    if (!std::isfinite(fps) || !(fps > 0)) return std::string(kEmDash);
    return EngineText("%@ fps", {ReportALE::fmtFPS(fps)}).text(language);
}

std::string fmtCount(std::int64_t count) {
    const std::string digits = fmt::format("{}", count);
    const std::size_t sign = count < 0 ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::optional<std::string> cameraLabel(const ClipMetadata& meta) {
    const std::string make = UnicodeText::trimmingWhitespace(meta.cameraMake.value_or(""));
    const std::string model = UnicodeText::trimmingWhitespace(meta.cameraModel.value_or(""));
    if (make.empty() && model.empty()) return std::nullopt;
    if (make.empty()) return model;
    if (model.empty()) return make;
    if (UnicodeText::hasPrefix(UnicodeText::lowercased(model), UnicodeText::lowercased(make))) return model;
    return make + " " + model;
}

std::string dayTitle(std::string_view day, bool iso, std::optional<ReportLanguage> language) {
    if (day == "Undated") return language ? EngineText("Undated", {}).text(*language) : appText("Undated");
    const auto noon = dayNoon(day);
    if (!noon) return std::string(day);
    std::string title = ClockFormat::wordDate(*noon, "EEE, MMM d yyyy", "EEE MMM d yyyy", language);
    if (iso) title += "  \u00B7  " + std::string(day);
    return title;
}

std::string fmtDecimal(double value) {
    if (!std::isfinite(value)) return "";
    const double whole = std::round(value);
    if (std::fabs(value - whole) < 0.005) return fmt::format("{:.0f}", whole);
    return fmt::format("{:.2f}", value);
}

std::vector<MetaRow> extendedRows(const ClipMetadata& meta, ReportLanguage language) {
    std::vector<MetaRow> rows;
    const auto add = [&](std::string label, const std::optional<std::string>& value, std::string aleColumn) {
        if (!value || UnicodeText::trimmingWhitespace(*value).empty()) return;
        rows.push_back({EngineText(std::move(label), {}).text(language), *value, std::move(aleColumn)});
    };
    const auto integer = [](const std::optional<std::int64_t>& v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        return fmt::format("{}", *v);
    };
    const auto decimal = [](const std::optional<double>& v, std::string_view unit) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        const std::string text = fmtDecimal(*v);
        return text.empty() ? text : text + std::string(unit);
    };

    add("ISO", integer(meta.iso), "ASA");
    add("EI", integer(meta.exposureIndex), "Exposure Index");
    add("White Bal", meta.whiteBalanceKelvin ? std::optional(fmt::format("{}K", *meta.whiteBalanceKelvin)) : std::nullopt,
        "White Point");
    add("Tint", decimal(meta.whiteBalanceTint, ""), "Tint");
    add("Shutter", meta.shutterAngle ? decimal(meta.shutterAngle, "\xC2\xB0") : meta.shutterSpeed, "Shutter");
    add("Lens", meta.lensLabel(), "Lens Type");
    add("Focal Len", decimal(meta.focalLengthMM, " mm"), "Focal Length");
    add("Iris", meta.aperture, "Iris");
    add("ND", meta.ndFilter, "ND Filter");
    add("Color Space", meta.colorSpace, "Color Space");
    add("Gamma", meta.gamma, "Gamma");
    add("Bit Depth",
        meta.bitDepth ? std::optional(EngineText("%lld-bit", {*meta.bitDepth}).text(language)) : std::nullopt,
        "Bit Depth");
    add("Audio Ch", integer(meta.audioChannels), "Audio Channels");
    add("Scene", meta.scene, "Scene");
    add("Take", meta.take, "Take");
    add("Slate", meta.slate, "Slate");
    return rows;
}

}  // namespace marlox::CameraReport
