#pragma once
// What is known about one clip (a camera file, a sound file or an image sequence): technical
// facts, camera settings, lens, colour, audio layout and slate, every field optional because a
// probe fills in only what a file reveals; and how a clip can be read at all. Plain values; any
// thread (the localised texts read the process-wide language state).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "media/BuiltinLook.h"
#include "media/CameraLook.h"
#include "text/Clock.h"
#include "text/Language.h"

namespace marlox {

// How far the engine can read a file, by format family; declaration order is the display order.
enum class ClipSupport { avfoundation, dng, braw, proprietaryRaw, audio, imageSequence, unsupported };

std::string_view rawValue(ClipSupport support);
// Exact (case-sensitive) match of a raw value.
std::optional<ClipSupport> clipSupportFromRawValue(std::string_view raw);
// Whether a thumbnail can be made: only for clips the media libraries decode and DNGs.
bool canThumbnail(ClipSupport support);
// The short badge of clip listings in the application language: "Video", "Audio" and "File" are
// translated, "DNG", "BRAW", "RAW" and "SEQ" are the same everywhere.
std::string badge(ClipSupport support);
std::string badge(ClipSupport support, ReportLanguage language);

struct ClipMetadata {
    std::optional<double> durationSec;
    std::optional<std::int64_t> width;  // pixels as stored, before the pixel aspect
    std::optional<std::int64_t> height;
    std::optional<double> pixelAspect;  // pixel width over height; above 1 for an anamorphic squeeze
    std::optional<std::string> codec;
    std::optional<double> frameRate;
    std::optional<std::int64_t> frameCount;
    std::optional<std::string> startTimecode;
    std::optional<Moment> creationDate;
    std::optional<std::string> cameraMake;
    std::optional<std::string> cameraModel;
    std::optional<bool> isDisplayReferred;  // the pictures carry no Log curve to undo
    std::optional<std::int64_t> iso;
    std::optional<std::int64_t> exposureIndex;
    std::optional<std::int64_t> whiteBalanceKelvin;
    std::optional<double> whiteBalanceTint;
    std::optional<double> shutterAngle;  // degrees
    std::optional<std::string> shutterSpeed;  // as the camera states it, used when no angle is known
    std::optional<std::string> lensMake;
    std::optional<std::string> lensModel;
    std::optional<double> focalLengthMM;
    std::optional<std::string> aperture;
    std::optional<std::string> ndFilter;
    std::optional<std::string> colorSpace;
    std::optional<std::string> gamma;  // from the stream's tags or embedded metadata
    std::optional<std::string> cameraGamma;  // from the camera's own metadata
    std::optional<std::int64_t> bitDepth;
    std::optional<std::int64_t> audioChannels;  // over all audio streams
    std::optional<std::int64_t> audioStreamCount;
    std::optional<std::int64_t> firstAudioChannels;
    std::optional<std::int64_t> firstAudioSampleRate;  // hertz
    std::optional<std::string> scene;
    std::optional<std::string> take;
    std::optional<std::string> slate;

    friend bool operator==(const ClipMetadata&, const ClipMetadata&) = default;

    // The lens make and model, trimmed; the model alone when it already begins with the make.
    std::optional<std::string> lensLabel() const;
    // "3840×2160 (16:9)", or for anamorphic pixels "1920×2160 (3840×2160 display, 16:9)"; none
    // without both sizes. A damaged pixel aspect whose display width is no whole number shows the
    // stored size alone. Without a language: the application language.
    std::optional<std::string> resolutionLabel(std::optional<ReportLanguage> language) const;
    std::optional<std::string> resolutionLabel() const { return resolutionLabel(ReportLanguage::english()); }
    // Whether any field of the camera report's extended metadata rows is present.
    bool hasExtendedMetadata() const;

    // The transfer the clip itself states: the camera's gamma when it names one, else the
    // stream's colour-transfer tag.
    std::optional<CameraLook::Transfer> statedTransfer() const;
    bool statesDisplayTransfer() const;
    // The built-in look that undoes the stated Log curve; none for a display transfer; guessed
    // from the camera when the clip states nothing.
    std::optional<BuiltinLook> sourceLook() const;
    // The source look, unless the pictures are known to be display-referred already.
    std::optional<BuiltinLook> autoLook() const;

    // How a date travels in the JSON of the document that holds the record.
    using DateWriter = std::function<nlohmann::ordered_json(Moment)>;
    using DateReader = std::function<std::optional<Moment>(const nlohmann::json&)>;
    // Seconds since 1970 as a JSON number.
    static nlohmann::ordered_json epochSecondsDate(Moment moment);
    static std::optional<Moment> epochSecondsDateReader(const nlohmann::json& json);

    // Present fields only, in declaration order; absent ones are left out, never null.
    nlohmann::ordered_json toJson(const DateWriter& writeDate = epochSecondsDate) const;
    // Every key optional, null counts as absent, unknown keys ignored; a value of the wrong type
    // fails the whole record (none).
    static std::optional<ClipMetadata> fromJson(const nlohmann::json& json,
                                                const DateReader& readDate = epochSecondsDateReader);
};

}  // namespace marlox
