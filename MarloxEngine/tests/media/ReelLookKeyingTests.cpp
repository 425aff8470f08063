#include "media/ReelLookKeying.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

ReportReel reel(std::string name, std::vector<std::pair<std::string, std::int64_t>> clips) {
    ReportReel r{std::move(name), {}};
    for (auto& [clipName, size] : clips) {
        ReportClip clip;
        clip.name = clipName;
        clip.rel = "CARD/" + clipName;
        clip.absPath = "/media/u/CARD/" + clipName;
        clip.sizeBytes = size;
        r.clips.push_back(clip);
    }
    return r;
}

TEST(ReelLookKeying, TokensOfKnownReels) {
    EXPECT_EQ(ReelLookKeying::scope(reel("A001", {})).token, "8e803dc8e6b006c8");
    EXPECT_EQ(ReelLookKeying::key(reel("A001", {})), "reel2:8e803dc8e6b006c8:A001");
    const auto two = reel("A001", {{"A001C001.mov", 1024}, {"A001C002.mov", 2048}});
    EXPECT_EQ(ReelLookKeying::scope(two).token, "15207b586539049a");
    // Order and sizes count; paths do not.
    EXPECT_NE(ReelLookKeying::scope(reel("A001", {{"A001C002.mov", 2048}, {"A001C001.mov", 1024}})), ReelLookKeying::scope(two));
    EXPECT_NE(ReelLookKeying::scope(reel("A001", {{"A001C001.mov", 1025}, {"A001C002.mov", 2048}})), ReelLookKeying::scope(two));
    auto moved = two;
    for (auto& clip : moved.clips) clip.absPath = "/mnt/elsewhere/" + clip.name;
    EXPECT_EQ(ReelLookKeying::scope(moved), ReelLookKeying::scope(two));
    EXPECT_EQ(ReelLookKeying::scope(reel("A001", {{"x", -5}})).token.size(), 16u);
}

TEST(ReelLookKeying, AnOverrideAppliesToItsOwnReelOnly) {
    const auto first = reel("A001", {{"A001C001.mov", 1024}});
    const auto second = reel("A001", {{"A001C001.mov", 4096}});
    const std::map<std::string, std::string> overrides{
        {ReelLookKeying::key(first), "aces"}, {"A001", "none"}, {ReelLookKeying::key(reel("B001", {})), ""}};
    EXPECT_EQ(ReelLookKeying::resolve(first, overrides, "auto"), "aces");
    // A bare reel name is an earlier version's key and never applies.
    EXPECT_EQ(ReelLookKeying::resolve(second, overrides, "auto"), "auto");
    EXPECT_EQ(ReelLookKeying::resolve(reel("B001", {}), overrides, "auto"), "auto");
}

}  // namespace
}  // namespace marlox
