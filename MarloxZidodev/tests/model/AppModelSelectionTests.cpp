// The selection's promises: a path is never a source and a destination at once, buckets are
// only destinations and read-only volumes only sources, a card and a folder on it are never
// offloaded together, a destination's subfolder lies on that destination, and nothing leaves
// the selection silently.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "text/Bidi.h"

namespace marlox::test {
namespace {

struct Disks : ModelFixture {
    std::filesystem::path a001 = card("A001");
    std::filesystem::path t7 = folder("T7");
    std::filesystem::path raid = folder("RAID");
    std::filesystem::path locked = folder("LOCKED");

    explicit Disks(bool demo = false) {
        make(demo);
        mount({testVolume("A001", a001), testVolume("T7", t7, VolumeKind::ssd), testVolume("RAID", raid, VolumeKind::external),
               testVolume("LOCKED", locked, VolumeKind::usb, true)});
    }
};

TEST(AppModelSelection, RolesMoveBetweenTheListsAndRefusalsAreNotices) {
    Disks d;
    auto& m = *d.model;
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    ASSERT_TRUE(m.addSource(d.t7.string()));
    EXPECT_TRUE(m.destinationPaths().empty());
    EXPECT_EQ(m.sourcePaths(), std::vector<std::string>{d.t7.string()});
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    EXPECT_TRUE(m.sourcePaths().empty());

    EXPECT_FALSE(m.addDestination(d.locked.string()));
    EXPECT_EQ(d.noticeTitles().front(), Bidi::isolated("LOCKED") + " is read-only. It can only be a source.");
    EXPECT_FALSE(m.addSource("/not/mounted"));
}

TEST(AppModelSelection, ASubfolderOnAnotherDriveIsRefusedForADestination) {
    Disks d;
    auto& m = *d.model;
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    ASSERT_TRUE(m.addDestination(d.raid.string()));
    const auto onRaid = d.folder("RAID/Dailies");
    const auto onT7 = d.folder("T7/Dailies");

    const auto refusal = d.chooseFolder(d.t7, onRaid);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, Bidi::isolated(onRaid.string()) + " is not on " + Bidi::isolated("T7") +
                            ". A destination's folder must lie on that destination, or two copies could land on one "
                            "drive.");
    EXPECT_FALSE(m.destinationFolder(d.t7.string()));
    // A card is no place for a copy either.
    EXPECT_TRUE(d.chooseFolder(d.t7, d.a001 / "PRIVATE"));

    EXPECT_EQ(d.chooseFolder(d.t7, onT7), std::nullopt);
    EXPECT_EQ(m.deliveryRoot(d.t7.string()), onT7.string());
    EXPECT_EQ(d.chooseFolder(d.raid, onRaid), std::nullopt);
    // The recent folders offered for a drive are those on that drive.
    EXPECT_EQ(m.recentDestinationFolders(d.t7.string()), std::vector<std::string>{onT7.string()});
    EXPECT_EQ(m.recentDestinationFolders(d.raid.string()), std::vector<std::string>{onRaid.string()});
}

TEST(AppModelSelection, AFolderThatCannotBeWrittenIsNotStored) {
    Disks d;
    ASSERT_TRUE(d.model->addDestination(d.t7.string()));
    const auto refusal = d.chooseFolder(d.t7, d.t7 / "missing");
    EXPECT_EQ(refusal, Bidi::isolated("missing") + " can't be written to. Nothing would be delivered there.");
    EXPECT_FALSE(d.model->destinationFolder(d.t7.string()));
}

TEST(AppModelSelection, FolderIntakeSkipsCoveredFoldersAndReplacesNarrowerOnes) {
    Disks d;
    auto& m = *d.model;
    const auto clips = d.folder("A001/PRIVATE/M4ROOT/CLIP");
    const auto nested = d.folder("Footage/Day1/Cam");
    const auto day1 = d.folder("Footage/Day1");
    using FS = zidodev::AppModel::FolderSource;

    auto intake = m.addFolderSources({FS{nested.string(), "Cam", "Folder"}, FS{day1.string(), "Day1", "Folder"}});
    EXPECT_EQ(intake.added, std::vector<std::string>{day1.string()});
    EXPECT_EQ(intake.notice, "A parent folder was selected, so its subfolders were skipped.");

    ASSERT_TRUE(m.addSource(d.a001.string()));
    intake = m.addFolderSources({FS{clips.string(), "CLIP", "A001"}});
    EXPECT_TRUE(intake.added.empty());
    ASSERT_EQ(intake.refusals.size(), 1u);
    EXPECT_EQ(intake.refusals[0].app().rfind("“" + Bidi::isolated("CLIP") + "” is already covered by “" +
                                                  Bidi::isolated("A001") + "”, which you have selected",
                                              0),
              0u);

    // Picking the card again after folders from it removes those folders, with one notice.
    m.unassign(d.a001.string());
    m.addFolderSources({FS{clips.string(), "CLIP", "A001"}});
    ASSERT_TRUE(m.addSource(d.a001.string()));
    EXPECT_EQ(m.folderSources().size(), 1u);  // Day1 stays; CLIP is covered by the card
    EXPECT_EQ(d.noticeTitles().front(), Bidi::isolated("A001") +
                                            " covers 1 folders you had picked from it, so they were removed. The "
                                            "whole card is being offloaded instead.");
}

TEST(AppModelSelection, AnUnmountedDriveLeavesWithItsFolderAndCascadeLinks) {
    Disks d;
    auto& m = *d.model;
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    ASSERT_TRUE(m.addDestination(d.raid.string()));
    ASSERT_EQ(d.chooseFolder(d.raid, d.folder("RAID/Backups")), std::nullopt);
    ASSERT_EQ(m.setCascadeParent(d.t7.string(), d.raid.string()), std::nullopt);
    ASSERT_EQ(m.cascadeRows(), (std::vector<zidodev::AppModel::CascadeRow>{{d.raid.string(), 0}, {d.t7.string(), 1}}));

    d.mount({testVolume("A001", d.a001), testVolume("T7", d.t7, VolumeKind::ssd)});
    EXPECT_EQ(m.destinationPaths(), std::vector<std::string>{d.t7.string()});
    EXPECT_TRUE(m.cascadeParent().empty());
    EXPECT_TRUE(m.destinationFolders().empty());
    EXPECT_EQ(m.cascadeRows(), (std::vector<zidodev::AppModel::CascadeRow>{{d.t7.string(), 0}}));
    const auto titles = d.noticeTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), Bidi::isolated("RAID") + " unmounted"), titles.end());
}

TEST(AppModelSelection, CascadeCandidatesLeaveOutTheSecondaryBucketsAndLoops) {
    Disks d;
    auto& m = *d.model;
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    ASSERT_TRUE(m.addDestination(d.raid.string()));
    EXPECT_EQ(m.cascadeCandidates(d.t7.string()), std::vector<std::string>{d.raid.string()});
    ASSERT_EQ(m.setCascadeParent(d.t7.string(), d.raid.string()), std::nullopt);
    EXPECT_TRUE(m.cascadeCandidates(d.raid.string()).empty());
    EXPECT_TRUE(m.setCascadeParent(d.raid.string(), d.t7.string()));
}

TEST(AppModelSelection, ElementsNeedingValuesAndTheStartThatWaitsForThem) {
    Disks d;
    auto& m = *d.model;
    TransferElement reel;
    reel.id = "e1";
    reel.name = "Reel";
    TransferElement client;
    client.id = "e2";
    client.name = "Client";
    m.prefs().update([&](zidodev::OrganizePrefs& p) {
        p.elements = {reel, client};
        p.folderFormat = "{Reel}_{Source Name}";
    });
    ASSERT_TRUE(m.addSource(d.a001.string()));
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    EXPECT_EQ(m.elementValuesInEffect(), (std::map<std::string, std::string>{{"Client", "Ziraro"}, {"Reel", "Reel"}}));
    // Spaces are no value.
    m.setElementValue("Reel", "   ");
    ASSERT_EQ(m.elementsNeedingValues().size(), 1u);

    m.setTransferPanelOpen(false);
    EXPECT_EQ(d.startUnattended(),
              HTTPAPIMapper::AddOutcome::needsReview(
                  "nothing was queued: Reel needs a value — the transfer panel was raised for a person to fill it in"));
    EXPECT_TRUE(m.transferPanelOpen());
    EXPECT_TRUE(m.manager().transfers().empty());
}

TEST(AppModelSelection, ClearSourcesKeepsWhatATransferStillNeeds) {
    Disks d;
    auto& m = *d.model;
    const auto b002 = d.card("B002");
    d.mount({testVolume("A001", d.a001), testVolume("B002", b002), testVolume("LOCKED", d.locked, VolumeKind::usb, true),
             testVolume("T7", d.t7, VolumeKind::ssd)});
    ASSERT_TRUE(m.addSource(d.a001.string()));
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    ASSERT_EQ(d.startUnattended(), HTTPAPIMapper::AddOutcome::queued(1));
    ASSERT_TRUE(m.addSource(b002.string()));
    m.clearSources();
    EXPECT_EQ(m.sourcePaths(), std::vector<std::string>{d.a001.string()});
    EXPECT_EQ(d.noticeTitles().front(), "Kept " + Bidi::isolated("A001") + ": a transfer still needs it.");
    ASSERT_TRUE(waitUntil([&] { return d.allTerminal(); }));
    EXPECT_EQ(m.clearFinishedRefusal(), std::nullopt);
    m.clearFinishedTransfers();
    EXPECT_TRUE(m.manager().transfers().empty());
    EXPECT_EQ(m.clearFinishedRefusal(), "No transfer has finished yet.");
}

TEST(AppModelSelection, ToolsOpenOneAtATime) {
    Disks d;
    auto& m = *d.model;
    using Sheet = zidodev::AppModel::ActiveSheet;
    m.openTool(Sheet::settings);
    EXPECT_EQ(m.toolOpenRefusal(Sheet::catalog),
              "Settings is open. Close it first: opening another tool would end what it is doing.");
    m.openTool(Sheet::catalog);
    EXPECT_EQ(m.activeSheet(), Sheet::settings);
    EXPECT_EQ(d.noticeTitles().front(), "Catalog did not open");
    m.showSheet(Sheet::settings, false);
    m.setDialogs({.s3Dialog = true});
    EXPECT_EQ(m.toolOpenRefusal(Sheet::catalog), "Finish the dialog that is open in the window first.");
    EXPECT_EQ(zidodev::AppModel::sheetFromRaw(11), std::nullopt);
    EXPECT_EQ(zidodev::AppModel::sheetFromRaw(-1), std::nullopt);
}

}  // namespace
}  // namespace marlox::test

namespace marlox::test {
namespace {

TEST(AppModelDisks, HiddenDisksLeaveTheGridUnlessAssigned) {
    Disks d;
    auto& m = *d.model;
    m.hideDisk(" RAID ");
    m.hideDisk("RAID");
    EXPECT_EQ(m.prefs().data().hiddenDisks, std::vector<std::string>{"RAID"});
    ASSERT_TRUE(m.addDestination(d.t7.string()));
    std::vector<std::string> shown;
    for (const auto& v : m.visibleVolumes()) shown.push_back(v.name);
    EXPECT_EQ(shown, (std::vector<std::string>{"A001", "LOCKED"}));
    EXPECT_EQ(m.mountedDiskNames(), (std::vector<std::string>{"A001", "LOCKED"}));
    m.unhideDisk("RAID");
    EXPECT_TRUE(m.prefs().data().hiddenDisks.empty());
}

TEST(AppModelDisks, ARefusedEjectKeepsTheCardAssignedAndSaysWhy) {
    Disks d;
    auto& m = *d.model;
    ASSERT_TRUE(m.addSource(d.a001.string()));
    std::optional<bool> ejected;
    m.eject(testVolume("A001", d.a001), [&](bool ok) { ejected = ok; });
    ASSERT_TRUE(waitUntil([&] { return ejected.has_value(); }));
    EXPECT_FALSE(*ejected);
    EXPECT_EQ(m.sourcePaths(), std::vector<std::string>{d.a001.string()});
    EXPECT_EQ(d.noticeTitles().front(), Bidi::isolated("A001") + " was not ejected");
}

}  // namespace
}  // namespace marlox::test
