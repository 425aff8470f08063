#include <gtest/gtest.h>

#include "media/ClipMetadataHarvest.h"
#include "media/CodecName.h"

namespace marlox {
namespace {

using ClipMetadataHarvest::Tags;

TEST(ClipMetadataHarvest, TagsFillOnlyAbsentFieldsFirstKeyInOrderWinning) {
    struct Case {
        const char* name;
        Tags tags;
        std::function<bool(const ClipMetadata&)> holds;
    };
    const std::vector<Case> cases{
        {"capitalised ISO sorts first", {{"ISO", "800"}, {"com.sony.camera.iso", "1600"}},
         [](const ClipMetadata& m) { return m.iso == 800; }},
        {"placeholder passed over", {{"iso", "unknown"}}, [](const ClipMetadata& m) { return !m.iso; }},
        {"zero below range", {{"iso", "0"}}, [](const ClipMetadata& m) { return !m.iso; }},
        {"number inside words", {{"iso", "12800 ISO"}}, [](const ClipMetadata& m) { return m.iso == 12800; }},
        {"kelvin with unit", {{"wb", "5600K"}}, [](const ClipMetadata& m) { return m.whiteBalanceKelvin == 5600; }},
        {"kelvin word", {{"wb", "Auto"}}, [](const ClipMetadata& m) { return !m.whiteBalanceKelvin; }},
        {"kelvin below range", {{"wb", "320"}}, [](const ClipMetadata& m) { return !m.whiteBalanceKelvin; }},
        {"negative tint", {{"tint", "-3.5"}}, [](const ClipMetadata& m) { return m.whiteBalanceTint == -3.5; }},
        {"tint out of range", {{"tint", "250"}}, [](const ClipMetadata& m) { return !m.whiteBalanceTint; }},
        {"shutter fraction", {{"shutter", "1/48"}}, [](const ClipMetadata& m) { return m.shutterSpeed == "1/48"; }},
        {"shutter degrees", {{"shutter", "172.8\u00B0"}}, [](const ClipMetadata& m) { return m.shutterAngle == 172.8; }},
        {"shutter seconds", {{"shutter", "0.02s"}}, [](const ClipMetadata& m) { return m.shutterSpeed == "0.02s"; }},
        {"shutter beyond an angle", {{"shutter", "500"}},
         [](const ClipMetadata& m) { return m.shutterSpeed == "500" && !m.shutterAngle; }},
        {"media family is no model", {{"model", "SxS"}}, [](const ClipMetadata& m) { return !m.cameraModel; }},
        {"vendor make", {{"com.apple.quicktime.make", " ARRI "}},
         [](const ClipMetadata& m) { return m.cameraMake == "ARRI"; }},
        {"decimal comma", {{"focal_length", "1,8"}}, [](const ClipMetadata& m) { return m.focalLengthMM == 1.8; }},
        {"aperture text kept", {{"lens_iris", "T2.1"}}, [](const ClipMetadata& m) { return m.aperture == "T2.1"; }},
    };
    for (const Case& c : cases) {
        ClipMetadata meta;
        ClipMetadataHarvest::apply(c.tags, meta);
        EXPECT_TRUE(c.holds(meta)) << c.name;
    }

    ClipMetadata set;
    set.gamma = "Rec.709";
    ClipMetadataHarvest::apply({{"gamma", "LogC3"}}, set);
    EXPECT_EQ(set.gamma, "Rec.709") << "a field set before is kept";
    EXPECT_EQ(set.cameraGamma, "LogC3");
}

TEST(ClipMetadataHarvest, KeysNumbersColoursAndPixelFormats) {
    EXPECT_EQ(ClipMetadataHarvest::normalizedKey("com.sony.camera.Exposure_Index"), "exposureindex");
    EXPECT_EQ(ClipMetadataHarvest::normalizedKey(" White-Balance "), "whitebalance");
    EXPECT_EQ(ClipMetadataHarvest::keyTable().size(), 71u);

    const std::vector<std::pair<const char*, std::optional<double>>> numbers{
        {"5600K", 5600}, {"ISO 800", 800}, {"T2.1", 2.1}, {"f/2.8", 2.8}, {"1,8", 1.8},
        {"180\u00B0", 180}, {"1/50", 1},   {"-3.5", -3.5}, {"none", std::nullopt}, {"", std::nullopt}};
    for (const auto& [text, value] : numbers) EXPECT_EQ(ClipMetadataHarvest::number(text), value) << text;

    for (const char* name : {"ITU_R_709_2", "bt709", "  BT709 "}) EXPECT_EQ(ClipMetadataHarvest::colorLabel(name), "Rec.709");
    EXPECT_EQ(ClipMetadataHarvest::colorLabel("arib-std-b67"), "HLG");
    EXPECT_EQ(ClipMetadataHarvest::colorLabel("unspecified"), std::nullopt);
    EXPECT_EQ(ClipMetadataHarvest::colorLabel(" S-Gamut3.Cine "), "S-Gamut3.Cine");

    EXPECT_EQ(ClipMetadataHarvest::bitDepth(std::string("gray")), std::nullopt);
    EXPECT_EQ(ClipMetadataHarvest::bitDepth(std::string("yuv420p10le")), 10);
    EXPECT_EQ(ClipMetadataHarvest::bitDepth(std::string("yuv444p16be")), 16);
    EXPECT_EQ(ClipMetadataHarvest::bitDepth(std::string("yuv420p")), 8);
    EXPECT_EQ(ClipMetadataHarvest::bitDepth(std::string("rgba")), 8);

    EXPECT_EQ(CodecName::display("AVC1"), "H.264 (AVC)");
    EXPECT_EQ(CodecName::display(" apch "), "Apple ProRes 422 HQ");
    EXPECT_EQ(CodecName::display(" Weird "), " Weird ");
    EXPECT_EQ(CodecName::table().size(), 41u);
}

}  // namespace
}  // namespace marlox
