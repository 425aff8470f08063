#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "MediaFixtures.h"
#include "media/ClipThumbnail.h"
#include "media/Clips.h"

namespace marlox {
namespace {

void setModified(const std::filesystem::path& file, double seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)},
                               {static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Width and height from a PNG's header chunk.
std::pair<int, int> pngSize(const std::string& bytes) {
    const auto be = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return bytes.size() < 24 ? std::pair{0, 0} : std::pair{be(16), be(20)};
}

TEST(Clips, ListingKeepsTheFirstClipsInOrder) {
    test::TempDir root;
    std::vector<std::string> rels{"A001/notes.txt", "A001/A001.braw.xml", "A001/C001.MOV", "A001/gone.mov"};
    root.write("A001/C001.MOV", "not a movie");
    for (int i = 0; i < 600; ++i) rels.push_back("B/C" + std::to_string(i) + ".wav");
    EXPECT_EQ(Clips::expectedClipCount(rels, 500), 500);
    EXPECT_EQ(Clips::expectedClipCount({"a.txt", "b.mxf", "c.mkv"}, 500), 2);
    EXPECT_EQ(Clips::expectedClipCount(rels, -1), 0);
    const auto clips = Clips::probe(root.path(), rels, root / "cache", {.cap = 3, .makeThumbnails = true});
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0], (ClipInfo{.rel = "A001/C001.MOV", .sizeBytes = 11})) << "unreadable: its size only";
    EXPECT_EQ(clips[1], (ClipInfo{.rel = "A001/gone.mov"}));
    EXPECT_EQ(clips[2], (ClipInfo{.rel = "B/C0.wav"}));
    EXPECT_TRUE(Clips::probe(root.path(), {"notes.txt"}, root / "never").empty());
    EXPECT_FALSE(std::filesystem::exists(root / "never")) << "no clip, no cache folder";
}

TEST(Clips, CacheNameIsTheNameAndAShaOfPathSizeAndTime) {
    test::TempDir root;
    const auto clip = root.write("A001.mov", std::string(1000, 'x'));
    setModified(clip, 1.5);
    std::string key = clip.string();
    key += '\0';
    key += "1000";
    key += '\0';
    key += "1.500000";
    const auto keyFile = root.write("key", key);
    const auto digest = test::toolDigest({"sha256sum", keyFile.string()});
    if (!digest) GTEST_SKIP() << "sha256sum is not installed";
    EXPECT_EQ(Clips::cacheFileName(clip), "A001.mov-" + digest->substr(0, 32) + ".png");

    const auto longName = root.write(std::string(100, 'n') + ".mov", "x");
    EXPECT_EQ(Clips::cacheFileName(longName)->substr(0, 81), std::string(80, 'n') + "-");
    std::string wideName;
    for (int i = 0; i < 20; ++i) wideName += "\u6F22\u5B57\u6F22\u5B57";  // 80 characters, 240 bytes
    const auto wideClip = root.write(wideName + ".mov", "x");
    EXPECT_LE(Clips::cacheFileName(wideClip)->size(), 255u) << "a Linux name is at most 255 bytes";
    EXPECT_EQ(Clips::cacheFileName(root / "missing.mov"), std::nullopt);
}

TEST(Clips, ThumbnailsAreWholeSmallPngsAndACutWriteIsNeverReused) {
    std::string missing;
    const auto* clips = test::MediaFixtures::get(&missing);
    if (!clips) GTEST_SKIP() << missing;
    const auto pngcheck = test::findTool("pngcheck");
    if (!pngcheck) GTEST_SKIP() << "pngcheck is not installed";
    test::TempDir cache;
    for (const char* name : {"apcn.mov", "h264.mp4", "dnxhr.mxf", "mpeg4.mkv", "pal.dv"}) {
        const auto path = Clips::thumbnail((*clips)[name], cache.path());
        ASSERT_TRUE(path) << name;
        const auto check = test::runTool({pngcheck->string(), *path}, cache.path());
        EXPECT_EQ(check.exitCode, 0) << name << check.output;
        const auto [w, h] = pngSize(test::readFile(*path));
        EXPECT_LE(std::max(w, h), 320) << name;
        EXPECT_GE(std::min(w, h), 1) << name;
    }
    // PAL DV's pixels are 16:15 wide: its 720x576 frame shows at 768x576, so 320x240.
    EXPECT_EQ(pngSize(test::readFile(*Clips::thumbnail((*clips)["pal.dv"], cache.path()))), (std::pair{320, 240}));
    EXPECT_EQ(Clips::thumbnail((*clips)["tone.wav"], cache.path()), std::nullopt) << "no picture";

    // A writer killed mid-file (its file-size limit reached) leaves nothing under the final name.
    test::TempDir killed;
    const auto clip = (*clips)["apch.mov"];
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{200, 200};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Clips::thumbnail(clip, killed.path());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was killed mid-file";
    const auto target = killed.path() / *Clips::cacheFileName(clip);
    EXPECT_FALSE(std::filesystem::exists(target));
    // A cut file under the final name (a crash of an older writer) is made again, whole.
    const std::string whole = test::readFile(*Clips::thumbnail(clip, cache.path()));
    killed.write(target.filename().string(), whole.substr(0, whole.size() / 2));
    const auto again = Clips::thumbnail(clip, killed.path());
    ASSERT_TRUE(again);
    EXPECT_TRUE(ClipThumbnail::isCompletePng(*again));
    EXPECT_EQ(test::runTool({pngcheck->string(), *again}, killed.path()).exitCode, 0);
}

TEST(Clips, PruningRemovesOldThenOldestPngsOnly) {
    test::TempDir cache;
    const double now = 100 * 86400.0;
    const auto file = [&](const std::string& name, double daysAgo, std::size_t bytes) {
        setModified(cache.write(name, std::string(bytes, 'p')), now - daysAgo * 86400);
    };
    file("old.png", 31, 10);
    file("young.png", 29, 10);
    file("younger.PNG", 1, 10);
    file("notes.txt", 400, 10);
    file(".hidden.png", 400, 10);
    EXPECT_EQ(Clips::pruneCache(cache.path(), 30, 1000, momentFromEpoch(now)), 1);
    EXPECT_FALSE(std::filesystem::exists(cache / "old.png"));
    EXPECT_EQ(Clips::pruneCache(cache.path(), 30, 10, momentFromEpoch(now)), 1) << "the oldest goes first";
    EXPECT_FALSE(std::filesystem::exists(cache / "young.png"));
    EXPECT_TRUE(std::filesystem::exists(cache / "younger.PNG"));
    EXPECT_EQ(Clips::pruneCache(cache.path(), 30, 0, momentFromEpoch(now)), 1);
    EXPECT_TRUE(std::filesystem::exists(cache / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(cache / ".hidden.png"));
    EXPECT_EQ(Clips::pruneCache(cache / "missing", 30, 0, momentFromEpoch(now)), 0);
}

}  // namespace
}  // namespace marlox
