#include "naming/ContentDate.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CrashedWrite.h"
#include "TempDir.h"

namespace fs = std::filesystem;
namespace Tokens = marlox::Tokens;
using marlox::IgnoreRules;
using marlox::Moment;
using marlox::momentFromEpoch;
using marlox::test::TempDir;
using Tokens::OldestMTime;

namespace {

constexpr double kDay = 86400;
constexpr double kBase = 1'700'000'000;

// Sets a file's (or a link's own) modification time, seconds since 1970.
void touch(const fs::path& path, double seconds) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>((seconds - static_cast<double>(times[1].tv_sec)) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file `daysBefore` days before the base time.
fs::path file(const TempDir& dir, const std::string& relative, double daysBefore) {
    const fs::path p = dir.write(relative, "x");
    touch(p, kBase - daysBefore * kDay);
    return p;
}

Moment daysBefore(double days) { return momentFromEpoch(kBase - days * kDay); }

}  // namespace

TEST(ContentDate, EmptyAndMissingSources) {
    TempDir dir;
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none), (OldestMTime{std::nullopt, false}));
    fs::create_directories(dir / "DCIM/100CANON");
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none), (OldestMTime{std::nullopt, false}));

    EXPECT_EQ(Tokens::oldestMTimeChecked(dir / "missing", IgnoreRules::none), (OldestMTime{std::nullopt, true}));
    file(dir, "plain.mov", 1);
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir / "plain.mov", IgnoreRules::none), (OldestMTime{std::nullopt, true}));
}

TEST(ContentDate, OldestFileAnywhereInTheSource) {
    TempDir dir;
    file(dir, "A001.mov", 2);
    file(dir, "CLIP/deep/er/still/B002.mov", 9);
    file(dir, ".hidden.mov", 5);
    file(dir, "CLIP/C003.mov", 3);
    const OldestMTime result = Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none);
    EXPECT_EQ(result, (OldestMTime{daysBefore(9), false}));
    EXPECT_EQ(Tokens::oldestMTime(dir.path()), daysBefore(9));

    // Sub-second times survive.
    touch(dir / "A001.mov", kBase - 10 * kDay + 0.5);
    EXPECT_EQ(Tokens::oldestMTime(dir.path()), momentFromEpoch(kBase - 10 * kDay + 0.5));

    // Folder dates play no part.
    touch(dir / "CLIP", 0);
    EXPECT_EQ(Tokens::oldestMTime(dir.path()), momentFromEpoch(kBase - 10 * kDay + 0.5));
}

TEST(ContentDate, SkippedNamesNeverDecide) {
    TempDir dir;
    file(dir, ".DS_Store", 50);
    file(dir, ".marlox-zidodev_writing_A001.mov", 50);
    file(dir, "CLIP/.marlox-zidodev_wtest_1", 50);
    file(dir, ".marlox-zidodev_speedtest.bin", 50);
    file(dir, ".hedge-enabled", 50);
    file(dir, ".hedge-other", 50);
    file(dir, ".marlox-card.json", 50);
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none), (OldestMTime{std::nullopt, false}));

    // Nothing inside a passed-over folder counts either.
    file(dir, ".Trashes/501/old.mov", 40);
    file(dir, ".marlox-zidodev_cardcheck_7/block", 40);
    file(dir, ".Spotlight-V100/store", 40);
    file(dir, "CLIP/A001.mov", 3);
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none), (OldestMTime{daysBefore(3), false}));

    // The working file of a record write that a crash cut short is not footage either.
    const std::set<std::string> left = marlox::test::crashDuringAtomicWrite(dir / ".marlox-zidodev.json");
    ASSERT_EQ(left.size(), 1u) << "the crashed write left no working file";
    touch(dir / *left.begin(), kBase - 60 * kDay);
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none), (OldestMTime{daysBefore(3), false}));
}

TEST(ContentDate, IgnoreRulesLeaveFilesOut) {
    TempDir dir;
    file(dir, "old.xml", 30);
    file(dir, "CLIP/THUMB_0001.jpg", 20);
    file(dir, "CLIP/A001.mov", 4);
    file(dir, "CLIP/A002.mov", 6);
    IgnoreRules rules;
    rules.skipExtensions = {"XML"};
    rules.skipFragments = {"thumb"};
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), rules).date, daysBefore(6));

    // Flags alone do not filter.
    IgnoreRules flat;
    flat.flatten = true;
    flat.invertExtensions = true;
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), flat).date, daysBefore(30));
}

TEST(ContentDate, UnreadableFolderSetsTheFlag) {
    TempDir dir;
    file(dir, "A/A001.mov", 4);
    file(dir, "B/locked/B001.mov", 40);
    file(dir, "C/C001.mov", 6);
    const std::string locked = (dir / "B/locked").string();
    std::vector<std::string> opened;
    const auto refuseLocked = [&](const std::string& path, int flags) {
        opened.push_back(path);
        if (path == locked) {
            errno = EACCES;
            return -1;
        }
        return ::open(path.c_str(), flags);
    };
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none, refuseLocked),
              (OldestMTime{daysBefore(6), true}));
    EXPECT_EQ(opened.size(), 5u);  // the source, A, B, B/locked, C

    // The source itself refused: no date.
    const auto refuseAll = [](const std::string&, int) {
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none, refuseAll), (OldestMTime{std::nullopt, true}));
}

TEST(ContentDate, SymbolicLinkLoopsEndTheWalk) {
    TempDir dir, outside;
    file(dir, "CLIP/A001.mov", 4);
    fs::create_directory_symlink(dir.path(), dir / "CLIP/up");  // back to the source
    fs::create_directory_symlink(".", dir / "self");
    fs::create_directory_symlink("../..", dir / "CLIP/parent");
    fs::create_directory_symlink(dir / "CLIP", dir / "CLIP/mutual");
    // Links lead nowhere they count: an older file outside, reached by a file link and a folder link.
    const fs::path old = file(outside, "OLD/ancient.mov", 900);
    fs::create_symlink(old, dir / "ancient-link.mov");
    fs::create_directory_symlink(outside / "OLD", dir / "old-folder");
    touch(dir / "ancient-link.mov", kBase - 800 * kDay);  // the link's own time does not count either
    fs::create_symlink(dir / "missing", dir / "dangling");

    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none), (OldestMTime{daysBefore(4), false}));

    // A source given as a link to a folder is followed, once.
    fs::create_directory_symlink(dir.path(), outside / "card");
    EXPECT_EQ(Tokens::oldestMTimeChecked(outside / "card", IgnoreRules::none), (OldestMTime{daysBefore(4), false}));
}

TEST(ContentDate, BindMountedFoldersAreWalkedOnce) {
    TempDir dir;
    file(dir, "CLIP/A001.mov", 4);
    fs::create_directories(dir / "CLIP/again");
    if (::mount(dir.path().c_str(), (dir / "CLIP/again").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here (needs root where mounts are allowed): " << std::strerror(errno);
    int opened = 0;
    const auto counting = [&](const std::string& path, int flags) {
        ++opened;
        return ::open(path.c_str(), flags);
    };
    const OldestMTime result = Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none, counting);
    ::umount2((dir / "CLIP/again").c_str(), MNT_DETACH);
    EXPECT_EQ(result, (OldestMTime{daysBefore(4), false}));
    // The source, CLIP, and CLIP/again, which turns out to be the source and is not listed again.
    EXPECT_EQ(opened, 3);
}

TEST(ContentDate, NamesThatAreNotUtf8) {
    TempDir dir;
    file(dir, "\xff\xfe.mov", 12);
    file(dir, "\xc3(/inside.mov", 14);
    file(dir, "ok.mov", 1);
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), IgnoreRules::none), (OldestMTime{daysBefore(14), false}));
    IgnoreRules rules;
    rules.skipExtensions = {"mov"};
    rules.invertExtensions = true;
    rules.skipFragments = {"inside"};
    EXPECT_EQ(Tokens::oldestMTimeChecked(dir.path(), rules), (OldestMTime{daysBefore(12), false}));
}

TEST(ContentDate, RunsOnWorkerThreadsAtOnce) {
    std::vector<std::unique_ptr<TempDir>> cards;
    for (int i = 0; i < 4; ++i) {
        cards.push_back(std::make_unique<TempDir>());
        for (int f = 0; f < 40; ++f) file(*cards.back(), "DCIM/" + std::to_string(f % 5) + "/C" + std::to_string(f), f + i);
        fs::create_directory_symlink(cards.back()->path(), cards.back()->path() / "DCIM/loop");
    }
    std::vector<OldestMTime> results(cards.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < cards.size(); ++i)
        workers.emplace_back([&, i] { results[i] = Tokens::oldestMTimeChecked(cards[i]->path(), IgnoreRules::none); });
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < cards.size(); ++i)
        EXPECT_EQ(results[i], (OldestMTime{daysBefore(39 + static_cast<double>(i)), false})) << i;
}
