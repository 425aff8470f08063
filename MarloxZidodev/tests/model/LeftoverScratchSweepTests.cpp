// The leftover scratch sweep: which newly seen volumes are swept, what is removed from a card
// (never through a link planted on it), stopping when the card turns busy, the notice, and a
// sweep of a loop-mounted exFAT card.
#include "model/LeftoverScratchSweep.h"

#include <gtest/gtest.h>

#include <fstream>

#include "LoopDisk.h"
#include "ModelFixture.h"
#include "TempDir.h"
#include "text/Bidi.h"

namespace marlox::zidodev {
namespace {

using test::testVolume;
using test::waitUntil;

using Tool = ToolActivity::Tool;

std::vector<std::string> names(const std::vector<Volume>& volumes) {
    std::vector<std::string> out;
    for (const auto& v : volumes) out.push_back(v.name);
    return out;
}

TEST(LeftoverScratchSweepTests, SweepsOnlyNewWritableLocalIdleVolumes) {
    const std::vector<Volume> volumes{
        testVolume("A001", "/media/u/A001"),
        testVolume("LOCKED", "/media/u/LOCKED", VolumeKind::sdcard, true),
        testVolume("NAS", "/mnt/nas", VolumeKind::network),
        testVolume("System", "/", VolumeKind::system),
        testVolume("Drive", "/media/u/Drive", VolumeKind::cloud),
        testVolume("T7", "/media/u/T7", VolumeKind::ssd),
        testVolume("BUSY", "/media/u/BUSY", VolumeKind::usb),
        testVolume("OLD", "/media/u/OLD", VolumeKind::external),
    };
    ToolActivity activity;
    activity.begin(Tool::cardCheck, "/media/u/BUSY");
    EXPECT_EQ(names(LeftoverScratch::volumesToSweep({}, volumes, activity)),
              (std::vector<std::string>{"A001", "T7", "OLD"}));
    EXPECT_EQ(names(LeftoverScratch::volumesToSweep({"/media/u/OLD", "/media/u/gone"}, volumes, activity)),
              (std::vector<std::string>{"A001", "T7"}));
    activity.end(Tool::cardCheck, "/media/u/BUSY");
    EXPECT_EQ(names(LeftoverScratch::volumesToSweep({"/media/u/OLD"}, volumes, activity)),
              (std::vector<std::string>{"A001", "T7", "BUSY"}));
}

void plant(const std::filesystem::path& card) {
    std::filesystem::create_directories(card / ".marlox-zidodev_cardcheck_scratch/deep");
    std::ofstream(card / ".marlox-zidodev_cardcheck_scratch/deep/block.bin") << "x";
    std::ofstream(card / ".marlox-zidodev_cardcheck_0123456789abcdef.bin") << "x";
    std::filesystem::create_directories(card / ".marlox-zidodev_speedtest");
    std::ofstream(card / ".marlox-zidodev_speedtest/run.bin") << "x";
    std::filesystem::create_directories(card / "DCIM");
    std::ofstream(card / "DCIM/C0001.MP4") << "footage";
}

TEST(LeftoverScratchSweepTests, RemovesScratchButNeverThroughALink) {
    test::TempDir dir;
    const auto card = dir / "A001";
    plant(card);
    const auto outside = dir.write("outside/keep.txt", "keep");
    std::filesystem::create_directory_symlink(dir / "outside", card / ".marlox-zidodev_cardcheck_scratch/link");
    std::filesystem::create_symlink(outside, card / ".marlox-zidodev_speedtest/file-link");
    std::filesystem::create_directory_symlink(dir / "outside", card / ".marlox-zidodev_cardcheck_planted");

    const auto swept = LeftoverScratch::sweep({testVolume("A001", card)}, [](const std::string&) {
        return [] { return true; };
    });
    EXPECT_EQ(swept, (std::vector<LeftoverScratch::Swept>{{"A001", 4}}));
    EXPECT_EQ(test::readFile(outside), "keep");
    EXPECT_EQ(test::readFile(card / "DCIM/C0001.MP4"), "footage");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(card)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"DCIM"});

    // Nothing left: no notice.
    EXPECT_TRUE(LeftoverScratch::sweep({testVolume("A001", card)}, [](const std::string&) {
                    return [] { return true; };
                }).empty());
    EXPECT_EQ(LeftoverScratch::noticeBody({"A001", 1}),
              "Removed 1 leftover scratch items from " + Bidi::isolated("A001") +
                  ". A Card Check or Speed Test on that card did not finish.");
}

TEST(LeftoverScratchSweepTests, StopsWhenTheCardTurnsBusy) {
    test::TempDir dir;
    const auto card = dir / "A001";
    plant(card);
    ToolActivity activity;
    const auto idle = activity.idleTest(card.string());
    int asked = 0;
    const auto swept = LeftoverScratch::sweep({testVolume("A001", card)}, [&](const std::string&) {
        return [&] {
            // A Card Check starts on the card after the first removal.
            if (++asked == 2) activity.begin(Tool::cardCheck, card.string());
            return idle();
        };
    });
    EXPECT_EQ(swept, (std::vector<LeftoverScratch::Swept>{{"A001", 1}}));
}

TEST(LeftoverScratchSweepTests, NoticeArrivesOnTheMainThread) {
    test::TempDir dir;
    plant(dir / "A001");
    ToolActivity activity;
    std::vector<std::string> notices;
    LeftoverScratch::start({}, {testVolume("A001", dir / "A001"), testVolume("B002", dir / "B002")}, activity,
                           [&](const std::string& title, const std::string& body) { notices.push_back(title + "|" + body); });
    ASSERT_TRUE(waitUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(notices, std::vector<std::string>{"Leftover scratch data removed|Removed 3 leftover scratch items from " +
                                                Bidi::isolated("A001") +
                                                ". A Card Check or Speed Test on that card did not finish."});
}

TEST(LeftoverScratchSweepTests, SweepsALoopMountedExfatCard) {
    auto made = test::LoopDisk::make(test::LoopDisk::Volume::exfatFuse, "A001", 32 << 20, "A001");
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    auto& disk = *std::get<std::unique_ptr<test::LoopDisk>>(made);
    const auto card = disk.mountPoint();
    plant(card);
    // exFAT has no links: a link with the prefix cannot be planted on it.
    std::error_code linkError;
    std::filesystem::create_symlink("/etc/hostname", card / ".marlox-zidodev_cardcheck_link", linkError);
    EXPECT_TRUE(linkError);

    // A card a tool works on is left alone.
    ToolActivity activity;
    activity.begin(Tool::speedTest, card.string());
    const std::vector<Volume> mounted{testVolume("A001", card)};
    EXPECT_TRUE(LeftoverScratch::volumesToSweep({}, mounted, activity).empty());
    const auto idle = [&](const std::string& path) { return activity.idleTest(path); };
    EXPECT_TRUE(LeftoverScratch::sweep(mounted, idle).empty());
    EXPECT_TRUE(std::filesystem::exists(card / ".marlox-zidodev_speedtest/run.bin"));

    activity.end(Tool::speedTest, card.string());
    ASSERT_EQ(LeftoverScratch::volumesToSweep({}, mounted, activity).size(), 1u);
    EXPECT_EQ(LeftoverScratch::sweep(mounted, idle), (std::vector<LeftoverScratch::Swept>{{"A001", 3}}));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(card)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"DCIM"});
    EXPECT_EQ(test::readFile(card / "DCIM/C0001.MP4"), "footage");
}

}  // namespace
}  // namespace marlox::zidodev
