#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MediaFixtures.h"
#include "QueueTestSupport.h"
#include "queue/EngineCopyRunner.h"
#include "queue/TransferManager.h"

using namespace marlox;
using marlox::test::Queue;

namespace fs = std::filesystem;

// A real offload of generated clips through the queue with its built-in clip probe: the
// record's clips agree with what ffprobe reads from the delivered files.
TEST(TransferManagerClipRecord, AnOffloadRecordListsItsClipsAsFfprobeReadsThem) {
    std::string missing;
    const auto* clips = test::MediaFixtures::get(&missing);
    if (!clips) GTEST_SKIP() << missing;
    Queue env(false, {}, std::make_shared<EngineCopyRunner>());
    env.q().settings.clipCacheDir = env.path("thumbs");
    const std::vector<std::string> names{"apcn.mov", "h264.mp4", "dnxhr.mxf", "tone.wav", "zeros.mov"};
    for (const std::string& name : names) env.dir.write("cards/A001/CLIPS/" + name, test::readFile((*clips)[name]));
    env.dir.write("cards/A001/CLIPS/notes.txt", "slate");
    TransferOptions options = test::plainOptions();
    options.probeClips = true;
    env.q().add({env.pair("A001", "T7")}, options);
    env.settle();
    ASSERT_EQ(env.at(0).state, TransferState::done) << env.at(0).error().value_or("");
    const std::string id = env.at(0).id;
    while (env.q().isClipProbeRunning(id)) ASSERT_TRUE(env.executor->waitForPost()) << "no probe came back";
    env.settle();

    const auto written = env.q().writtenLog(id);
    ASSERT_TRUE(written && written->jsonPath);
    std::ifstream in(*written->jsonPath);
    std::stringstream text;
    text << in.rdbuf();
    const auto record = nlohmann::json::parse(text.str());
    ASSERT_TRUE(record.contains("clips")) << text.str();
    const auto& listed = record.at("clips");
    ASSERT_EQ(listed.size(), names.size()) << "every clip, not the notes";
    std::size_t thumbnails = 0;
    for (const auto& json : listed) {
        const auto clip = ClipInfo::fromJson(json);
        ASSERT_TRUE(clip);
        const fs::path delivered = fs::path(env.at(0).destRoot) / clip->rel;
        SCOPED_TRACE(clip->rel);
        EXPECT_EQ(clip->sizeBytes, static_cast<std::int64_t>(fs::file_size(delivered)));
        const auto doc = test::ffprobeDocument(delivered);
        if (!doc.is_object()) {
            EXPECT_FALSE(clip->durationSec || clip->width || clip->codec || clip->thumbnailPath) << "ffprobe reads nothing";
            continue;
        }
        EXPECT_NEAR(clip->durationSec.value_or(-1), std::stod(doc["format"]["duration"].get<std::string>()), 1e-6);
        std::int64_t channels = 0;
        const nlohmann::json* video = nullptr;
        for (const auto& stream : doc["streams"]) {
            if (stream["codec_type"] == "audio") channels += stream["channels"].get<std::int64_t>();
            if (stream["codec_type"] == "video" && !video) video = &stream;
        }
        EXPECT_EQ(clip->audioChannels.value_or(0), channels);
        if (!video) {
            EXPECT_FALSE(clip->width || clip->thumbnailPath);
            continue;
        }
        EXPECT_EQ(clip->width, (*video)["width"].get<std::int64_t>());
        EXPECT_EQ(clip->height, (*video)["height"].get<std::int64_t>());
        const std::string tag = (*video)["codec_tag_string"];
        EXPECT_EQ(clip->codec, tag.find('[') == std::string::npos ? std::optional<std::string>(tag) : std::nullopt);
        ASSERT_TRUE(clip->thumbnailPath);
        EXPECT_EQ(fs::path(*clip->thumbnailPath).parent_path(), fs::path(env.path("thumbs")));
        EXPECT_TRUE(fs::exists(*clip->thumbnailPath));
        ++thumbnails;
    }
    EXPECT_EQ(thumbnails, 3u);
}
