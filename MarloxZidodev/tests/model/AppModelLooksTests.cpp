// The camera look choice: stored look ids, the custom LUT file and the per-reel and per-camera
// overrides read from a real settings store.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "base/FileIO.h"
#include "media/ReelLookKeying.h"

namespace marlox::test {
namespace {

using zidodev::AppModel;

std::string greyCube(const std::string& head) {
    std::string text = head + "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) text += "0.5 0.5 0.5\n";
    return text;
}

ReportReel reel(const std::string& name, std::int64_t size) {
    ReportClip clip;
    clip.name = name + "C001.mov";
    clip.sizeBytes = size;
    return ReportReel{name, {clip}};
}

TEST(AppModelLooks, StoredIdsSelectTheirLook) {
    const std::vector<std::pair<std::string, CameraLook>> cases{
        {"auto", {CameraLook::Auto{}}},
        {"aces", {CameraLook::Aces{}}},
        {"none", {CameraLook::None{}}},
        {"sonySLog3", {CameraLook::Builtin{BuiltinLook::sonySLog3}}},
        {"blackmagicGen5", {CameraLook::Builtin{BuiltinLook::blackmagicGen5}}},
        {"SonySLog3", {CameraLook::None{}}},
        {"Custom", {CameraLook::None{}}},
        {"ACES", {CameraLook::None{}}},
        {"", {CameraLook::None{}}},
    };
    for (const auto& [id, look] : cases) {
        EXPECT_EQ(AppModel::cameraLook(id, std::nullopt), look) << id;
        EXPECT_EQ(AppModel::cameraLook(id, std::nullopt).persistID(), look.persistID()) << id;
    }
}

TEST(AppModelLooks, TheCustomLookReadsTheSettingsLUTFile) {
    ModelFixture f;
    auto& model = f.make();
    // No file chosen, and a file that is gone: no look, and no notice.
    EXPECT_EQ(model.cameraLook("custom"), CameraLook{CameraLook::None{}});
    const auto named = f.dir / "Show_LUT.cube";
    ASSERT_FALSE(FileIO::writeAtomically(named, greyCube("")));
    model.prefs().update([&](zidodev::OrganizePrefs& p) { p.cameraLUTPath = named.string(); });
    const auto look = model.cameraLook("custom");
    const auto* cube = std::get_if<CameraLook::CustomCube>(&look.value);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->name, "Show_LUT.cube");
    EXPECT_EQ(cube->lut.size, 2);
    EXPECT_EQ(look.persistID(), "custom");

    ASSERT_FALSE(FileIO::writeAtomically(named, greyCube("TITLE \"Night Exteriors\"\n")));
    EXPECT_EQ(std::get<CameraLook::CustomCube>(model.cameraLook("custom").value).name, "Night Exteriors");
    // Written for a 0–1023 input: refused, as is a file that no longer exists.
    ASSERT_FALSE(FileIO::writeAtomically(named, greyCube("LUT_3D_INPUT_RANGE 0 1023\n")));
    EXPECT_EQ(model.cameraLook("custom"), CameraLook{CameraLook::None{}});
    std::filesystem::remove(named);
    EXPECT_EQ(model.cameraLook("custom"), CameraLook{CameraLook::None{}});
    EXPECT_TRUE(f.noticeTitles().empty());
}

TEST(AppModelLooks, ReelAndCameraOverrides) {
    ModelFixture f;
    auto& model = f.make();
    const auto own = reel("A001", 1024);
    const auto emptied = reel("B001", 2048);
    const auto sameName = reel("A001", 4096);  // another card's A001
    model.prefs().update([&](zidodev::OrganizePrefs& p) {
        p.cameraLookID = "aces";
        p.cameraReelLookOverrides = {{ReelLookKeying::key(own), "arriLogC3"}, {ReelLookKeying::key(emptied), ""}};
        p.cameraModelLookOverrides = {{"sony|fx6", "sonySLog3"}, {"canon|c70", ""}};
    });
    EXPECT_EQ(model.reelLook(own), "arriLogC3");
    EXPECT_TRUE(model.hasLookOverride(own));
    EXPECT_EQ(model.reelLook(emptied), "aces");
    EXPECT_FALSE(model.hasLookOverride(emptied));
    EXPECT_EQ(model.reelLook(sameName), "aces");
    EXPECT_FALSE(model.hasLookOverride(sameName));
    EXPECT_EQ(model.lookOverride("sony|fx6"), "sonySLog3");
    EXPECT_EQ(model.lookOverride("canon|c70"), std::nullopt);
    EXPECT_EQ(model.lookOverride("arri|alexa"), std::nullopt);
}

}  // namespace
}  // namespace marlox::test
