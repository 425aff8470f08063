#include "media/AudioChannels.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/BoundedProcess.h"

namespace marlox {
namespace {

using test::TempDir;

TEST(AudioChannelsTests, TotalOfCounts) {
    EXPECT_EQ(AudioChannels::total({2, 0, -1, 4}), 6);
    EXPECT_EQ(AudioChannels::total({1, 1}), 2);
    EXPECT_EQ(AudioChannels::total({0, 0}), std::nullopt);
    EXPECT_EQ(AudioChannels::total({}), std::nullopt);
}

// Makes a short clip with ffmpeg's generated sources; false when ffmpeg is missing or fails.
bool makeClip(const std::vector<std::string>& inputsAndMaps, const std::filesystem::path& out) {
    const auto ffmpeg = BoundedProcess::findOnPath("ffmpeg");
    if (!ffmpeg) return false;
    std::vector<std::string> argv{*ffmpeg, "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), inputsAndMaps.begin(), inputsAndMaps.end());
    argv.push_back(out.string());
    BoundedProcess::Options options;
    options.timeout = 60;
    const auto outcome = BoundedProcess::run(argv, options);
    return outcome && outcome->succeeded();
}

TEST(AudioChannelsTests, SumsTheChannelsOfEveryAudioStreamOfARealClip) {
    if (!BoundedProcess::findOnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const auto both = dir / "stereo-and-5.1.mov";
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.2",
                          "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
                          "-f", "lavfi", "-i", "sine=frequency=880:duration=0.2",
                          "-filter_complex", "[1:a]aformat=channel_layouts=stereo[s];[2:a]aformat=channel_layouts=5.1[f]",
                          "-map", "0:v", "-map", "[s]", "-map", "[f]", "-c:v", "mpeg4", "-c:a", "pcm_s16le"},
                         both))
        << "ffmpeg could not make the clip";
    EXPECT_EQ(AudioChannels::totalIn(both), 8);

    const auto videoOnly = dir / "video.mov";
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.2", "-c:v", "mpeg4"}, videoOnly));
    EXPECT_EQ(AudioChannels::totalIn(videoOnly), std::nullopt);

    // A stream container whose header states nothing (MPEG-TS): the layout comes from its packets.
    const auto ts = dir / "stereo.ts";
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "sine=duration=0.3", "-af", "aformat=channel_layouts=stereo",
                          "-c:a", "mp2"},
                         ts));
    EXPECT_EQ(AudioChannels::totalIn(ts), 2);
    // An expired deadline reads nothing.
    EXPECT_EQ(AudioChannels::totalIn(both, 0), std::nullopt);
}

TEST(AudioChannelsTests, WhatIsNoClipGivesNone) {
    TempDir dir;
    const auto text = dir.write("notes.mov", "not a movie");
    EXPECT_EQ(AudioChannels::totalIn(text), std::nullopt);
    EXPECT_EQ(AudioChannels::totalIn(dir / "missing.mov"), std::nullopt);
    // A FIFO named like a clip never blocks the read.
    ASSERT_EQ(::mkfifo((dir / "pipe.mov").c_str(), 0600), 0);
    EXPECT_EQ(AudioChannels::totalIn(dir / "pipe.mov"), std::nullopt);
    EXPECT_EQ(AudioChannels::totalIn(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace marlox
