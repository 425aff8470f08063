#include "cardcheck/CardCheckDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "TempDir.h"

namespace marlox {
namespace {

using namespace CardCheck;
using CardCheckRun::filesystemLabel;

TEST(CardCheckScratchTests, Names) {
    EXPECT_EQ(Scratch::fileName("abc", 7), ".marlox-zidodev_cardcheck_abc_00007.bin");
    EXPECT_EQ(Scratch::fileName("abc", 123456), ".marlox-zidodev_cardcheck_abc_123456.bin");
    EXPECT_TRUE(Scratch::isScratchName(Scratch::folderName));
    EXPECT_FALSE(Scratch::isScratchName("x.marlox-zidodev_cardcheck_"));
    EXPECT_EQ(hex(31), "000000000000001f");
    EXPECT_EQ(filesystemLabel("MSDOS"), "FAT32");
    EXPECT_EQ(filesystemLabel("vfat"), "FAT32");
    EXPECT_EQ(filesystemLabel("fuseblk.exfat"), "exFAT");
    EXPECT_EQ(filesystemLabel("ntfs"), "ntfs");
    EXPECT_EQ(filesystemLabel(""), std::nullopt);
    EXPECT_EQ(filesystemLabel(std::nullopt), std::nullopt);
}

// Removing leftovers never reaches through a link: the link goes, its target stays.
TEST(CardCheckScratchTests, SweepAndPrepareRemovePrefixedRootEntriesOnlyAndNeverFollowLinks) {
    test::TempDir volume, elsewhere;
    const auto precious = elsewhere.write("footage/A001.mov", "clip");
    std::filesystem::create_directory_symlink(elsewhere / "footage", volume / ".marlox-zidodev_cardcheck_link");
    volume.write(".marlox-zidodev_cardcheck_scratch/inner/old.bin", "x");
    std::filesystem::create_directory_symlink(elsewhere / "footage",
                                              volume / ".marlox-zidodev_cardcheck_scratch/inner/link");
    volume.write("DCIM/.marlox-zidodev_cardcheck_deep.bin", "kept: not at the root");
    volume.write("A001.mov", "kept");

    int asked = 0;
    const auto report = CardCheckRun::sweep(volume.path(), [&] { return ++asked < 2; });
    EXPECT_EQ(report.removedNames.size(), 1u);  // stopped at the second item
    const auto all = CardCheckRun::sweep(volume.path(), [] { return true; });
    EXPECT_TRUE(all.failures.empty());
    EXPECT_EQ(report.removedNames.size() + all.removedNames.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(precious));
    EXPECT_TRUE(std::filesystem::exists(volume / "DCIM/.marlox-zidodev_cardcheck_deep.bin"));
    EXPECT_TRUE(std::filesystem::exists(volume / "A001.mov"));

    std::filesystem::create_directory_symlink(elsewhere / "footage", volume / Scratch::folderName);
    CardCheckPosixDevice device(volume.path(), "run1");
    EXPECT_EQ(device.prepare(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(precious));
    EXPECT_FALSE(std::filesystem::is_symlink(volume / Scratch::folderName));
    EXPECT_TRUE(std::filesystem::is_directory(volume / Scratch::folderName));
}

TEST(CardCheckScratchTests, ScratchFilesAreExclusiveAndPrivate) {
    test::TempDir volume;
    CardCheckPosixDevice device(volume.path(), "run1");
    ASSERT_EQ(device.prepare(), std::nullopt);
    const auto first = device.create(0);
    ASSERT_GE(first.handle, 0);
    struct stat st {};
    ASSERT_EQ(::stat(device.createdPaths().at(0).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::vector<std::uint8_t> bytes(100, 7);
    EXPECT_EQ(device.write(first.handle, bytes, 0).bytes, 100);
    device.close(first.handle);
    const auto again = device.create(0);
    EXPECT_EQ(again.handle, -1);
    EXPECT_EQ(again.error, EEXIST);
    EXPECT_EQ(device.createdPaths().size(), 1u);

    // A read past the end gives what is there, with no error.
    const auto opened = device.openForReadBack(0);
    ASSERT_GE(opened.handle, 0);
    std::vector<std::uint8_t> into(4096);
    const auto got = device.read(opened.handle, into, 0);
    EXPECT_EQ(got.bytes, 100);
    EXPECT_EQ(got.error, 0);
    device.close(opened.handle);
    EXPECT_EQ(device.cleanUp(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(volume.path()));
}

TEST(CardCheckScratchTests, BarrierFallsBackToFsyncOnlyWhenFdatasyncIsUnsupported) {
    const struct {
        int dataSyncError;
        int syncError;
        std::optional<std::string> text;
        int fsyncCalls;
    } cases[] = {
        {0, 0, std::nullopt, 0},
        {EINVAL, 0, std::nullopt, 1},
        {EINVAL, EIO,
         "the written blocks could not be flushed to the device (fdatasync errno 22, fsync errno 5). Nothing read back "
         "after this could be trusted, so nothing was.",
         1},
        // After a write-back error a second flush could answer success for data already lost.
        {EIO, 0,
         "the written blocks could not be flushed to the device (fdatasync errno 5). Nothing read back after this "
         "could be trusted, so nothing was.",
         0},
    };
    for (const auto& c : cases) {
        auto calls = std::make_shared<LocalSystemCalls>(*LocalSystemCalls::real());
        int fsyncCalls = 0;
        calls->fdatasync = [&](int) {
            errno = c.dataSyncError;
            return c.dataSyncError ? -1 : 0;
        };
        calls->fsync = [&](int) {
            ++fsyncCalls;
            errno = c.syncError;
            return c.syncError ? -1 : 0;
        };
        test::TempDir volume;
        CardCheckPosixDevice device(volume.path(), "run1", std::nullopt, calls);
        ASSERT_EQ(device.prepare(), std::nullopt);
        const auto opened = device.create(0);
        EXPECT_EQ(device.barrier(opened.handle), c.text);
        EXPECT_EQ(fsyncCalls, c.fsyncCalls);
        device.close(opened.handle);
    }
}

TEST(CardCheckScratchTests, CleanUpReportsTheFirstThreeFailures) {
    test::TempDir volume;
    auto calls = std::make_shared<LocalSystemCalls>(*LocalSystemCalls::real());
    calls->unlink = [](const char*) {
        errno = EACCES;
        return -1;
    };
    CardCheckPosixDevice device(volume.path(), "r", std::nullopt, calls);
    ASSERT_EQ(device.prepare(), std::nullopt);
    for (int f = 0; f < 4; ++f) device.close(device.create(f).handle);
    EXPECT_EQ(device.cleanUp(), ".marlox-zidodev_cardcheck_r_00000.bin: Permission denied; "
                                ".marlox-zidodev_cardcheck_r_00001.bin: Permission denied; "
                                ".marlox-zidodev_cardcheck_r_00002.bin: Permission denied (+1 more)");
}

TEST(CardCheckScratchTests, CountsMediaFiles) {
    test::TempDir card;
    EXPECT_EQ(CardCheckRun::countMedia(card.path(), 10), (MediaCount{MediaCount::Counted{0}}));
    card.write("DCIM/A001.MOV", "");
    card.write("DCIM/.hidden.mov", "");
    card.write(".Trashes/B.mov", "");
    card.write("notes.txt", "");
    EXPECT_EQ(CardCheckRun::countMedia(card.path(), 10), (MediaCount{MediaCount::Counted{1}}));
    EXPECT_EQ(CardCheckRun::countMedia(card.path(), 1), (MediaCount{MediaCount::AtLeast{1}}));
    EXPECT_TRUE(std::holds_alternative<MediaCount::Unreadable>(CardCheckRun::countMedia(card / "missing", 1).value));
    EXPECT_FALSE((MediaCount{MediaCount::Counted{0}}).requiresNaming());
    EXPECT_TRUE((MediaCount{MediaCount::Unreadable{"x"}}).requiresNaming());
    EXPECT_EQ((MediaCount{MediaCount::AtLeast{5}}).count(), 5);
}

}  // namespace
}  // namespace marlox
