#include "media/CameraLook.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

using Transfer = CameraLook::Transfer;

TEST(CameraLook, TransferFromFreeText) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<Transfer>>> cases{
        {"S-Log3", Transfer::log(BuiltinLook::sonySLog3)},
        {"LogC4", Transfer::log(std::nullopt)},
        {"Log-C", Transfer::log(BuiltinLook::arriLogC3)},
        {"S-Log2", Transfer::log(std::nullopt)},
        {"V-Log", Transfer::log(BuiltinLook::panasonicVLog)},
        {"Canon Log 3", Transfer::log(std::nullopt)},  // "canonlog3" holds no "clog3"
        {"C-Log3", Transfer::log(BuiltinLook::canonCLog3)},
        {"REDLog3G10", Transfer::log(BuiltinLook::redLog3G10)},
        {"Blackmagic Design Film Gen 5", Transfer::log(BuiltinLook::blackmagicGen5)},
        {"Rec.709", Transfer::display()},
        {"HLG", Transfer::display()},
        {"BT.1886", Transfer::display()},
        {"", std::nullopt},
        {"—", std::nullopt},
        {std::nullopt, std::nullopt},
        {"linear", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CameraLook::transfer(text), expected) << text.value_or("<none>");
}

TEST(CameraLook, StreamTransferTreatsPlainVideoTagsAsUnknown) {
    const std::vector<std::pair<std::string, std::optional<Transfer>>> cases{
        {"bt709", std::nullopt},
        {"bt2020-10", std::nullopt},
        {"arib-std-b67", Transfer::display()},
        {"smpte2084", std::nullopt},
        {"log100", Transfer::log(std::nullopt)},
        {"S-Log3", Transfer::log(BuiltinLook::sonySLog3)},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CameraLook::streamTransfer(text), expected) << text;
}

TEST(CameraLook, AutoLookFromMakeModelAndNote) {
    using O = std::optional<std::string>;
    struct Case {
        O make, model, note;
        std::optional<BuiltinLook> expected;
    };
    const Case cases[] = {
        {"RED", {}, {}, std::nullopt},
        {"RED", "KOMODO 6K", {}, BuiltinLook::redLog3G10},
        {"Blackmagic Design", "URSA Mini Pro", {}, BuiltinLook::blackmagicGen5},
        {"Sony", "ILME-FX6V", {}, BuiltinLook::sonySLog3},
        {"Sony", "FX6", "shot in LogC", BuiltinLook::arriLogC3},
        {"Canon", "EOS C70", {}, BuiltinLook::canonCLog3},
        {"Panasonic", "AU-EVA1", {}, BuiltinLook::panasonicVLog},
        {{}, {}, {}, std::nullopt},
        {"Nikon", "Z9", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraLook::autoLook(c.make, c.model, c.note), c.expected) << c.make.value_or("") << " " << c.model.value_or("");
}

TEST(CameraLook, ResolvesReelThenCameraThenGlobal) {
    const std::map<std::string, std::string> reels{{"A001", "aces"}, {"B001", ""}};
    const std::map<std::string, std::string> cameras{{"sony-fx3", "sonySLog3"}, {"arri-alexa", ""}};
    EXPECT_EQ(CameraLook::resolveLookID("A001", "sony-fx3", reels, cameras, "auto"), "aces");
    EXPECT_EQ(CameraLook::resolveLookID("B001", "sony-fx3", reels, cameras, "auto"), "sonySLog3");
    EXPECT_EQ(CameraLook::resolveLookID(std::nullopt, "sony-fx3", reels, cameras, "auto"), "sonySLog3");
    EXPECT_EQ(CameraLook::resolveLookID("C001", "arri-alexa", reels, cameras, "auto"), "auto");
    EXPECT_EQ(CameraLook::resolveLookID("a001", std::nullopt, reels, cameras, "none"), "none");
    EXPECT_EQ(CameraLook::resolveLookID("A001", reels, "auto"), "aces");
    EXPECT_EQ(CameraLook::resolveLookID("B001", reels, "auto"), "auto");
}

TEST(CameraLook, NamesAndIdentifiers) {
    const CameraLook custom{CameraLook::CustomCube{"Night Exteriors", CubeLUT{}}};
    EXPECT_EQ(custom.persistID(), "custom");
    EXPECT_EQ(custom.reportName(), "Night Exteriors");
    EXPECT_EQ(custom.disclaimer(), std::nullopt);
    EXPECT_EQ(CameraLook{CameraLook::None{}}.reportName(), std::nullopt);
    EXPECT_EQ(CameraLook{CameraLook::Aces{}}.reportName(ReportLanguage(Language::ja)),
              "ACES 1.3 RRT + ODT.Academy.Rec709_100nits_dim (Rec.709 D65 100 nit, BT.1886)");
    EXPECT_EQ(CameraLook{CameraLook::Builtin{BuiltinLook::sonySLog3}}.reportName(),
              "Sony S-Log3 / S-Gamut3.Cine → Rec.709  ·  built-in");
    EXPECT_EQ(CameraLook{CameraLook::Auto{}}.reportName(), "Auto (from metadata) · Log→Rec.709 built-in");
    EXPECT_EQ(CameraLook{CameraLook::Auto{}}.disclaimer(), CameraLook::builtinDisclaimer());
    EXPECT_EQ(CameraLook{CameraLook::Aces{}}.disclaimer(), CameraLook::acesDisclaimer());

    for (const auto mode : CameraLookModes::allCases)
        EXPECT_EQ(CameraLookModes::fromRawValue(CameraLookModes::rawValue(mode)), mode);
    EXPECT_EQ(CameraLookModes::fromRawValue("ACES"), std::nullopt);
    EXPECT_EQ(CameraLookModes::displayName(CameraLook::Mode::aces), "ACES 1.3 (RRT + Rec.709 ODT)");
}

}  // namespace
}  // namespace marlox
