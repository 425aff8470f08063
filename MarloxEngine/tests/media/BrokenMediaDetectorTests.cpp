#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "media/BrokenMediaDetector.h"

namespace marlox {
namespace {

TEST(BrokenMediaDetector, VerdictsOnGeneratedClips) {
    std::string missing;
    const auto* clips = test::MediaFixtures::get(&missing);
    if (!clips) GTEST_SKIP() << missing;
    for (const std::string& name : test::MediaFixtures::goodClips())
        EXPECT_TRUE(BrokenMediaDetector::check((*clips)[name], ClipSupport::avfoundation).isGood()) << name;

    struct Case {
        const char* name;
        std::filesystem::path file;
        ClipSupport support;
        MediaReadLimits limits;
        bool checked, openable;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"truncated", (*clips)["truncated.mov"], ClipSupport::avfoundation, {}, true, false,
         "The media libraries could not open this file: the container is unreadable."},
        {"zeros", (*clips)["zeros.mov"], ClipSupport::avfoundation, {}, true, false,
         "The media libraries could not open this file: the container is unreadable."},
        {"deleted", clips->folder() / "deleted.mov", ClipSupport::avfoundation, {}, true, false,
         "The media libraries could not open this file: the container is unreadable."},
        {"stalled", (*clips)["apcn.mov"], ClipSupport::avfoundation, {.deadlineSeconds = 0}, true, false,
         "Reading this file took longer than 0 seconds and was stopped: the file may be damaged or its volume "
         "stalled."},
        {"braw", (*clips)["apcn.mov"], ClipSupport::braw, {}, false, false,
         "Not checked: no decoder for BRAW on this machine."},
        {"unsupported", (*clips)["apcn.mov"], ClipSupport::unsupported, {}, false, false,
         "Not checked: no decoder for File on this machine."},
    };
    for (const Case& c : cases) {
        const MediaIntegrityResult result = BrokenMediaDetector::check(c.file, c.support, c.limits);
        EXPECT_EQ(result.checked, c.checked) << c.name;
        EXPECT_EQ(result.openable, c.openable) << c.name;
        EXPECT_FALSE(result.decodedSample) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        EXPECT_EQ(result.path, c.file.string());
    }
}

TEST(BrokenMediaDetector, ScanLimitsAndSummaries) {
    std::string missing;
    const auto* clips = test::MediaFixtures::get(&missing);
    if (!clips) GTEST_SKIP() << missing;
    const std::vector<std::pair<std::filesystem::path, ClipSupport>> files{
        {(*clips)["apcn.mov"], ClipSupport::avfoundation},
        {(*clips)["zeros.mov"], ClipSupport::avfoundation},
        {(*clips)["apcn.mov"], ClipSupport::braw},
        {(*clips)["tone.wav"], ClipSupport::audio},
    };
    const MediaIntegrityReport all = BrokenMediaDetector::scan(files, 10);
    EXPECT_EQ(all.notExamined, 0);
    EXPECT_EQ(all.summary(), "1 files would not decode; 1 could not be checked here (no decoder for that format), of 4 "
                             "media files checked");
    const MediaIntegrityReport two = BrokenMediaDetector::scan(files, 2);
    EXPECT_EQ(two.notExamined, 2);
    EXPECT_EQ(two.summary(), "Only the first 2 of 4 media files were examined: 1 files would not decode, of 2 media "
                             "files checked");
    const MediaIntegrityReport none = BrokenMediaDetector::scan(files, 0);
    EXPECT_EQ(none.notExamined, 4);
    EXPECT_EQ(none.summary(), std::nullopt);
    EXPECT_EQ(BrokenMediaDetector::scan({files[0], files[3]}).summary(), "2 of 2 media files opened and decoded");

    auto cancel = std::make_shared<CancelBox>();
    cancel->cancel();
    const MediaIntegrityReport cancelled = BrokenMediaDetector::scan(files, 10, {.deadlineSeconds = 30, .cancel = cancel});
    EXPECT_TRUE(cancelled.results.empty());
    EXPECT_EQ(cancelled.notExamined, 4) << "a cancelled scan counts the rest as not examined, never as broken";
}

}  // namespace
}  // namespace marlox
