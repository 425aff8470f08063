#include <gtest/gtest.h>

#include <cstring>

#include <marlox_raw_shims.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "media/R3DSDK.h"
#include "media/RawDecoderAdapters.h"

namespace marlox {
namespace {

// A shim that answers like an SDK would for a 6144 x 3456 clip of 240 frames at 24 fps; its
// camera text fills the buffer to the last byte without an end mark.
int fakeBrawProbe(const char* path, const char* folder, marlox_raw_info* info, char* timecode, std::int32_t tcCap,
                  char* camera, std::int32_t cameraCap, char* maker, std::int32_t makerCap) {
    if (!path || !folder || std::string(folder) != "/sdk") return 0;
    *info = {6144, 3456, 24.0f, 240, 10.0, 800, 5600};
    std::snprintf(timecode, static_cast<std::size_t>(tcCap), "01:00:00:00");
    std::memset(camera, 'U', static_cast<std::size_t>(cameraCap));
    std::snprintf(maker, static_cast<std::size_t>(makerCap), "Blackmagic Design");
    return 1;
}
int refusingR3dInit(const char*) { return 0; }
int acceptingR3dInit(const char*) { return 1; }
int sizelessR3dProbe(const char*, marlox_raw_info* info, char*, std::int32_t, char*, std::int32_t, char*, std::int32_t) {
    *info = {0, 2160, 24.0f, 0, 0, 0, 0};
    return 1;
}

TEST(RawDecoderAdapters, ShimAnswersBecomeMetadata) {
    RawShimTable fake;
    fake.brawProbe = &fakeBrawProbe;
    const auto meta = BrawDecoder(fake, "/sdk").metadata("/card/A001.braw");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->width, 6144);
    EXPECT_EQ(meta->height, 3456);
    EXPECT_EQ(meta->frameRate, 24);
    EXPECT_EQ(meta->frameCount, 240);
    EXPECT_EQ(meta->durationSec, 10);
    EXPECT_EQ(meta->iso, 800);
    EXPECT_EQ(meta->whiteBalanceKelvin, 5600);
    EXPECT_EQ(meta->startTimecode, "01:00:00:00");
    EXPECT_EQ(meta->cameraModel, std::string(127, 'U')) << "read no further than the buffer";
    EXPECT_EQ(meta->cameraMake, "Blackmagic Design");
    EXPECT_EQ(meta->codec, "braw");
    EXPECT_EQ(BrawDecoder(fake, "/elsewhere").metadata("/card/A001.braw"), std::nullopt);

    fake.r3dInit = &refusingR3dInit;
    fake.r3dProbe = &sizelessR3dProbe;
    EXPECT_FALSE(R3DDecoder::make(fake, "/redist")) << "no decoder without a runtime";
    fake.r3dInit = &acceptingR3dInit;
    ASSERT_TRUE(R3DDecoder::make(fake, "/redist"));
    EXPECT_EQ(R3DDecoder::make(fake, "/redist")->metadata("/card/A001.R3D"), std::nullopt) << "no width";

    // A .braw on a decoder that refuses it keeps only its file's date.
    test::TempDir dir;
    const auto clip = dir.write("A001.braw", "raw");
    RawDecoderRegistry decoders;
    decoders.add(std::make_shared<BrawDecoder>(fake, "/elsewhere"));
    const ClipMetadata probed = ClipProbe::probe(clip, ClipSupport::braw, {}, decoders, ContainerProbeRegistry());
    EXPECT_TRUE(probed.creationDate);
    EXPECT_FALSE(probed.width);
}

TEST(RawDecoderAdapters, BuildWithoutSdksRefusesEveryClip) {
    marlox_raw_info info{1, 1, 1, 1, 1, 1, 1};
    char timecode[32] = "stale", camera[128] = "stale", maker[128] = "stale";
    marlox_raw_frame frame{reinterpret_cast<std::uint8_t*>(camera), 1, 1, 4};
#if !defined(MARLOX_WITH_BRAW_SDK)
    EXPECT_EQ(marlox_braw_probe("/x.braw", "/sdk", &info, timecode, 32, camera, 128, maker, 128), 0);
    EXPECT_EQ(info.width, 0u);
    EXPECT_EQ(std::string(timecode) + camera + maker, "");
    EXPECT_EQ(marlox_braw_decode_frame("/x.braw", "/sdk", 0, 320, &frame), 0);
    EXPECT_EQ(frame.pixels, nullptr);
    EXPECT_EQ(BrawDecoder(RawShimTable::linked(), "/sdk").metadata("/x.braw"), std::nullopt);
#endif
#if !defined(MARLOX_WITH_R3D_SDK)
    EXPECT_EQ(marlox_r3d_init("/redist"), 0);
    EXPECT_EQ(marlox_r3d_version(), nullptr);
    EXPECT_EQ(marlox_r3d_probe("/x.R3D", nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_FALSE(R3DDecoder::make(RawShimTable::linked(), "/redist"));
#endif
}

TEST(R3DSDK, RuntimeFolderSearch) {
    test::TempDir dir;
    dir.write("sdk/Redistributable/linux/REDR3D-x64.so", "");
    dir.write("own/REDR3D-x64.so", "");
    {
        test::ScopedEnv disable("MARLOX_R3D_DISABLE", "1");
        test::ScopedEnv folder("MARLOX_R3D_SDK_DIR", (dir / "sdk").string());
        EXPECT_EQ(R3DSDK::detect(), R3DSDK::Status{});
    }
    {
        test::ScopedEnv disable("MARLOX_R3D_DISABLE", "");
        test::ScopedEnv folder("MARLOX_R3D_SDK_DIR", (dir / "sdk").string());
        EXPECT_EQ(R3DSDK::detect(), (R3DSDK::Status{true, (dir / "sdk/Redistributable/linux").string()}));
    }
    EXPECT_EQ(R3DSDK::detect(std::vector<std::string>{"", (dir / "own").string()}),
              (R3DSDK::Status{true, (dir / "own").string()}));
    const R3DSDK::Status byHand{false, "/opt/red"};
    EXPECT_EQ(R3DSDK::statusLine(byHand), "Unavailable: metadata + placeholder");
    EXPECT_NE(R3DSDK::detailLine(byHand).find("/opt/red"), std::string::npos);
    EXPECT_EQ(R3DSDK::detailLine({}), "This build did not ship the RED R3D runtime.");
}

}  // namespace
}  // namespace marlox
