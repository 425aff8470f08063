#include "media/CameraDetection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace marlox {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Lays out a card: names ending in "/" are folders, the others files with `content`.
void layout(const TempDir& card, const std::vector<std::string>& entries, const std::string& content = "x") {
    for (const auto& entry : entries) {
        if (!entry.empty() && entry.back() == '/') fs::create_directories(card / entry);
        else card.write(entry, content);
    }
}

std::optional<CameraInfo> detectCard(const std::vector<std::string>& entries) {
    TempDir card;
    layout(card, entries);
    return CameraDetect::detect(card.path().string());
}

TEST(CameraDetectTests, RecognisesCardLayouts) {
    struct Case {
        std::vector<std::string> entries;
        std::optional<CameraInfo> camera;
    };
    const auto cam = [](std::string brand, std::string model) {
        return std::optional<CameraInfo>(CameraInfo{std::move(brand), std::move(model)});
    };
    const Case cases[] = {
        {{"M4ROOT/CLIP/"}, cam("Sony", "Sony")},
        {{"PRIVATE/XDROOT/"}, cam("Sony", "Sony")},
        {{"M4ROOT/", "DCIM/"}, cam("Sony", "Sony")},  // Sony is asked first
        {{"PRIVATE/AVCHD/"}, cam("Sony", "Sony")},
        {{"PRIVATE/AVCHD/", "AVCHD/BDMV/"}, cam("Panasonic", "Panasonic")},
        {{"PRIVATE/AVCHD/", "PRIVATE/PANA_GRP/"}, cam("Panasonic", "Panasonic")},
        {{"PRIVATE/AVCHD/", "CAMSET/"}, cam("Panasonic", "Panasonic")},
        {{"CONTENTS/INDEX.MIF"}, cam("Canon", "Canon")},
        {{"CONTENTS/CLIPINF/"}, cam("Canon", "Canon")},
        {{"a001_canon.mxf"}, cam("Canon", "Canon")},
        {{"DCIM/", "CONTENTS/"}, cam("Canon", "Canon")},
        {{"A001_C001.RDM/", "DCIM/"}, cam("RED", "RED")},
        {{"a001c012_230101_r2ab.mxf"}, cam("Arri", "Arri")},
        {{"A01C012X.MXF"}, std::nullopt},
        {{"clip.arri"}, cam("Arri", "Arri")},
        {{".BlamOS-Private-Items/"}, cam("BMD", "BMD")},
        {{"Take.BRAW"}, cam("BMD", "BMD")},
        {{"A001_08121530_C001.mov"}, cam("BMD", "BMD")},
        {{"A001__08121530_C001.MOV"}, cam("BMD", "BMD")},  // empty pieces are dropped
        {{"A001_0812153_C001.MOV"}, std::nullopt},
        {{"DJI_AUDIO_001/"}, cam("DJI", "DJIMic")},
        {{"DJI_AUDIO_001/", "DCIM/", "MISC/"}, std::nullopt},
        {{"DJI_AUDIO_001/", "DCIM/DJI_001/", "MISC/"}, cam("DJI", "DJI")},
        {{"MISC/idx.DB"}, cam("DJI", "DJI")},
        {{"CAMSET/"}, cam("Panasonic", "Panasonic")},
        {{"DCIM/Camera01/VID_001.insv"}, cam("Insta360", "Insta360")},
        {{"DCIM/100GOPRO/"}, cam("GoPro", "GoPro")},
        {{"DCIM/100MEDIA/GX010042.MP4"}, cam("GoPro", "GoPro")},
        {{"DCIM/100MEDIA/GX010042.MOV"}, std::nullopt},
        {{"DCIM/100APPLE/IMG_0001.MOV"}, cam("Apple", "iPhone")},
        {{"DCIM/100MEDIA/", "notes.txt"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& e : c.entries) what += e + " ";
        EXPECT_EQ(detectCard(c.entries), c.camera) << what;
    }
}

TEST(CameraDetectTests, SonyModelFromTheCardsXML) {
    TempDir card;
    layout(card, {"XDROOT/"});
    card.write("XDROOT/MEDIAPRO.XML", R"(<?xml version="1.0"?><Device manufacturer="Sony" modelName="PXW-FX9"/>)");
    EXPECT_EQ(CameraDetect::detect(card.path().string()), (CameraInfo{"Sony", "PXW-FX9"}));

    // No model in the root files: the clip folder's sidecars (any letter case) in name order.
    TempDir sidecars;
    layout(sidecars, {"M4ROOT/Clip/"});
    sidecars.write("M4ROOT/MEDIAPRO.XML", "<MediaProfile/>");
    sidecars.write("M4ROOT/CUEUP.XML", "");
    sidecars.write("M4ROOT/Clip/C0003M01.XML", R"(<Device modelName="ILME-FX3"/>)");
    sidecars.write("M4ROOT/Clip/C0002M01.XML", R"(<Device modelName="ILME-FX6"/>)");
    sidecars.write("M4ROOT/Clip/C0001M01.XML", R"(<Device/>)");
    EXPECT_EQ(CameraDetect::detect(sidecars.path().string()), (CameraInfo{"Sony", "ILME-FX6"}));
    // Only the first three sidecars are read.
    fs::remove(sidecars / "M4ROOT/Clip/C0002M01.XML");
    fs::remove(sidecars / "M4ROOT/Clip/C0003M01.XML");
    sidecars.write("M4ROOT/Clip/C0002M01.XML", "<a/>");
    sidecars.write("M4ROOT/Clip/C0003M01.XML", "<a/>");
    sidecars.write("M4ROOT/Clip/C0004M01.XML", R"(<Device modelName="ILME-FX3"/>)");
    EXPECT_EQ(CameraDetect::sonyClipSidecarModelName(sidecars / "M4ROOT"), std::nullopt);
    EXPECT_EQ(CameraDetect::detect(sidecars.path().string()), (CameraInfo{"Sony", "Sony"}));
}

TEST(CameraDetectTests, ModelNameAttributeScan) {
    struct Case {
        std::string xml;
        std::optional<std::string> model;
    };
    const Case cases[] = {
        {R"(<D modelName="PXW-FX9"/>)", "PXW-FX9"},
        {"<D MODELNAME \t=  ' Venice 2 '/>", "Venice 2"},
        {R"(<D modelName=""/><E modelName="FX30"/>)", "FX30"},  // an empty value is passed over
        {R"(<D modelName "x"/><E modelName=FX30/>)", std::nullopt},
        {R"(<D modelName="unterminated/>)", std::nullopt},
        {"<D modelName=\"Cam\xff\xfe\"/>", "Cam\\xFF\\xFE"},  // bytes that are not UTF-8 are escaped
        {"modelname", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CameraDetect::modelNameAttribute(c.xml), c.model) << c.xml;
}

TEST(CameraDetectTests, OnlyTheFirst64KiBAreRead) {
    const std::string attribute = R"(modelName="FX9")";
    TempDir card;
    layout(card, {"M4ROOT/"});
    // Ends exactly at the limit: seen. One byte later: the closing quote is past it.
    card.write("M4ROOT/MEDIAPRO.XML", std::string(CameraDetect::sonyModelScanBytes - attribute.size(), ' ') + attribute);
    EXPECT_EQ(CameraDetect::sonyModelName(card / "M4ROOT"), "FX9");
    card.write("M4ROOT/MEDIAPRO.XML", std::string(CameraDetect::sonyModelScanBytes - attribute.size() + 1, ' ') + attribute);
    EXPECT_EQ(CameraDetect::sonyModelName(card / "M4ROOT"), std::nullopt);
}

TEST(CameraDetectTests, HostileCardsNeverBlockOrLeadOutside) {
    // Outside the card: a model file and a Canon layout that a followed link would reach.
    TempDir outside;
    outside.write("MEDIAPRO.XML", R"(<D modelName="OUTSIDE"/>)");
    fs::create_directories(outside / "CLIPINF");

    TempDir card;
    layout(card, {"M4ROOT/Clip/"});
    ASSERT_EQ(::mkfifo((card / "M4ROOT/MEDIAPRO.XML").c_str(), 0600), 0);
    fs::create_symlink(outside / "MEDIAPRO.XML", card / "M4ROOT/CUEUP.XML");
    ASSERT_EQ(::mkfifo((card / "M4ROOT/Clip/C0001M01.XML").c_str(), 0600), 0);
    fs::create_symlink(outside.path(), card / "CONTENTS");
    // A FIFO that nobody writes to would hang a plain read for ever: run it aside.
    auto detected = std::async(std::launch::async, [&] { return CameraDetect::detect(card.path().string()); });
    ASSERT_EQ(detected.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "blocked on a FIFO";
    EXPECT_EQ(detected.get(), (CameraInfo{"Sony", "Sony"}));

    // A root that is a link to a Sony root elsewhere is not a Sony root of this card.
    TempDir linked;
    fs::create_directories(outside / "M4ROOT");
    fs::create_symlink(outside / "M4ROOT", linked / "M4ROOT");
    fs::create_symlink(outside / "CLIPINF", linked / "CONTENTS");
    EXPECT_EQ(CameraDetect::detect(linked.path().string()), std::nullopt);

    // Names that are not UTF-8 are matched in their escaped form and break nothing.
    TempDir bytes;
    layout(bytes, {"\xff\xfe.RDM", "DCIM/\x80/"});
    EXPECT_EQ(CameraDetect::detect(bytes.path().string()), (CameraInfo{"RED", "RED"}));
}

TEST(CameraDetectTests, PathsThatAreNoFolderGiveNone) {
    TempDir dir;
    const auto file = dir.write("file", "x");
    EXPECT_EQ(CameraDetect::detect(file.string()), std::nullopt);
    EXPECT_EQ(CameraDetect::detect((dir / "missing").string()), std::nullopt);
    EXPECT_EQ(CameraDetect::detect(""), std::nullopt);
}

}  // namespace
}  // namespace marlox
