// Queueing from the model into the engine's real queue, run by the real copy engine over
// card-like folders, and the all-or-nothing refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ModelFixture.h"
#include "text/Bidi.h"

namespace marlox::test {
namespace {

using zidodev::AppModel;

std::string slurpTree(const std::filesystem::path& root) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) all += readFile(entry.path());
    return all;
}

TEST(AppModelQueue, OffloadsACardToTwoDestinationsAndLeavesRecordsAndNotices) {
    ModelFixture f;
    const auto card = f.card("A001");
    const auto destA = f.folder("T7");
    const auto destB = f.folder("RAID");
    auto& model = f.make();
    f.mount({testVolume("A001", card), testVolume("T7", destA, VolumeKind::ssd), testVolume("RAID", destB, VolumeKind::external)});

    ASSERT_TRUE(model.addSource(card.string()));
    ASSERT_TRUE(model.addDestination(destA.string()));
    ASSERT_TRUE(model.addDestination(destB.string()));
    const auto outcome = f.startUnattended();
    ASSERT_EQ(outcome, HTTPAPIMapper::AddOutcome::queued(2));
    EXPECT_TRUE(model.transfersExpanded());
    EXPECT_FALSE(model.transferPanelOpen());

    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
    for (const auto& t : model.manager().transfers()) {
        EXPECT_EQ(t.state, TransferState::done) << t.destPath << ": " << t.error().value_or("");
        EXPECT_EQ(readFile(std::filesystem::path(t.destPath) / "PRIVATE/M4ROOT/CLIP/C0002.MP4"), footage(4096 + 2 * 513, 2));
    }
    // One JSON record per transfer under the logs folder.
    ASSERT_TRUE(waitUntil([&] {
        int records = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(f.logsRoot()))
            if (e.path().extension() == ".json" && e.path().filename() != "events.jsonl") ++records;
        return records >= 2;
    }));
    const auto titles = f.noticeTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Queued " + Bidi::isolated("A001")), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), Bidi::isolated("A001") + " offloaded"), titles.end());
    // The card is announced once, after its last transfer.
    EXPECT_EQ(f.afterOffload->finishedCards, std::vector<std::string>{"A001"});
    bool sourceComplete = false;
    for (const auto& e : model.recentEvents())
        if (e.event == EventName(EventName::sourceComplete).rawValue()) sourceComplete = e.status == "complete";
    EXPECT_TRUE(sourceComplete);
}

// A card file that cannot be read is the card's fault: the card's file-error event counts the
// errors, and the status never tells an automation that its drive failed to verify.
TEST(AppModelQueue, ACardsFileErrorsAreNeverReportedAsADestinationMismatch) {
    ModelFixture f;
    const auto card = f.card("A001");
    ASSERT_EQ(::mkfifo((card / "PRIVATE/M4ROOT/CLIP/C0009.MP4").c_str(), 0600), 0);  // never readable as a file
    const auto dest = f.folder("T7");
    auto& model = f.make();
    f.mount({testVolume("A001", card), testVolume("T7", dest, VolumeKind::ssd)});
    ASSERT_TRUE(model.addSource(card.string()));
    ASSERT_TRUE(model.addDestination(dest.string()));
    ASSERT_EQ(f.startUnattended(), HTTPAPIMapper::AddOutcome::queued(1));
    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
    const Transfer transfer = model.manager().transfers().at(0);
    ASSERT_EQ(transfer.stats.errors, 1);

    std::vector<std::string> issues;
    for (const auto& e : model.recentEvents())
        if (e.event == EventName(EventName::verificationIssue).rawValue()) issues.push_back(e.status.value_or("-"));
    EXPECT_EQ(issues, std::vector<std::string>{"1 file error across 1 transfer"});
    EXPECT_EQ(model.apiStatus()["verificationIssues"], nlohmann::json::array());
}

TEST(AppModelQueue, ADestinationThatCannotTakeACopyQueuesNothingAndSaysSo) {
    ModelFixture f;
    const auto card = f.card("A002");
    const auto destA = f.folder("T7");
    const auto destB = f.folder("SHUTTLE");
    std::filesystem::create_directories(destB / "Dailies");
    auto& model = f.make();
    f.mount({testVolume("A002", card), testVolume("T7", destA, VolumeKind::ssd), testVolume("SHUTTLE", destB, VolumeKind::usb)});
    ASSERT_TRUE(model.addSource(card.string()));
    ASSERT_TRUE(model.addDestination(destA.string()));
    ASSERT_TRUE(model.addDestination(destB.string()));
    ASSERT_EQ(f.chooseFolder(destB, destB / "Dailies"), std::nullopt);
    // The chosen subfolder goes away before the offload starts.
    std::filesystem::remove_all(destB / "Dailies");

    const auto outcome = f.startUnattended();
    EXPECT_EQ(outcome, HTTPAPIMapper::AddOutcome::refused(
                           "nothing was queued: SHUTTLE can't be written to — 2 copies were asked for, and fewer are "
                           "never delivered silently"));
    EXPECT_TRUE(model.manager().transfers().empty());
    EXPECT_EQ(f.noticeTitles().front(),
              "Nothing was queued: " + Bidi::isolated("SHUTTLE") +
                  " can't be written to. You asked for 2 copies. Delivering fewer without saying so is the one thing "
                  "this app must never do. Unlock or unassign it, then add the transfers again.");
}

TEST(AppModelQueue, NoPairsAndNoCardsToStartAreRefusedWithTheirSentences) {
    ModelFixture f;
    const auto card = f.card("A003");
    const auto dest = f.folder("T7");
    auto& model = f.make();
    f.mount({testVolume("A003", card), testVolume("T7", dest, VolumeKind::ssd)});
    ASSERT_TRUE(model.addSource(card.string()));
    EXPECT_EQ(f.startUnattended(), HTTPAPIMapper::AddOutcome::refused("no source × destination pairs"));
    ASSERT_TRUE(model.addDestination(dest.string()));
    std::optional<HTTPAPIMapper::AddOutcome> outcome;
    model.startTransfers(true, std::set<std::string>{"/elsewhere"}, [&](auto o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, HTTPAPIMapper::AddOutcome::refused(
                            "nothing was queued: none of the cards to start is still assigned as a source"));
    EXPECT_TRUE(model.manager().transfers().empty());
}

TEST(AppModelQueue, ABucketWithoutASecretQueuesNothing) {
    ModelFixture f;
    const auto card = f.card("A004");
    const auto dest = f.folder("T7");
    auto& model = f.make();
    const S3Config bucket("b1", "Dailies Bucket", "us-east-1", "dailies", "", "AKIDEXAMPLE");
    model.prefs().update([&](zidodev::OrganizePrefs& p) { p.s3Configs.push_back(bucket); });
    f.mount({testVolume("A004", card), testVolume("T7", dest, VolumeKind::ssd)});
    ASSERT_TRUE(model.addSource(card.string()));
    ASSERT_TRUE(model.addDestination(dest.string()));
    ASSERT_TRUE(model.addDestination(bucket.uri()));

    EXPECT_EQ(f.startUnattended(),
              HTTPAPIMapper::AddOutcome::refused("nothing was queued: an S3 destination has no usable secret in this "
                                                 "Mac's Keychain — the notification box names it"));
    EXPECT_TRUE(model.manager().transfers().empty());
    EXPECT_EQ(f.noticeTitles().front(), KeychainOutcome::s3StartRefusal({*KeychainOutcome::absent().s3SecretProblem("Dailies Bucket")}));
}

TEST(AppModelQueue, AnS3SecretNeverReachesTheSettingsFileTheRecordsOrStderr) {
    ModelFixture f;
    const auto card = f.card("A005");
    auto& model = f.make();
    // Nothing listens on the endpoint: the run fails at once.
    const S3Config bucket("b2", "Vault", "us-east-1", "vault", "", "AKIDEXAMPLE", "http://127.0.0.1:9");
    model.prefs().update([&](zidodev::OrganizePrefs& p) { p.s3Configs.push_back(bucket); });
    const std::string secret = "wJalrXUtnFEMI-K7MDENG-bPxRfiCYSECRET";

    // Everything written to standard error while the secret is in use.
    fflush(stderr);
    const int saved = dup(2);
    const auto errFile = f.dir / "stderr.txt";
    const int capture = ::open(errFile.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    dup2(capture, 2);

    model.storeS3Secret(bucket.uri(), secret);
    f.mount({testVolume("A005", card)});
    ASSERT_TRUE(model.addSource(card.string()));
    ASSERT_TRUE(model.addDestination(bucket.uri()));
    const auto outcome = f.startUnattended();
    const bool ended = waitUntil([&] { return f.allTerminal(); });
    model.prefs().save();

    fflush(stderr);
    dup2(saved, 2);
    ::close(capture);
    ::close(saved);

    ASSERT_EQ(outcome, HTTPAPIMapper::AddOutcome::queued(1));
    ASSERT_TRUE(ended);
    ASSERT_TRUE(waitUntil([&] {
        return f.secrets->locked([&] { return f.secrets->inner.items.count({zidodev::s3KeychainService(), bucket.uri()}) > 0; });
    }));
    EXPECT_EQ(model.manager().settings.s3Endpoints.at(bucket.uri()).secret, secret);
    EXPECT_EQ(readFile(f.settingsFile()).find(secret), std::string::npos);
    EXPECT_EQ(readFile(errFile).find(secret), std::string::npos);
    EXPECT_EQ(slurpTree(f.logsRoot()).find(secret), std::string::npos);
    EXPECT_EQ(readFile(f.dir / "notifications.json").find(secret), std::string::npos);
}

TEST(AppModelQueue, ADestinationMovedToTheSourcesTakesItsCascadeAndFolderWithIt) {
    ModelFixture f;
    const auto card = f.card("A006");
    const auto a = f.folder("T7");
    const auto b = f.folder("SHUTTLE");
    std::filesystem::create_directories(a / "Day1");
    auto& model = f.make();
    f.mount({testVolume("A006", card), testVolume("T7", a, VolumeKind::ssd), testVolume("SHUTTLE", b, VolumeKind::usb)});
    ASSERT_TRUE(model.addSource(card.string()));
    ASSERT_TRUE(model.addDestination(a.string()));
    ASSERT_TRUE(model.addDestination(b.string()));
    ASSERT_EQ(f.chooseFolder(a, a / "Day1"), std::nullopt);
    ASSERT_EQ(model.setCascadeParent(b.string(), a.string()), std::nullopt);

    // The shuttle drive's primary becomes a card to offload.
    ASSERT_TRUE(model.addSource(a.string()));
    EXPECT_TRUE(model.cascadeParent().empty());
    EXPECT_FALSE(model.destinationFolder(a.string()));

    ASSERT_EQ(f.startUnattended(), HTTPAPIMapper::AddOutcome::queued(2));
    for (const auto& t : model.manager().transfers()) {
        EXPECT_FALSE(t.dependsOn) << t.source.name;
        EXPECT_EQ(t.destRoot, b.string());
    }
    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
}

TEST(AppModelQueue, PairsFollowTheCascadeOrderAndCarryTheParentsFolder) {
    ModelFixture f;
    const auto card1 = f.card("A007");
    const auto card2 = f.card("A008");
    const auto a = f.folder("T7");
    const auto b = f.folder("SHUTTLE");
    std::filesystem::create_directories(a / "Day1");
    auto& model = f.make();
    f.mount({testVolume("A007", card1), testVolume("A008", card2), testVolume("T7", a, VolumeKind::ssd),
             testVolume("SHUTTLE", b, VolumeKind::usb)});
    ASSERT_TRUE(model.addSource(card1.string()));
    ASSERT_TRUE(model.addSource(card2.string()));
    ASSERT_TRUE(model.addDestination(b.string()));  // picked first, filled from T7
    ASSERT_TRUE(model.addDestination(a.string()));
    ASSERT_EQ(f.chooseFolder(a, a / "Day1"), std::nullopt);
    ASSERT_EQ(model.setCascadeParent(b.string(), a.string()), std::nullopt);

    ASSERT_EQ(f.startUnattended(), HTTPAPIMapper::AddOutcome::queued(4));
    std::vector<std::string> order;
    for (const auto& t : model.manager().transfers()) order.push_back(t.source.name + ">" + std::filesystem::path(t.destRoot).filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"A007>Day1", "A007>SHUTTLE", "A008>Day1", "A008>SHUTTLE"}));
    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
    for (const auto& t : model.manager().transfers()) EXPECT_EQ(t.state, TransferState::done) << t.destPath << ": " << t.error().value_or("");
}

}  // namespace
}  // namespace marlox::test

namespace marlox::test {
namespace {

TEST(AppModelUsage, QueueingCountsWhatWasAskedFor) {
    ModelFixture f;
    const auto a = f.card("A001");
    const auto b = f.card("B001");
    const auto d1 = f.folder("T7");
    const auto d2 = f.folder("NAS");
    const auto d3 = f.folder("USB");
    auto& model = f.make();
    f.mount({testVolume("A001", a), testVolume("B001", b), testVolume("T7", d1, VolumeKind::ssd),
             testVolume("NAS", d2, VolumeKind::network), testVolume("USB", d3, VolumeKind::usb)});
    for (const auto& s : {a, b}) ASSERT_TRUE(model.addSource(s.string()));
    for (const auto& d : {d1, d2, d3}) ASSERT_TRUE(model.addDestination(d.string()));
    ASSERT_EQ(f.startUnattended(), HTTPAPIMapper::AddOutcome::queued(6));
    EXPECT_EQ(f.usage->count("destinationClass(localSsd)"), 1);
    EXPECT_EQ(f.usage->count("destinationClass(networkShare)"), 1);
    EXPECT_EQ(f.usage->count("destinationClass(other)"), 1);
    EXPECT_EQ(f.usage->count("transferStarted"), 2);
    EXPECT_EQ(f.usage->count("transferFanout(three)"), 2);
    EXPECT_EQ(f.usage->count("verificationTier(pro)"), 2);
    EXPECT_EQ(f.usage->count("onboardingStepCompleted(firstAction)"), 1);
    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
}

TEST(AppModelAutoStart, AnInsertedCardStartsByItselfOnlyWithADestination) {
    ModelFixture f;
    const auto t7 = f.folder("T7");
    const auto a = f.card("A001_C001");
    auto& model = f.make();
    model.prefs().update([](zidodev::OrganizePrefs& p) {
        p.autoSourceMatch = true;
        p.autoStartOnCardInsert = true;
    });
    f.mount({testVolume("T7", t7, VolumeKind::ssd)});
    f.mount({testVolume("T7", t7, VolumeKind::ssd), testVolume("A001_C001", a)});
    ASSERT_TRUE(waitUntil([&] { return !f.noticeTitles().empty() && f.noticeTitles().front().starts_with("Auto-start"); }));
    EXPECT_EQ(f.noticeTitles().front(), "Auto-start held: no destination is assigned.");
    EXPECT_TRUE(model.manager().transfers().empty());

    // Out and in again, now with a destination.
    ASSERT_TRUE(model.addDestination(t7.string()));
    f.mount({testVolume("T7", t7, VolumeKind::ssd)});
    f.mount({testVolume("T7", t7, VolumeKind::ssd), testVolume("A001_C001", a)});
    ASSERT_TRUE(waitUntil([&] { return !model.manager().transfers().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return f.noticeTitles().front() == "Auto-started 1 cards."; }));
    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
}

}  // namespace
}  // namespace marlox::test
