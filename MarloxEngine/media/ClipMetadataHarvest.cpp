#include "media/ClipMetadataHarvest.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/PosixNumber.h"
#include "text/UnicodeText.h"

namespace marlox::ClipMetadataHarvest {

namespace {

constexpr std::array<std::string_view, 19> vendorPrefixes{
    "com.blackmagicdesign.camera.", "com.blackmagicdesign.", "com.apple.quicktime.", "com.arri.camera.", "com.arri.",
    "com.sony.camera.", "com.sony.", "com.panasonic.camera.", "com.panasonic.", "com.canon.camera.", "com.canon.",
    "com.reddigitalcinema.", "com.red.", "com.zcam.", "com.dji.", "com.gopro.", "com.atomos.", "com.nikon.",
    "com.fujifilm."};

constexpr std::array<std::string_view, 13> placeholders{"n/a",     "na", "none", "null", "nil", "unknown", "unspecified",
                                                        "reserved", "undefined", "-", "--", "0000", "not set"};

constexpr std::array<std::string_view, 5> mediaFamilies{"mem", "memory camcorder", "professional disc", "sxs",
                                                        "sxs memory"};

bool isPlaceholder(std::string_view trimmed) {
    const std::string lower = UnicodeText::lowercased(trimmed);
    for (const auto placeholder : placeholders)
        if (lower == placeholder) return true;
    return false;
}

// Each code point of valid UTF-8 in turn; a byte that starts no valid sequence comes as a negative value.
template <typename Visit> void eachCodePoint(std::string_view text, Visit visit) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
        visit(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
}

bool inCategories(UChar32 c, std::uint32_t mask) { return c >= 0 && (U_GET_GC_MASK(c) & mask) != 0; }

std::optional<std::int64_t> nearestIn(const std::optional<double>& value, double low, double high) {
    if (!value) return std::nullopt;
    const double rounded = std::round(*value);
    if (!(rounded >= low && rounded <= high)) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<double> within(const std::optional<double>& value, double low, double high) {
    if (!value || !(*value >= low && *value <= high)) return std::nullopt;
    return value;
}

template <typename T> void fill(std::optional<T>& field, const std::optional<T>& value) {
    if (!field && value) field = value;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void set(Target target, const std::string& value, ClipMetadata& meta) {
    switch (target) {
        case Target::iso: return fill(meta.iso, nearestIn(number(value), 1, 1'000'000));
        case Target::exposureIndex: return fill(meta.exposureIndex, nearestIn(number(value), 1, 1'000'000));
        case Target::whiteBalanceKelvin: return fill(meta.whiteBalanceKelvin, nearestIn(number(value), 1000, 50'000));
        case Target::whiteBalanceTint: return fill(meta.whiteBalanceTint, within(number(value), -200, 200));
        case Target::shutterAmbiguous: {
            // Cameras write a bare "shutter" for either a speed (1/50, 0.02s) or an angle (172.8°).
            const std::string lower = UnicodeText::lowercased(value);
            if (value.find('/') != std::string::npos || endsWith(lower, "s") || endsWith(lower, "sec"))
                return fill(meta.shutterSpeed, std::optional<std::string>(value));
            std::string withoutDegrees = value;
            for (std::size_t at; (at = withoutDegrees.find("\u00B0")) != std::string::npos;)
                withoutDegrees.erase(at, 2);
            if (const auto angle = within(number(withoutDegrees), 0.001, 360)) return fill(meta.shutterAngle, angle);
            return fill(meta.shutterSpeed, std::optional<std::string>(value));
        }
        case Target::shutterAngle: return fill(meta.shutterAngle, within(number(value), 0.001, 360));
        case Target::shutterSpeed: return fill(meta.shutterSpeed, std::optional<std::string>(value));
        case Target::lensMake: return fill(meta.lensMake, std::optional<std::string>(value));
        case Target::lensModel: return fill(meta.lensModel, std::optional<std::string>(value));
        case Target::focalLength: return fill(meta.focalLengthMM, within(number(value), 0.1, 10'000));
        case Target::aperture: return fill(meta.aperture, std::optional<std::string>(value));
        case Target::ndFilter: return fill(meta.ndFilter, std::optional<std::string>(value));
        case Target::colorSpace: return fill(meta.colorSpace, std::optional<std::string>(value));
        case Target::gamma:
            fill(meta.gamma, std::optional<std::string>(value));
            return fill(meta.cameraGamma, std::optional<std::string>(value));
        case Target::bitDepth: return fill(meta.bitDepth, nearestIn(number(value), 1, 64));
        case Target::audioChannels: return fill(meta.audioChannels, nearestIn(number(value), 1, 256));
        case Target::scene: return fill(meta.scene, std::optional<std::string>(value));
        case Target::take: return fill(meta.take, std::optional<std::string>(value));
        case Target::slate: return fill(meta.slate, std::optional<std::string>(value));
        case Target::cameraMake: return fill(meta.cameraMake, std::optional<std::string>(value));
        case Target::cameraModel:
            if (isMediaFamilyDescriptor(value)) return;
            return fill(meta.cameraModel, std::optional<std::string>(value));
    }
}

}  // namespace

std::string normalizedKey(std::string_view key) {
    std::string lower = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(key));
    std::string_view rest = lower;
    for (const auto prefix : vendorPrefixes) {
        if (rest.substr(0, prefix.size()) == prefix) {
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    std::string kept;
    eachCodePoint(rest, [&](UChar32 c, std::string_view bytes) {
        if (inCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) kept += bytes;
    });
    return kept;
}

const std::map<std::string, Target, std::less<>>& keyTable() {
    static const auto table = [] {
        const std::vector<std::pair<Target, std::vector<std::string_view>>> sources{
            {Target::iso, {"iso", "asa", "isovalue", "iso_speed", "sensitivity", "camera_iso", "iso_rating"}},
            {Target::exposureIndex, {"ei", "exposure_index", "exposureindex"}},
            {Target::whiteBalanceKelvin,
             {"white_balance", "white_balance_kelvin", "whitebalance", "white_point", "whitepoint",
              "color_temperature", "colour_temperature", "colortemperature", "cct", "temperature", "wb"}},
            {Target::whiteBalanceTint, {"tint", "white_balance_tint", "whitebalancetint"}},
            {Target::shutterAngle, {"shutter_angle", "shutterangle"}},
            {Target::shutterSpeed, {"shutter_speed", "shutterspeed", "exposure_time", "exposuretime"}},
            {Target::shutterAmbiguous, {"shutter"}},
            {Target::lensMake, {"lens_make", "lens_manufacturer", "lensmake"}},
            {Target::lensModel, {"lens_type", "lens_model", "lens", "lens_name", "lenstype"}},
            {Target::focalLength, {"focal_length", "lens_focal_length", "focallength"}},
            {Target::aperture,
             {"lens_iris", "iris", "t_stop", "tstop", "aperture", "f_number", "fnumber", "lens_aperture"}},
            {Target::ndFilter, {"nd", "nd_filter", "ndfilter", "neutral_density", "nd_stop", "nd_value"}},
            {Target::colorSpace, {"color_space", "colour_space", "colorspace", "gamut", "color_gamut", "colour_gamut"}},
            {Target::gamma, {"gamma", "gamma_space", "gammaspace", "tone_curve", "log_format", "gamma_curve"}},
            {Target::bitDepth, {"bit_depth", "bitdepth", "bits_per_component"}},
            {Target::audioChannels, {"audio_channels", "audiochannels"}},
            {Target::scene, {"scene", "scene_name", "scenename"}},
            {Target::take, {"take", "take_number", "takenumber"}},
            {Target::slate, {"slate", "shot", "slate_name", "shot_name"}},
            {Target::cameraMake, {"make", "manufacturer", "camera_manufacturer", "company_name"}},
            {Target::cameraModel, {"model", "camera_type", "cameratype", "camera_model", "product_name"}},
        };
        std::map<std::string, Target, std::less<>> built;
        for (const auto& [target, keys] : sources)
            for (const auto key : keys) built.emplace(normalizedKey(key), target);
        return built;
    }();
    return table;
}

void apply(const Tags& tags, ClipMetadata& meta) {
    const auto& table = keyTable();
    for (const auto& [key, raw] : tags) {
        const std::string value = UnicodeText::trimmingWhitespace(raw);
        if (value.empty() || isPlaceholder(value)) continue;
        const auto found = table.find(normalizedKey(key));
        if (found == table.end()) continue;
        set(found->second, value, meta);
    }
}

std::optional<double> number(std::string_view text) {
    std::string buffer;
    bool inside = false, read = false, ended = false;
    eachCodePoint(text, [&](UChar32 c, std::string_view bytes) {
        if (ended) return;
        if (inCategories(c, U_GC_N_MASK)) {
            buffer += bytes;  // a digit of another script fails the final parse, as it should
            inside = read = true;
        } else if (c == '.' || c == ',') {
            if (!inside) return;
            if (buffer.find('.') == std::string::npos) {
                buffer += '.';
            } else {
                ended = true;
            }
        } else if ((c == '+' || c == '-') && buffer.empty()) {
            buffer += static_cast<char>(c);
        } else if (inside) {
            ended = true;
        } else if (c == '/' || inCategories(c, U_GC_L_MASK) || (c >= 0 && u_isUWhiteSpace(c))) {
            buffer.clear();
        }
    });
    if (!read) return std::nullopt;
    while (!buffer.empty() && buffer.back() == '.') buffer.pop_back();
    const auto value = PosixNumber::parseDouble(buffer);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<std::string> colorLabel(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    std::string trimmed = UnicodeText::trimmingWhitespace(*name);
    if (trimmed.empty() || isPlaceholder(trimmed)) return std::nullopt;
    static const auto labels = [] {
        const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> sources{
            {"Rec.709", {"bt709", "ITU_R_709_2", "itu_r_709_2", "rec709"}},
            {"Rec.601 (NTSC)", {"smpte170m", "SMPTE_C", "bt470bg-ntsc"}},
            {"Rec.601 (PAL)", {"bt470bg", "ITU_R_601_4", "EBU_3213"}},
            {"Rec.2020", {"bt2020", "bt2020nc", "bt2020ncl", "bt2020_ncl", "ITU_R_2020"}},
            {"P3-D65", {"smpte432", "P3_D65"}},
            {"DCI-P3", {"smpte431", "DCI_P3"}},
            {"PQ (ST 2084)", {"smpte2084", "SMPTE_ST_2084_PQ"}},
            {"HLG", {"arib-std-b67", "ITU_R_2100_HLG"}},
            {"Linear", {"linear", "Linear"}},
            {"sRGB", {"iec61966-2-1", "sRGB", "IEC_sRGB"}},
            {"Gamma 2.2", {"bt470m", "gamma22"}},
            {"Gamma 2.8", {"gamma28"}},
            {"SMPTE 240M", {"smpte240m", "SMPTE_240M_1995"}},
        };
        std::map<std::string, std::string, std::less<>> built;
        for (const auto& [label, names] : sources)
            for (const auto source : names) built.emplace(normalizedKey(source), std::string(label));
        return built;
    }();
    if (const auto found = labels.find(normalizedKey(trimmed)); found != labels.end()) return found->second;
    return trimmed;
}

bool isMediaFamilyDescriptor(std::string_view text) {
    const std::string lower = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(text));
    for (const auto family : mediaFamilies)
        if (lower == family) return true;
    return false;
}

std::optional<std::int64_t> bitDepth(const std::optional<std::string>& pixelFormat) {
    if (!pixelFormat || pixelFormat->empty()) return std::nullopt;
    const std::string name = UnicodeText::lowercased(*pixelFormat);
    std::string digits;
    for (auto at = name.size(); at-- > 0;) {
        const char c = name[at];
        if (c >= '0' && c <= '9') {
            digits.insert(digits.begin(), c);
        } else if (c >= 'a' && c <= 'z' && digits.empty()) {
            continue;  // an endianness suffix such as "le"
        } else {
            break;
        }
    }
    if (!digits.empty() && digits.size() <= 4) {
        const int depth = std::stoi(digits);
        if (depth >= 8 && depth <= 16) return depth;
    }
    if (endsWith(name, "p") || endsWith(name, "24") || endsWith(name, "a")) return 8;
    return std::nullopt;
}

}  // namespace marlox::ClipMetadataHarvest
