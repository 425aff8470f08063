#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "media/ClipProbe.h"
#include "media/MediaScan.h"

namespace marlox {
namespace {

struct NamedProbe : ContainerProbe {
    NamedProbe(std::set<std::string> exts, std::string codec) : exts_(std::move(exts)), codec_(std::move(codec)) {}
    std::set<std::string> extensions() const override { return exts_; }
    std::optional<ClipMetadata> metadata(const std::filesystem::path&) const override {
        ClipMetadata meta;
        meta.codec = codec_;
        return meta;
    }
    std::set<std::string> exts_;
    std::string codec_;
};

TEST(ClipProbe, RegistryEarliestRegistrationWinsAndMatchesLowerCase) {
    ContainerProbeRegistry registry;
    registry.add(std::make_shared<NamedProbe>(std::set<std::string>{"mxf"}, "first"));
    registry.add(std::make_shared<NamedProbe>(std::set<std::string>{"mxf"}, "second"));
    registry.add(std::make_shared<NamedProbe>(std::set<std::string>{"MKV"}, "upper"));
    ASSERT_TRUE(registry.find("MXF"));
    EXPECT_EQ(registry.find("MXF")->metadata("x")->codec, "first");
    EXPECT_FALSE(registry.handles("mkv")) << "an entry listing upper case is never found";
    EXPECT_FALSE(registry.handles("mov"));
}

// Seconds ffprobe and mediainfo give for a clip's duration, and the first video stream.
double ffprobeDuration(const nlohmann::json& doc) { return std::stod(doc["format"]["duration"].get<std::string>()); }

TEST(ClipProbe, GeneratedClipsAgreeWithFfprobeAndMediainfo) {
    std::string missing;
    const auto* clips = test::MediaFixtures::get(&missing);
    if (!clips) GTEST_SKIP() << missing;
    for (const std::string& name : test::MediaFixtures::goodClips()) {
        const auto file = (*clips)[name];
        const ClipMetadata meta = ClipProbe::probe(file, MediaScan::classify(MediaScan::ext(name)), {},
                                                   RawDecoderRegistry(), ContainerProbeRegistry());
        const auto doc = test::ffprobeDocument(file);
        ASSERT_TRUE(doc.is_object()) << name;
        ASSERT_TRUE(meta.durationSec) << name;
        EXPECT_NEAR(*meta.durationSec, ffprobeDuration(doc), 1e-6) << name;
        EXPECT_TRUE(meta.creationDate) << name << ": the file's date at least";
        const nlohmann::json* video = nullptr;
        for (const auto& stream : doc["streams"])
            if (stream["codec_type"] == "video" && !video) video = &stream;
        if (!video) {
            EXPECT_FALSE(meta.width) << name;
            EXPECT_EQ(meta.audioChannels, 2) << name;
            continue;
        }
        EXPECT_EQ(meta.width, (*video)["width"].get<std::int64_t>()) << name;
        EXPECT_EQ(meta.height, (*video)["height"].get<std::int64_t>()) << name;
        EXPECT_NEAR(*meta.frameRate, *FFProbeParse::parseRational((*video)["avg_frame_rate"].get<std::string>()), 1e-9)
            << name;
        const std::string tag = (*video)["codec_tag_string"];
        if (tag.find('[') == std::string::npos) EXPECT_EQ(meta.codec, tag) << name;
        else EXPECT_FALSE(meta.codec) << name << " states no four-character code";
    }

    const auto probe = [&](const char* name) {
        return ClipProbe::probe((*clips)[name], ClipSupport::avfoundation, {}, RawDecoderRegistry(), ContainerProbeRegistry());
    };
    EXPECT_EQ(probe("apcn.mov").startTimecode, "01:00:00:00");
    EXPECT_EQ(probe("df.mov").startTimecode, "00:01:00;02") << "drop-frame at 30000/1001";
    EXPECT_EQ(probe("apch.mov").codec, "apch");
    EXPECT_EQ(probe("ap4h.mov").codec, "ap4h");
    EXPECT_EQ(probe("h264.mp4").audioChannels, 2);
    EXPECT_EQ(probe("h264.mp4").audioStreamCount, 1);

    // mediainfo, a reader of its own, on the same clip.
    if (const auto mediainfo = test::findTool("mediainfo")) {
        const auto run = test::runTool({mediainfo->string(), "--Output=JSON", (*clips)["apcn.mov"].string()}, clips->folder());
        const auto doc = nlohmann::json::parse(run.output, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << run.errors;
        const ClipMetadata meta = probe("apcn.mov");
        for (const auto& track : doc["media"]["track"]) {
            if (track["@type"] == "Video") {
                EXPECT_EQ(std::to_string(*meta.width), track["Width"].get<std::string>());
                EXPECT_NEAR(*meta.durationSec, std::stod(track["Duration"].get<std::string>()), 0.001);
                EXPECT_NEAR(*meta.frameRate, std::stod(track["FrameRate"].get<std::string>()), 0.001);
            }
            if (track["@type"] == "Other" && track.contains("TimeCode_FirstFrame"))
                EXPECT_EQ(meta.startTimecode, track["TimeCode_FirstFrame"].get<std::string>());
        }
    }
}

TEST(ClipProbe, ContainersGoToTheRegisteredProbeAndDamagedFilesLeaveFieldsAbsent) {
    std::string missing;
    const auto* clips = test::MediaFixtures::get(&missing);
    if (!clips) GTEST_SKIP() << missing;
    ContainerProbeRegistry probes;
    auto ffprobe = std::make_shared<test::FFProbeContainerProbe>();
    probes.add(ffprobe);
    const ClipMetadata mxf = ClipProbe::probe((*clips)["dnxhr.mxf"], ClipSupport::avfoundation, {}, RawDecoderRegistry(), probes);
    EXPECT_EQ(ffprobe->calls, 1);
    EXPECT_EQ(mxf.codec, "DNXHD") << "the container probe's answer";
    EXPECT_TRUE(mxf.creationDate) << "the file's date where the probe gives none";
    const ClipMetadata mov = ClipProbe::probe((*clips)["apcn.mov"], ClipSupport::avfoundation, {}, RawDecoderRegistry(), probes);
    EXPECT_EQ(ffprobe->calls, 1) << "mov is read in process and was whole";
    EXPECT_EQ(mov.codec, "apcn");

    // Damaged or unreadable within the deadline: nothing but the file's date, never a hang.
    auto cancelled = std::make_shared<CancelBox>();
    cancelled->cancel();
    struct Case {
        const char* name;
        std::filesystem::path file;
        MediaReadLimits limits;
    };
    const std::vector<Case> cases{
        {"truncated", (*clips)["truncated.mov"], {}},
        {"zeros", (*clips)["zeros.mov"], {}},
        {"missing", clips->folder() / "gone.mov", {}},
        {"deadline passed", (*clips)["apcn.mov"], {.deadlineSeconds = 0}},
        {"cancelled", (*clips)["apcn.mov"], {.deadlineSeconds = 30, .cancel = cancelled}},
    };
    for (const Case& c : cases) {
        ClipMetadata meta = ClipProbe::probe(c.file, ClipSupport::avfoundation, c.limits, RawDecoderRegistry(),
                                             ContainerProbeRegistry());
        meta.creationDate.reset();
        EXPECT_EQ(meta, ClipMetadata{}) << c.name;
    }
}

TEST(ClipProbe, MetadataCapNotesTheClipsBeyondIt) {
    CameraReportModel model;
    model.days.push_back({"2024-01-01", {{"A001", {{.rel = "a"}, {.rel = "b"}}}, {"A002", {{.rel = "c"}, {.rel = "d"}, {.rel = "e"}, {.rel = "f"}}}}});
    const CameraReportModel capped = ClipProbe::applyMetadataCap(model, 3);
    const auto all = capped.allClips();
    ASSERT_EQ(all.size(), 6u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].noteTexts.size(), i < 3 ? 0u : 1u) << i;
    EXPECT_EQ(capped.metadataCap, (ReportCap{3, 3, 6}));
    EXPECT_EQ(ClipProbe::applyMetadataCap(model, 10).metadataCap, (ReportCap{10, 6, 6}));
    EXPECT_EQ(all[5].noteTexts[0].english(),
              "Metadata not read: this report stopped probing after 3 clips. Nothing is wrong with this file; the "
              "report did not look at it.");
}

}  // namespace
}  // namespace marlox
