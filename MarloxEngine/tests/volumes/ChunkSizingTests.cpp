#include "volumes/ChunkSizing.h"

#include <gtest/gtest.h>

#include "TempDir.h"

using namespace marlox;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;
constexpr std::int64_t GiB = 1024 * MiB;

MountFacts facts(std::string fsType, bool isNetwork) {
    return {.path = "/x", .fsType = std::move(fsType), .mountPoint = "/", .source = "src", .isNetwork = isNetwork};
}

struct ScopedCurrentPath {
    explicit ScopedCurrentPath(const fs::path& p) : saved(fs::current_path()) { fs::current_path(p); }
    ~ScopedCurrentPath() { fs::current_path(saved); }
    fs::path saved;
};

}  // namespace

TEST(ChunkSizing, ClassifiesGatheredFacts) {
    using M = ChunkSizing::Mount;
    EXPECT_EQ(ChunkSizing::classify(facts("exfat", false)),
              (M{.isNetwork = false, .fsType = "exfat", .resolved = true}));
    EXPECT_EQ(ChunkSizing::classify(facts("nfs4", true)), (M{.isNetwork = true, .fsType = "nfs4", .resolved = true}));
    // Examined, but the mount table had nothing to say.
    EXPECT_EQ(ChunkSizing::classify(facts("", false)), (M{.isNetwork = false, .fsType = "", .resolved = true}));
    EXPECT_EQ(ChunkSizing::classify(std::nullopt), M::unreadable());
    EXPECT_EQ(M::unreadable(), (M{.isNetwork = false, .fsType = "", .resolved = false}));
    EXPECT_NE(ChunkSizing::classify(facts("ext4", false)), ChunkSizing::classify(facts("xfs", false)));
}

TEST(ChunkSizing, ReadChunkByVolumeAndFileSize) {
    struct Case {
        std::optional<MountFacts> facts;
        std::optional<std::int64_t> size;
        std::int64_t read;
    };
    const auto local = facts("ext4", false);
    const auto network = facts("cifs", true);
    const std::vector<Case> cases{
        {local, std::nullopt, 8 * MiB}, {local, 3 * MiB, 3 * MiB},    {local, 12 * MiB, 8 * MiB},
        {local, 500 * KiB, 1 * MiB},    {local, 0, 8 * MiB},          {local, -4, 8 * MiB},
        {local, 8 * MiB, 8 * MiB},      {network, 12 * MiB, 12 * MiB}, {network, 20 * MiB, 16 * MiB},
        {network, std::nullopt, 16 * MiB}, {network, 1, 1 * MiB},
        {std::nullopt, 12 * MiB, 12 * MiB}, {std::nullopt, 20 * MiB, 16 * MiB}, {std::nullopt, std::nullopt, 16 * MiB},
    };
    for (const auto& c : cases) {
        const auto mount = ChunkSizing::classify(c.facts);
        EXPECT_EQ(ChunkSizing::readBytes(mount, c.size), c.read)
            << (c.facts ? c.facts->fsType : "unreadable") << " " << c.size.value_or(-1);
    }
}

TEST(ChunkSizing, WriteChunkIgnoresTheVolume) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::int64_t>> cases{
        {std::nullopt, 8 * MiB}, {0, 8 * MiB},           {500 * KiB, 1 * MiB},        {3 * MiB, 3 * MiB},
        {8 * MiB - 1, 8 * MiB - 1}, {8 * MiB, 8 * MiB}, {1 * GiB, 8 * MiB}, {1, 1 * MiB}, {-1, 8 * MiB},
    };
    for (const auto& mount : {ChunkSizing::classify(facts("ext4", false)), ChunkSizing::classify(facts("nfs", true)),
                              ChunkSizing::Mount::unreadable()})
        for (const auto& [size, expected] : cases)
            EXPECT_EQ(ChunkSizing::writeBytes(mount, size), expected) << mount.fsType << " " << size.value_or(-1);
    EXPECT_EQ(ChunkSizing::writeBytes("s3://bucket/prefix", 3 * MiB), 3 * MiB);
    EXPECT_EQ(ChunkSizing::writeBytes("/", std::nullopt), 8 * MiB);
}

TEST(ChunkSizing, ClampsAChunkToTheFile) {
    struct Case {
        std::int64_t chunk;
        std::optional<std::int64_t> size;
        std::int64_t expected;
    };
    for (const auto& c : std::vector<Case>{{8 * MiB, 512 * KiB, 1 * MiB},
                                           {8 * MiB, 0, 8 * MiB},
                                           {8 * MiB, std::nullopt, 8 * MiB},
                                           {8 * MiB, 5 * MiB, 5 * MiB},
                                           {8 * MiB, 8 * MiB, 8 * MiB},
                                           {8 * MiB, 9 * MiB, 8 * MiB},
                                           {16 * MiB, 12 * MiB, 12 * MiB},
                                           {512 * KiB, 100 * KiB, 1 * MiB},
                                           {512 * KiB, 600 * KiB, 512 * KiB}})
        EXPECT_EQ(ChunkSizing::clamped(c.chunk, c.size), c.expected) << c.chunk << " " << c.size.value_or(-1);
}

TEST(ChunkSizing, PathsThatCannotBeExamined) {
    for (std::string_view path : {"", "   ", " \n\t\r ", "\u00A0\u2028\u3000", "s3://bucket/prefix",
                                  "  s3://bucket/prefix/A001 \n", "file:///tmp", "x://"})
        EXPECT_EQ(ChunkSizing::mount(path), ChunkSizing::Mount::unreadable()) << path;
    EXPECT_EQ(ChunkSizing::readBytes("s3://bucket/prefix", std::nullopt), 16 * MiB);
}

TEST(ChunkSizing, ClassifiesTheVolumeAPathWillLiveOn) {
    test::TempDir dir;
    const auto here = ChunkSizing::classify(MountFacts::of(dir.path()));
    ASSERT_TRUE(here.resolved);
    EXPECT_EQ(ChunkSizing::mount(dir.path().string()), here);
    EXPECT_EQ(ChunkSizing::mount(" \t" + dir.path().string() + "\n"), here);
    EXPECT_EQ(ChunkSizing::mount((dir / "Day 1" / "A001").string()), here);
    EXPECT_EQ(ChunkSizing::readBytes(dir.path().string(), std::nullopt), here.isNetwork ? 16 * MiB : 8 * MiB);

    // A "/" before the "://" makes it a relative path, not a URL.
    const ScopedCurrentPath cwd(dir.path());
    EXPECT_EQ(ChunkSizing::mount("a/b://c"), here);
    EXPECT_EQ(ChunkSizing::mount("/"), ChunkSizing::classify(MountFacts::of("/")));
}
