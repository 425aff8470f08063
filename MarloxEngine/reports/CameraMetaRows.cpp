#include "reports/CameraMetaRows.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::CameraReport {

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
