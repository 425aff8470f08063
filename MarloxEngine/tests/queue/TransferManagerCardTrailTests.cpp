#include "queue/TransferManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LoopDisk.h"
#include "QueueTestSupport.h"
#include "sources/Sentinel.h"

using namespace marlox;
using marlox::test::Disposition;
using marlox::test::outcomeOf;
using marlox::test::plainOptions;
using marlox::test::Queue;
using marlox::test::RecordGate;

namespace fs = std::filesystem;
using Record = Continuation::DestinationRecord;

namespace {

SafeErase::CardIdentity card(const std::string& uuid) {
    SafeErase::CardIdentity identity;
    identity.volumeUUID = uuid;
    identity.volumeName = "A001";
    identity.diskSizeBytes = 64'000'000'000;
    return identity;
}

// A card "A" whose root is its source folder, mounted with the UUID it was queued with.
TransferManager::Pair cardPair(Queue& env, const std::string& dest) {
    auto pair = env.pair("A", dest);
    pair.cardRoot = pair.source.path;
    pair.cardIdentity = card("CARD-1");
    pair.source.volumeUUID = "CARD-1";
    env.uuids[pair.source.path] = "card-1 ";
    env.mounted.insert(pair.source.path);
    return pair;
}

TransferOptions continuing() {
    TransferOptions options = plainOptions();
    options.continueExistingFolder = true;
    return options;
}

// A run that delivered two clips into the folder "A".
TransferOutcome delivered(Disposition disposition = Disposition::done) {
    TransferOutcome outcome = outcomeOf(disposition, 2, 20);
    outcome.transferredRels = {"A/CLIP/C001.MOV", "A/CLIP/C002.MOV"};
    outcome.nameMap = {{"A/CLIP/C001.MOV", "CLIP/C001.MOV"}, {"A/CLIP/C002.MOV", "CLIP/C002.MOV"}};
    return outcome;
}

void writeRecord(const fs::path& folder, const SafeErase::CardIdentity& identity, Continuation::Names names) {
    Record record;
    record.marlox_zidodev_version = "9.7.1";
    record.card = identity;
    record.card_name = "A001";
    record.names = std::move(names);
    fs::create_directories(folder);
    std::ofstream(folder / Record::fileName) << record.encode();
}

}  // namespace

TEST(TransferManagerCardTrail, DoneTransferMarksItsFolderAndItsCard) {
    Queue env;
    auto pair = cardPair(env, "one");
    env.runner->script(pair.destRoot, delivered());
    env.q().add({pair}, continuing());
    fs::create_directories(env.at(0).destPath);  // as the copy would
    env.settle();
    const Transfer& t = env.at(0);
    ASSERT_EQ(t.state, TransferState::done);
    EXPECT_TRUE(t.warningTexts.empty()) << t.warningTexts.front().english();

    const auto record = Record::read(t.destPath);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->ingests.size(), 1u);
    EXPECT_EQ(record->ingests[0].mode, "verified");
    EXPECT_EQ(record->ingests[0].source_path, pair.source.path);
    EXPECT_EQ(record->ingests[0].files_total, 2);
    EXPECT_EQ(record->names, (Continuation::Names{{"CLIP/C001.MOV", "CLIP/C001.MOV"}, {"CLIP/C002.MOV", "CLIP/C002.MOV"}}));

    const auto sentinel = Sentinel::read(pair.source.path);
    ASSERT_TRUE(sentinel);
    ASSERT_EQ(sentinel->ingests.size(), 1u);
    EXPECT_EQ(sentinel->ingests[0].destination, t.destPath);
}

// The card and the delivered folder are marked on the record thread, before the record: the
// queue is told the transfer ended only once both marks are on disk.
TEST(TransferManagerCardTrail, TheTrailIsMarkedOffTheQueueThreadBeforeTheEndIsTold) {
    Queue env(/*gated=*/true);
    auto pair = cardPair(env, "one");
    env.runner->script(pair.destRoot, delivered());
    ASSERT_TRUE(env.addRunning({pair}, continuing()));
    fs::create_directories(env.at(0).destPath);  // as the copy would
    const fs::path cardMark = fs::path(pair.source.path) / Sentinel::fileName;
    const fs::path folderMark = fs::path(env.at(0).destPath) / Record::fileName;
    std::vector<std::string> told;
    env.q().onTransferTransition = [&](const std::string&, TransferState, TransferState to, TransferPhase,
                                       TransferPhase) {
        if (to.isTerminal())
            told.push_back(std::string(to.rawValue()) + (fs::exists(cardMark) ? " card marked" : " card bare") +
                           (fs::exists(folderMark) ? " folder marked" : " folder bare"));
    };

    RecordGate gate(env.q());
    env.runner->release();
    ASSERT_TRUE(env.executor->waitForPost());  // the run's end comes back to the queue
    env.executor->runUntilIdle();
    EXPECT_EQ(env.at(0).state, TransferState::running);
    EXPECT_FALSE(fs::exists(cardMark));
    EXPECT_FALSE(fs::exists(folderMark));
    EXPECT_TRUE(told.empty());

    gate.open();
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::done);
    EXPECT_EQ(told, (std::vector<std::string>{"done card marked folder marked"}));
    EXPECT_TRUE(env.at(0).warningTexts.empty());
}

TEST(TransferManagerCardTrail, CardIsMarkedOnlyWhileItIsTheMountedVolume) {
    struct Case {
        const char* name;
        std::string liveUUID;
        bool mounted;
        std::string note;  // the start of the only note; empty for none
    };
    const Case cases[] = {
        {"same card", "card-1", true, ""},
        {"another card", "CARD-2", true, "The card was not marked with this offload: the card mounted at its path"},
        {"unidentifiable", "", true,
         "The card was not marked with this offload: the card mounted at its path now could not be identified"},
        {"ejected", "", false, "The card could not be marked with this offload (No such device)"},
    };
    for (const Case& c : cases) {
        Queue env(/*gated=*/true);
        auto pair = cardPair(env, "one");
        env.runner->script(pair.destRoot, delivered());
        ASSERT_TRUE(env.addRunning({pair}, continuing()));
        fs::create_directories(env.at(0).destPath);  // as the copy would
        // The card changes while its copy runs.
        if (c.liveUUID.empty()) env.uuids.erase(pair.source.path);
        else env.uuids[pair.source.path] = c.liveUUID;
        if (!c.mounted) env.mounted.clear();
        env.runner->release();
        env.settle();
        const Transfer& t = env.at(0);
        EXPECT_TRUE(Record::read(t.destPath)) << c.name;  // the folder is marked in every case
        EXPECT_EQ(fs::exists(fs::path(pair.source.path) / Sentinel::fileName), c.note.empty()) << c.name;
        if (c.note.empty()) {
            EXPECT_TRUE(t.warningTexts.empty()) << c.name;
        } else {
            ASSERT_EQ(t.warningTexts.size(), 1u) << c.name;
            EXPECT_EQ(t.warningTexts[0].english().rfind(c.note, 0), 0u) << t.warningTexts[0].english();
            // The note reaches the transfer's record too.
            const auto written = env.q().writtenLog(t.id);
            ASSERT_TRUE(written && written->jsonPath);
            std::ifstream in(*written->jsonPath);
            EXPECT_EQ(nlohmann::json::parse(in).at("warnings").at(0), t.warningTexts[0].english());
        }
    }
}

TEST(TransferManagerCardTrail, NoTrailWithoutContinuingOrIdentityOrIntoTheRoot) {
    {
        Queue env;
        auto pair = cardPair(env, "one");
        env.q().add({pair}, plainOptions());  // continuing switched off
        env.settle();
        EXPECT_FALSE(fs::exists(fs::path(env.at(0).destPath) / Record::fileName));
        EXPECT_FALSE(fs::exists(fs::path(pair.source.path) / Sentinel::fileName));
    }
    {
        Queue env;
        auto pair = cardPair(env, "one");
        pair.cardIdentity.reset();  // a plain folder
        env.q().add({pair}, continuing());
        env.settle();
        EXPECT_FALSE(fs::exists(fs::path(pair.source.path) / Sentinel::fileName));
    }
    {
        // Per-file folders: the root is shared, so only the card learns of the offload.
        Queue env;
        auto pair = cardPair(env, "one");
        TransferOptions options = continuing();
        options.folderFormat = "{File YYYY}";
        env.q().add({pair}, options);
        env.settle();
        EXPECT_FALSE(fs::exists(fs::path(pair.destRoot) / Record::fileName));
        EXPECT_TRUE(fs::exists(fs::path(pair.source.path) / Sentinel::fileName));
    }
}

TEST(TransferManagerCardTrail, FailedRunTeachesTheSameCardsRecordItsNamesOnly) {
    Queue env;
    auto pair = cardPair(env, "one");
    env.runner->script(pair.destRoot, delivered(Disposition::failed));
    env.q().add({pair}, continuing());
    writeRecord(env.at(0).destPath, card("CARD-1"), {{"CLIP/C000.MOV", "CLIP/C000.MOV"}});
    env.settle();
    const auto record = Record::read(env.at(0).destPath);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->ingests.empty());
    EXPECT_EQ(record->names->size(), 3u);
    EXPECT_FALSE(fs::exists(fs::path(pair.source.path) / Sentinel::fileName));
}

TEST(TransferManagerCardTrail, ReservedFolderOfAnotherCardIsReservedAnewUndecodableIsKept) {
    {
        Queue env;
        auto pair = cardPair(env, "one");
        env.q().add({pair}, continuing());
        const std::string reserved = env.at(0).destPath;
        writeRecord(reserved, card("CARD-9"), {});
        env.settle();
        EXPECT_NE(env.at(0).destPath, reserved);
        EXPECT_EQ(env.runner->calls().at(0).folderName, env.at(0).destName);
    }
    {
        Queue env;
        auto pair = cardPair(env, "one");
        env.q().add({pair}, continuing());
        const std::string reserved = env.at(0).destPath;
        fs::create_directories(reserved);
        std::ofstream(fs::path(reserved) / Record::fileName) << "{ not json";
        EXPECT_FALSE(env.q().destinationRecordConflicts(env.at(0)));
        env.settle();
        EXPECT_EQ(env.at(0).destPath, reserved);
    }
}

// The record of an offload that did not continue an existing folder says why.
TEST(TransferManagerCardTrail, ARecordWrittenToANewFolderSaysWhy) {
    Queue env;
    auto pair = cardPair(env, "one");
    // Another card of the same name was offloaded into "A" before.
    writeRecord(fs::path(pair.destRoot) / "A", card("CARD-2"), {});
    env.runner->script(pair.destRoot, delivered());
    env.q().add({pair}, continuing());
    ASSERT_EQ(env.at(0).destName, "A 2");
    fs::create_directories(env.at(0).destPath);  // as the copy would
    env.settle();

    const auto written = env.q().writtenLog(env.at(0).id);
    ASSERT_TRUE(written && written->jsonPath);
    std::ifstream in(*written->jsonPath);
    const auto warnings = nlohmann::json::parse(in).at("warnings");
    ASSERT_EQ(warnings.size(), 1u) << warnings.dump();
    const std::string why = warnings.at(0);
    EXPECT_TRUE(why.starts_with("This offload was written to “A 2” rather than into an existing folder: “A” already "
                                "exists and belongs to a different card: "))
        << why;
}

// The folder's record is a file anyone can edit: names that would leave the folder never reach
// the copy.
TEST(TransferManagerCardTrail, RecordedNamesLeavingTheFolderAreNotAdopted) {
    Queue env;
    auto pair = cardPair(env, "one");
    env.q().add({pair}, continuing());
    writeRecord(env.at(0).destPath, card("CARD-1"),
                {{"CLIP/C001.MOV", "Day1/C001.MOV"},
                 {"CLIP/C002.MOV", "/etc/cron.d/C002"},
                 {"CLIP/C003.MOV", "../../C003.MOV"},
                 {"CLIP/C004.MOV", "Day1//C004.MOV"},
                 {"CLIP/C005.MOV", "Day1/./C005.MOV"},
                 {"CLIP/C006.MOV", ""},
                 {"CLIP/C007.MOV", "Day1/.."}});
    env.settle();
    const auto calls = env.runner->calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].organize && calls[0].organize->recordedNames);
    EXPECT_EQ(*calls[0].organize->recordedNames, (std::map<std::string, std::string>{{"CLIP/C001.MOV", "Day1/C001.MOV"}}));
}

TEST(TransferManagerCardTrail, PathRulesTable) {
    using TM = TransferManager;
    EXPECT_EQ(TM::relativePath("/a/card/x/", std::string("/a/card")), "x");
    EXPECT_EQ(TM::relativePath("/a/card/x", std::string("/a/car")), std::nullopt);
    EXPECT_EQ(TM::relativePath("/a/card/x", std::nullopt), "");
    EXPECT_EQ(TM::relativePath("/a/card/", std::string("/a/card")), "");
    EXPECT_EQ(TM::relativePath("/x", std::string("/")), "x");

    const std::map<std::string, std::string> names{{"DCIM/100/A.MOV", "A.MOV"}, {"DCIM/101/B.MOV", "B.MOV"}};
    EXPECT_EQ(TM::namesNarrowed(names, "/c/DCIM/100", std::string("/c")), (std::map<std::string, std::string>{{"A.MOV", "A.MOV"}}));
    EXPECT_EQ(TM::namesNarrowed(names, "/c", std::string("/c")), names);
    EXPECT_TRUE(TM::namesNarrowed(names, "/elsewhere", std::string("/c")).empty());

    EXPECT_FALSE(TM::cardTrailRefusal(std::string("ABCD-1"), std::string("abcd-1 ")));
    EXPECT_FALSE(TM::cardTrailRefusal(std::string("  "), std::string("other")));
    EXPECT_TRUE(TM::cardTrailRefusal(std::string("ABCD-1"), std::nullopt));  // unproven
    EXPECT_FALSE(TM::cardTrailRefusal(std::nullopt, std::nullopt));
    EXPECT_TRUE(TM::cardTrailRefusal(std::string("ABCD-1"), std::string("ABCD-2")));
}

TEST(TransferManagerCardTrail, DeliveredNamesKeyBySubFolderOfTheCard) {
    Queue env;
    auto pair = cardPair(env, "one");
    const std::string cardRoot = *pair.cardRoot;
    pair.source = TransferSource("100", env.path("cards/A/DCIM/100"));
    pair.cardRoot = cardRoot;
    env.q().add({pair}, continuing());
    Transfer t = env.at(0);
    TransferOutcome outcome(Disposition::done);
    outcome.nameMap = {{t.destName + "/X.MOV", "X.MOV"}, {"Other/Y.MOV", "Y.MOV"}, {t.destName + "/Z.MOV", ""}};
    EXPECT_EQ(env.q().deliveredCardNames(t, outcome), (std::map<std::string, std::string>{{"DCIM/100/X.MOV", "X.MOV"}}));

    Queue outside;
    auto far = cardPair(outside, "one");
    far.cardRoot = outside.path("cards/elsewhere");
    outside.q().add({far}, continuing());
    EXPECT_TRUE(outside.q().deliveredCardNames(outside.at(0), delivered()).empty());
}

// An ejected card's mount point stays behind as an ordinary folder on the system disk.
TEST(TransferManagerCardTrail, LiveMountCheckTellsAMountPointFromAnOrdinaryFolder) {
    const auto live = TransferManager::Platform::live();
    marlox::test::TempDir dir;
    EXPECT_TRUE(live.isMountedVolume("/"));
    if (fs::exists("/proc/self")) {
        EXPECT_TRUE(live.isMountedVolume("/proc"));
    }
    EXPECT_FALSE(live.isMountedVolume(dir.path().string()));
    EXPECT_FALSE(live.isMountedVolume((dir / "missing").string()));
}

// A card whose identity cannot be read when its transfer starts is unproven: the earlier folder
// its queued identity would continue is not used, and neither the card nor the new folder is
// marked as holding that card.
TEST(TransferManagerCardTrail, CardUnidentifiableAtStartGetsANewFolderAndNoTrail) {
    for (const bool identifiable : {true, false}) {
        SCOPED_TRACE(identifiable ? "identified" : "unidentifiable");
        Queue env;
        auto pair = cardPair(env, "one");
        // A first offload leaves its marks in the folder "A" and on the card.
        env.runner->script(pair.destRoot, delivered());
        env.q().add({pair}, continuing());
        fs::create_directories(env.at(0).destPath);
        env.settle();
        ASSERT_EQ(env.at(0).state, TransferState::done);

        // A second offload of the card is queued to continue into "A"...
        env.runner->script(pair.destRoot, delivered());
        env.q().add({pair}, continuing());
        ASSERT_EQ(env.at(1).destName, "A");
        ASSERT_TRUE(env.q().continuationDecision(env.at(1).id)->isContinuation());
        // ...and by its start the card there can no longer be identified.
        if (!identifiable) env.uuids.clear();
        env.settle();

        const Transfer& t = env.at(1);
        ASSERT_EQ(t.state, TransferState::done);
        EXPECT_EQ(t.destName, identifiable ? "A" : "A 2");
        const auto runs = env.runner->calls();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].folderName, t.destName);
        EXPECT_EQ(runs[1].organize->recordedNames.has_value(), identifiable);
        EXPECT_EQ(Sentinel::read(pair.source.path)->ingests.size(), identifiable ? 2u : 1u);
        EXPECT_EQ(Record::read(fs::path(pair.destRoot) / "A")->ingests.size(), identifiable ? 2u : 1u);
        EXPECT_FALSE(fs::exists(fs::path(pair.destRoot) / "A 2" / Record::fileName));
        if (identifiable) {
            EXPECT_TRUE(t.warningTexts.empty());
        } else {
            ASSERT_EQ(t.warningTexts.size(), 1u);
            EXPECT_EQ(t.warningTexts[0].english().rfind("The card mounted at this path could not be identified now", 0),
                      0u)
                << t.warningTexts[0].english();
        }
    }
}

// Two real exFAT cards labelled alike, on a system without udev's /dev/disk links: the second,
// swapped into the reader while the first one's offload waited in the queue, is told apart by
// its own file system and refused, never copied into the first card's folder.
TEST(TransferManagerCardTrail, SwappedCardLabelledAlikeIsRefusedAtStart) {
    using test::LoopDisk;
    auto madeFirst = LoopDisk::make(LoopDisk::Volume::exfatFuse, "A001", 32 << 20, "A001");
    if (auto* why = std::get_if<std::string>(&madeFirst)) GTEST_SKIP() << *why;
    auto madeSecond = LoopDisk::make(LoopDisk::Volume::exfatFuse, "A001", 32 << 20, "A001");
    if (auto* why = std::get_if<std::string>(&madeSecond)) GTEST_SKIP() << *why;
    LoopDisk& first = *std::get<std::unique_ptr<LoopDisk>>(madeFirst);
    LoopDisk& second = *std::get<std::unique_ptr<LoopDisk>>(madeSecond);

    const auto live = TransferManager::Platform::live().volumeUUIDAt;
    const auto firstUUID = live(first.mountPoint().string());
    const auto secondUUID = live(second.mountPoint().string());
    ASSERT_TRUE(firstUUID) << "the mounted card's own identity could not be read";
    ASSERT_TRUE(secondUUID);
    ASSERT_NE(*firstUUID, *secondUUID);

    Queue env;
    env.liveVolumeUUIDs = true;
    TransferManager::Pair pair;
    pair.source = TransferSource("A001", first.mountPoint().string());
    pair.destRoot = env.path("drives/one");
    pair.cardRoot = pair.source.path;
    pair.cardIdentity = card(*firstUUID);
    env.mounted.insert(pair.source.path);
    env.q().add({pair}, continuing());
    ASSERT_EQ(env.at(0).source.volumeUUID, firstUUID);

    ASSERT_EQ(first.swapIn(second), "");
    ASSERT_EQ(live(pair.source.path), secondUUID);
    env.settle();

    const Transfer& t = env.at(0);
    EXPECT_EQ(t.state, TransferState::failed);
    ASSERT_TRUE(t.failure);
    EXPECT_EQ(t.failure->english(), "The card mounted at this path now is not the one these copies were made from.");
    EXPECT_TRUE(env.runner->calls().empty());
    EXPECT_FALSE(fs::exists(fs::path(pair.source.path) / Sentinel::fileName));
}
