#include "media/ClipMetadata.h"

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "base/WholeNumbers.h"
#include "media/AspectRatio.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox {

namespace {

constexpr std::array<std::pair<ClipSupport, std::string_view>, 7> kSupportNames{{
    {ClipSupport::avfoundation, "avfoundation"},
    {ClipSupport::dng, "dng"},
    {ClipSupport::braw, "braw"},
    {ClipSupport::proprietaryRaw, "proprietaryRaw"},
    {ClipSupport::audio, "audio"},
    {ClipSupport::imageSequence, "imageSequence"},
    {ClipSupport::unsupported, "unsupported"},
}};

// The catalogue key of a translated badge, or the fixed badge.
std::pair<std::string_view, bool> badgeText(ClipSupport support) {
    switch (support) {
        case ClipSupport::avfoundation: return {"Video", true};
        case ClipSupport::dng: return {"DNG", false};
        case ClipSupport::braw: return {"BRAW", false};
        case ClipSupport::proprietaryRaw: return {"RAW", false};
        case ClipSupport::audio: return {"Audio", true};
        case ClipSupport::imageSequence: return {"SEQ", false};
        case ClipSupport::unsupported: return {"File", true};
    }
    return {"File", true};
}

std::string trimmed(const std::optional<std::string>& text) {
    return text ? UnicodeText::trimmingWhitespace(*text) : std::string();
}

bool hasText(const std::optional<std::string>& text) { return !trimmed(text).empty(); }

// The JSON fields in declaration order, each with its member.
template <typename Visit>
void eachField(ClipMetadata& m, Visit&& visit) {
    visit("durationSec", m.durationSec);
    visit("width", m.width);
    visit("height", m.height);
    visit("pixelAspect", m.pixelAspect);
    visit("codec", m.codec);
    visit("frameRate", m.frameRate);
    visit("frameCount", m.frameCount);
    visit("startTimecode", m.startTimecode);
    visit("creationDate", m.creationDate);
    visit("cameraMake", m.cameraMake);
    visit("cameraModel", m.cameraModel);
    visit("isDisplayReferred", m.isDisplayReferred);
    visit("iso", m.iso);
    visit("exposureIndex", m.exposureIndex);
    visit("whiteBalanceKelvin", m.whiteBalanceKelvin);
    visit("whiteBalanceTint", m.whiteBalanceTint);
    visit("shutterAngle", m.shutterAngle);
    visit("shutterSpeed", m.shutterSpeed);
    visit("lensMake", m.lensMake);
    visit("lensModel", m.lensModel);
    visit("focalLengthMM", m.focalLengthMM);
    visit("aperture", m.aperture);
    visit("ndFilter", m.ndFilter);
    visit("colorSpace", m.colorSpace);
    visit("gamma", m.gamma);
    visit("cameraGamma", m.cameraGamma);
    visit("bitDepth", m.bitDepth);
    visit("audioChannels", m.audioChannels);
    visit("audioStreamCount", m.audioStreamCount);
    visit("firstAudioChannels", m.firstAudioChannels);
    visit("firstAudioSampleRate", m.firstAudioSampleRate);
    visit("scene", m.scene);
    visit("take", m.take);
    visit("slate", m.slate);
}

}  // namespace

std::string_view rawValue(ClipSupport support) {
    for (const auto& [value, raw] : kSupportNames)
        if (value == support) return raw;
    return "unsupported";
}

std::optional<ClipSupport> clipSupportFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : kSupportNames)
        if (name == raw) return value;
    return std::nullopt;
}

bool canThumbnail(ClipSupport support) { return support == ClipSupport::avfoundation || support == ClipSupport::dng; }

std::string badge(ClipSupport support) {
    const auto [text, translated] = badgeText(support);
    return translated ? EngineText(std::string(text), {}).app() : std::string(text);
}

std::string badge(ClipSupport support, ReportLanguage language) {
    const auto [text, translated] = badgeText(support);
    return translated ? LocalizedPayload::keyed(std::string(text)).text(language) : std::string(text);
}

std::optional<std::string> ClipMetadata::lensLabel() const {
    const std::string make = trimmed(lensMake);
    const std::string model = trimmed(lensModel);
    if (make.empty() && model.empty()) return std::nullopt;
    if (make.empty()) return model;
    if (model.empty()) return make;
    if (UnicodeText::lowercased(model).starts_with(UnicodeText::lowercased(make))) return model;
    return make + " " + model;
}

std::optional<std::string> ClipMetadata::resolutionLabel(std::optional<ReportLanguage> language) const {
    if (!width || !height) return std::nullopt;
    if (!pixelAspect || !(*pixelAspect > 0) || std::fabs(*pixelAspect - 1) <= 0.001)
        return AspectRatio::resolution(*width, *height);
    const std::string stored = fmt::format("{}\u00D7{}", *width, *height);
    // A damaged pixel aspect (infinite, or a display width past any integer) has no display size.
    const auto displayWidth = WholeNumbers::rounded(*pixelAspect * static_cast<double>(*width));
    if (!displayWidth) return stored;
    const std::string display = fmt::format("{}\u00D7{}", *displayWidth, *height);
    const auto ratio = AspectRatio::label(*displayWidth, *height);
    const auto payload = ratio ? LocalizedPayload::keyed("%@ (%@ display, %@)", {stored, display, *ratio})
                               : LocalizedPayload::keyed("%@ (%@ display)", {stored, display});
    return language ? payload.text(*language) : EngineText(payload).app();
}

bool ClipMetadata::hasExtendedMetadata() const {
    if (iso || exposureIndex || whiteBalanceKelvin || shutterAngle || focalLengthMM || bitDepth || audioChannels)
        return true;
    if (whiteBalanceTint && std::isfinite(*whiteBalanceTint)) return true;
    if (lensLabel()) return true;
    if (!shutterAngle && hasText(shutterSpeed)) return true;
    for (const auto* text : {&aperture, &ndFilter, &colorSpace, &gamma, &scene, &take, &slate})
        if (hasText(*text)) return true;
    return false;
}

std::optional<CameraLook::Transfer> ClipMetadata::statedTransfer() const {
    // The camera's own statement wins over the stream's tag.
    if (auto stated = CameraLook::transfer(cameraGamma)) return stated;
    return CameraLook::streamTransfer(gamma);
}

bool ClipMetadata::statesDisplayTransfer() const {
    return statedTransfer() == CameraLook::Transfer::display();
}

std::optional<BuiltinLook> ClipMetadata::sourceLook() const {
    const auto stated = statedTransfer();
    if (!stated) return CameraLook::autoLook(cameraMake, cameraModel, codec);
    return stated->isLog ? stated->look : std::nullopt;
}

std::optional<BuiltinLook> ClipMetadata::autoLook() const {
    if (isDisplayReferred == true) return std::nullopt;
    return sourceLook();
}

nlohmann::ordered_json ClipMetadata::epochSecondsDate(Moment moment) { return epochSeconds(moment); }

std::optional<Moment> ClipMetadata::epochSecondsDateReader(const nlohmann::json& json) {
    if (!json.is_number()) return std::nullopt;
    const double seconds = json.get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    return momentFromEpoch(seconds);
}

nlohmann::ordered_json ClipMetadata::toJson(const DateWriter& writeDate) const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ClipMetadata copy = *this;
    eachField(copy, [&](const char* key, const auto& field) {
        if (!field) return;
        using T = std::decay_t<decltype(*field)>;
        if constexpr (std::is_same_v<T, Moment>) {
            json[key] = writeDate(*field);
        } else if constexpr (std::is_same_v<T, double>) {
            // JSON has no infinity or NaN: such a value cannot travel and is left out.
            if (std::isfinite(*field)) json[key] = *field;
        } else {
            json[key] = *field;
        }
    });
    return json;
}

std::optional<ClipMetadata> ClipMetadata::fromJson(const nlohmann::json& json, const DateReader& readDate) {
    if (!json.is_object()) return std::nullopt;
    ClipMetadata record;
    bool ok = true;
    eachField(record, [&](const char* key, auto& field) {
        const auto it = json.find(key);
        if (!ok || it == json.end() || it->is_null()) return;
        using T = std::decay_t<decltype(*field)>;
        if constexpr (std::is_same_v<T, Moment>) {
            field = readDate(*it);
            ok = field.has_value();
        } else if constexpr (std::is_same_v<T, double>) {
            if (it->is_number()) field = it->template get<double>();
            else ok = false;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            if (it->is_number_unsigned() && it->template get<std::uint64_t>() >
                                                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                ok = false;
            else if (it->is_number_integer()) field = it->template get<std::int64_t>();
            else if (it->is_number_float()) ok = (field = WholeNumbers::exact(it->template get<double>())).has_value();
            else ok = false;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (it->is_boolean()) field = it->template get<bool>();
            else ok = false;
        } else {
            if (it->is_string()) field = it->template get<std::string>();
            else ok = false;
        }
    });
    if (!ok) return std::nullopt;
    return record;
}

}  // namespace marlox
