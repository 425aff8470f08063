#include "media/ClipMetadata.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "media/CameraModelKey.h"

namespace marlox {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ClipSupportTests, RawValuesThumbnailsAndBadges) {
    struct Case {
        ClipSupport support;
        const char* raw;
        bool thumbnail;
        const char* badge;
    };
    const Case cases[] = {
        {ClipSupport::avfoundation, "avfoundation", true, "Video"},
        {ClipSupport::dng, "dng", true, "DNG"},
        {ClipSupport::braw, "braw", false, "BRAW"},
        {ClipSupport::proprietaryRaw, "proprietaryRaw", false, "RAW"},
        {ClipSupport::audio, "audio", false, "Audio"},
        {ClipSupport::imageSequence, "imageSequence", false, "SEQ"},
        {ClipSupport::unsupported, "unsupported", false, "File"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.support), c.raw);
        EXPECT_EQ(clipSupportFromRawValue(c.raw), c.support);
        EXPECT_EQ(canThumbnail(c.support), c.thumbnail) << c.raw;
        EXPECT_EQ(badge(c.support), c.badge);
        EXPECT_EQ(badge(c.support, ReportLanguage::english()), c.badge);
    }
    EXPECT_EQ(clipSupportFromRawValue("BRAW"), std::nullopt);
    EXPECT_EQ(clipSupportFromRawValue(""), std::nullopt);
    // The fixed badges are the same in every language.
    EXPECT_EQ(badge(ClipSupport::braw, ReportLanguage(Language::de)), "BRAW");
}

TEST(ClipMetadataTests, LensLabel) {
    struct Case {
        std::optional<std::string> make, model, label;
    };
    const Case cases[] = {
        {"Acme", "ACME Prime 50", "ACME Prime 50"},
        {"Acme", "Prime 32", "Acme Prime 32"},
        {"   ", "Prime 32", "Prime 32"},
        {" Zeiss\n", std::nullopt, "Zeiss"},
        {"\t", " \n", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ClipMetadata m;
        m.lensMake = c.make;
        m.lensModel = c.model;
        EXPECT_EQ(m.lensLabel(), c.label) << c.make.value_or("-") << "|" << c.model.value_or("-");
    }
}

TEST(ClipMetadataTests, ResolutionLabelWithDamagedPixelAspectsNeverBreaks) {
    struct Case {
        std::optional<std::int64_t> width, height;
        std::optional<double> pixelAspect;
        std::optional<std::string> label;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {3840, 2160, 1.0, "3840\u00D72160 (16:9)"},
        {3840, 2160, std::nullopt, "3840\u00D72160 (16:9)"},
        {3840, 2160, 1.0005, "3840\u00D72160 (16:9)"},
        {3840, 2160, 0, "3840\u00D72160 (16:9)"},
        {3840, 2160, -2, "3840\u00D72160 (16:9)"},
        {3840, 2160, nan, "3840\u00D72160 (16:9)"},
        {1920, 2160, 2.0, "1920\u00D72160 (3840\u00D72160 display, 16:9)"},
        {2880, 2160, 1.3, "2880\u00D72160 (3744\u00D72160 display, 1.73:1)"},
        {1000, 1000, 4.0, "1000\u00D71000 (4000\u00D71000 display)"},
        {3, 2, 1.5, "3\u00D72 (5\u00D72 display, 2.50:1)"},  // 4.5 rounds half away from zero
        // A damaged value whose display width no integer can hold: the stored size alone.
        {1920, 1080, kInfinity, "1920\u00D71080"},
        {1920, 1080, 1e300, "1920\u00D71080"},
        {std::numeric_limits<std::int64_t>::max(), 1080, 2.0, "9223372036854775807\u00D71080"},
        {1920, std::nullopt, 2.0, std::nullopt},
        {std::nullopt, 1080, 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        ClipMetadata m;
        m.width = c.width;
        m.height = c.height;
        m.pixelAspect = c.pixelAspect;
        EXPECT_EQ(m.resolutionLabel(), c.label) << c.width.value_or(-1) << " " << c.pixelAspect.value_or(-1);
        EXPECT_EQ(m.resolutionLabel(std::nullopt), c.label);
    }
}

TEST(ClipMetadataTests, ExtendedMetadata) {
    EXPECT_FALSE(ClipMetadata{}.hasExtendedMetadata());
    struct Case {
        const char* what;
        void (*set)(ClipMetadata&);
        bool extended;
    };
    const Case cases[] = {
        {"iso", [](ClipMetadata& m) { m.iso = 800; }, true},
        {"infinite focal length still counts", [](ClipMetadata& m) { m.focalLengthMM = kInfinity; }, true},
        {"finite tint", [](ClipMetadata& m) { m.whiteBalanceTint = -3; }, true},
        {"infinite tint", [](ClipMetadata& m) { m.whiteBalanceTint = kInfinity; }, false},
        {"lens", [](ClipMetadata& m) { m.lensModel = "Prime"; }, true},
        {"blank slate", [](ClipMetadata& m) { m.slate = " \n"; }, false},
        {"scene", [](ClipMetadata& m) { m.scene = "12A"; }, true},
        {"shutter speed without angle", [](ClipMetadata& m) { m.shutterSpeed = "1/50"; }, true},
        {"codec and size only", [](ClipMetadata& m) { m.codec = "prores"; m.width = 1920; m.durationSec = 3; }, false},
    };
    for (const auto& c : cases) {
        ClipMetadata m;
        c.set(m);
        EXPECT_EQ(m.hasExtendedMetadata(), c.extended) << c.what;
    }
}

TEST(ClipMetadataTests, JsonRoundTripAndStrictTypes) {
    EXPECT_EQ(ClipMetadata{}.toJson().dump(), "{}");
    EXPECT_EQ(ClipMetadata::fromJson(nlohmann::json::object()), ClipMetadata{});

    ClipMetadata m;
    m.durationSec = 12.5;
    m.width = 4096;
    m.height = 2160;
    m.creationDate = momentFromEpoch(1700000000.25);
    m.cameraMake = "ARRI";
    m.isDisplayReferred = false;
    m.cameraGamma = "LogC4";
    m.audioChannels = 8;
    m.slate = "12A/3";
    const auto json = m.toJson();
    EXPECT_EQ(json.dump(),
              R"({"durationSec":12.5,"width":4096,"height":2160,"creationDate":1700000000.25,"cameraMake":"ARRI",)"
              R"("isDisplayReferred":false,"cameraGamma":"LogC4","audioChannels":8,"slate":"12A/3"})");
    EXPECT_EQ(ClipMetadata::fromJson(nlohmann::json::parse(json.dump())), m);

    // Nulls and unknown keys are absent; a whole-number double reads as an integer.
    const auto loose = ClipMetadata::fromJson(nlohmann::json::parse(R"({"iso":800.0,"codec":null,"other":[1]})"));
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->iso, 800);
    EXPECT_FALSE(loose->codec);

    // A wrongly typed value fails the whole record; out-of-range numbers never reach an integer.
    for (const char* bad : {R"({"width":"1920"})", R"({"iso":800.5})", R"({"iso":1e300})",
                            R"({"frameCount":18446744073709551615})", R"({"isDisplayReferred":1})",
                            R"({"durationSec":"3"})", R"({"creationDate":"yesterday"})", "[]"})
        EXPECT_FALSE(ClipMetadata::fromJson(nlohmann::json::parse(bad))) << bad;

    // Values JSON cannot carry are left out rather than written as null.
    ClipMetadata infinite;
    infinite.durationSec = kInfinity;
    infinite.pixelAspect = std::nan("");
    EXPECT_EQ(infinite.toJson().dump(), "{}");
}

}  // namespace
}  // namespace marlox

// Which look undoes a clip's curve: the camera's gamma over the stream's tag, a display transfer
// asks for none, and a clip that states nothing has its look guessed from the camera.
TEST(ClipMetadataTests, StatedTransferAndLooks) {
    using marlox::BuiltinLook;
    using marlox::CameraLook;
    const struct {
        const char* name;
        std::optional<std::string> cameraGamma, gamma, make, model, codec;
        std::optional<bool> displayReferred;
        std::optional<CameraLook::Transfer> stated;
        std::optional<BuiltinLook> source, autoLook;
    } cases[] = {
        {"camera gamma wins over a display tag", "S-Log3", "arib-std-b67", "Sony", "FX6", {}, {},
         CameraLook::Transfer::log(BuiltinLook::sonySLog3), BuiltinLook::sonySLog3, BuiltinLook::sonySLog3},
        {"display-referred pictures keep the source look only", "LogC3", {}, "ARRI", "ALEXA Mini", {}, true,
         CameraLook::Transfer::log(BuiltinLook::arriLogC3), BuiltinLook::arriLogC3, std::nullopt},
        {"a display transfer asks for no look", "Rec.709", {}, "Sony", "FX3", {}, {}, CameraLook::Transfer::display(),
         std::nullopt, std::nullopt},
        {"a Log curve of no built-in look", "LogC4", {}, "ARRI", "ALEXA 35", {}, {}, CameraLook::Transfer::log({}),
         std::nullopt, std::nullopt},
        {"a Rec.709 stream tag says nothing: the camera decides", {}, "bt709", "Panasonic", "S1H", {}, false,
         std::nullopt, BuiltinLook::panasonicVLog, BuiltinLook::panasonicVLog},
        {"the codec text is a note for the guess", {}, {}, {}, {}, "Blackmagic RAW", {}, std::nullopt,
         BuiltinLook::blackmagicGen5, BuiltinLook::blackmagicGen5},
        {"nothing known", {}, {}, {}, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        marlox::ClipMetadata clip;
        clip.cameraGamma = c.cameraGamma;
        clip.gamma = c.gamma;
        clip.cameraMake = c.make;
        clip.cameraModel = c.model;
        clip.codec = c.codec;
        clip.isDisplayReferred = c.displayReferred;
        EXPECT_EQ(clip.statedTransfer(), c.stated);
        EXPECT_EQ(clip.statesDisplayTransfer(), c.stated == CameraLook::Transfer::display());
        EXPECT_EQ(clip.sourceLook(), c.source);
        EXPECT_EQ(clip.autoLook(), c.autoLook);
    }
    marlox::ClipMetadata fx6;
    fx6.cameraMake = "Sony";
    fx6.cameraModel = "ILME-FX6V";
    EXPECT_EQ(marlox::CameraModelKey::key(fx6), marlox::CameraModelKey::key(fx6.cameraMake, fx6.cameraModel));
}
