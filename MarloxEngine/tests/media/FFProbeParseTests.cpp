#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "media/FFProbeParse.h"

namespace marlox {
namespace {

TEST(FFProbeParse, EdgeDocuments) {
    struct Case {
        const char* name;
        const char* json;
        std::function<bool(const std::optional<ClipMetadata>&)> holds;
    };
    const std::vector<Case> cases{
        {"not json", "{", [](const auto& m) { return !m; }},
        {"no video", R"({"streams":[{"codec_type":"audio","channels":2}]})", [](const auto& m) { return !m; }},
        {"audio first, video second",
         R"({"streams":[{"codec_type":"audio","channels":2},{"codec_type":"video","width":1920,"height":1080}]})",
         [](const auto& m) { return m && m->width == 1920 && m->audioChannels == 2 && m->audioStreamCount == 1; }},
        {"numbers as text", R"({"streams":[{"codec_type":"video","width":"3840","height":"+2160","duration":"12.5"}]})",
         [](const auto& m) { return m && m->width == 3840 && m->height == 2160 && m->durationSec == 12.5; }},
        {"0/0 average rate", R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"25/1"}]})",
         [](const auto& m) { return m && m->frameRate == 25; }},
        {"SAR 0:1 and 1:1", R"({"streams":[{"codec_type":"video","sample_aspect_ratio":"0:1"}]})",
         [](const auto& m) { return m && !m->pixelAspect; }},
        {"anamorphic SAR", R"({"streams":[{"codec_type":"video","sample_aspect_ratio":"4:3"}]})",
         [](const auto& m) { return m && m->pixelAspect && std::fabs(*m->pixelAspect - 4.0 / 3) < 1e-12; }},
        {"format duration", R"({"streams":[{"codec_type":"video"}],"format":{"duration":12.5}})",
         [](const auto& m) { return m && m->durationSec == 12.5; }},
        {"zero video duration stops", R"({"streams":[{"codec_type":"video","duration":"0"}],"format":{"duration":"9"}})",
         [](const auto& m) { return m && !m->durationSec; }},
        {"N/A duration", R"({"streams":[{"codec_type":"video","duration":"N/A"}]})",
         [](const auto& m) { return m && !m->durationSec; }},
        {"width 0", R"({"streams":[{"codec_type":"video","width":0,"height":1080}]})",
         [](const auto& m) { return m && !m->width && !m->height; }},
        {"pix_fmt depth", R"({"streams":[{"codec_type":"video","bits_per_raw_sample":"0","pix_fmt":"yuv422p10le"}]})",
         [](const auto& m) { return m && m->bitDepth == 10; }},
        {"media family model", R"({"streams":[{"codec_type":"video"}],"format":{"tags":{"product_name":" SxS "}}})",
         [](const auto& m) { return m && !m->cameraModel; }},
        {"two audio streams", R"({"streams":[{"codec_type":"video"},{"codec_type":"audio","channels":2,"sample_rate":"48000"},{"codec_type":"audio","channels":0}]})",
         [](const auto& m) {
             return m && m->audioChannels == 2 && m->audioStreamCount == 2 && m->firstAudioChannels == 2 &&
                    m->firstAudioSampleRate == 48000;
         }},
        {"no audio", R"({"streams":[{"codec_type":"video"}]})",
         [](const auto& m) { return m && m->audioStreamCount == 0 && !m->audioChannels; }},
        {"unknown primaries, bt709 matrix",
         R"({"streams":[{"codec_type":"video","color_primaries":"unknown","color_space":"bt709"}]})",
         [](const auto& m) { return m && m->colorSpace == "Rec.709"; }},
        {"stream timecode", R"({"streams":[{"codec_type":"video"},{"codec_type":"data","tags":{"timecode":"01:00:00:00"}}]})",
         [](const auto& m) { return m && m->startTimecode == "01:00:00:00"; }},
        {"XAVC-I by number", R"({"streams":[{"codec_type":"video","codec_name":"h264","profile":"2170"}]})",
         [](const auto& m) { return m && m->codec == "XAVC-I"; }},
        {"XAVC-I by words", R"({"streams":[{"codec_type":"video","codec_name":"h264","profile":"High 4:2:2 Intra"}]})",
         [](const auto& m) { return m && m->codec == "XAVC-I"; }},
        {"plain H.264", R"({"streams":[{"codec_type":"video","codec_name":"h264","profile":"High"}]})",
         [](const auto& m) { return m && m->codec == "H264"; }},
        {"tags harvested after direct fields",
         R"({"streams":[{"codec_type":"video","tags":{"iso":"800","company_name":"X"}}],"format":{"tags":{"company_name":"ARRI"}}})",
         [](const auto& m) { return m && m->iso == 800 && m->cameraMake == "ARRI"; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(FFProbeParse::metadata(c.json))) << c.name;

    EXPECT_EQ(FFProbeParse::parseRational("30000/1001"), 30000.0 / 1001);
    EXPECT_EQ(FFProbeParse::parseRational("0/0"), std::nullopt);
    EXPECT_EQ(FFProbeParse::parseRational(" 25 "), 25);
    EXPECT_EQ(FFProbeParse::parseRational("1/0"), std::nullopt);
    EXPECT_EQ(FFProbeParse::colorMatrixTag(R"({"streams":[{"codec_type":"video"}]})"), "unspecified");
    EXPECT_EQ(FFProbeParse::audioStartOffset(
                  R"({"streams":[{"codec_type":"video","start_time":"0.000000"},{"codec_type":"audio","start_time":"0.021333"}]})"),
              0.021333);
}

TEST(FFProbeParse, RealOutputOfGeneratedClips) {
    std::string missing;
    const auto* clips = test::MediaFixtures::get(&missing);
    if (!clips) GTEST_SKIP() << missing;
    const std::map<std::string, std::string> codecs{{"apcn.mov", "PRORES"},  {"h264.mp4", "H264"},
                                                    {"dnxhr.mxf", "DNXHD"},  {"mpeg4.mkv", "MPEG4"},
                                                    {"pal.dv", "DVVIDEO"},   {"xavci.mp4", "XAVC-I"}};
    for (const auto& [name, codec] : codecs) {
        const auto json = test::ffprobeJson((*clips)[name]);
        ASSERT_TRUE(json) << name;
        const auto meta = FFProbeParse::metadata(*json);
        ASSERT_TRUE(meta) << name;
        const auto doc = nlohmann::json::parse(*json);
        EXPECT_EQ(meta->codec, codec) << name;
        EXPECT_EQ(meta->width, doc["streams"][0]["width"].get<std::int64_t>()) << name;
        EXPECT_NEAR(*meta->durationSec, std::stod(doc["format"]["duration"].get<std::string>()), 0.05) << name;
    }
    const auto apcn = FFProbeParse::metadata(*test::ffprobeJson((*clips)["apcn.mov"]));
    EXPECT_EQ(apcn->startTimecode, "01:00:00:00");
    EXPECT_EQ(apcn->frameRate, 25);
    const auto mp4 = FFProbeParse::metadata(*test::ffprobeJson((*clips)["h264.mp4"]));
    EXPECT_EQ(mp4->audioChannels, 2);
    EXPECT_EQ(mp4->bitDepth, 8);
    EXPECT_EQ(FFProbeParse::metadata(*test::ffprobeJson((*clips)["tone.wav"])), std::nullopt) << "no video stream";
}

}  // namespace
}  // namespace marlox
