// Which folder each queued transfer claims: fresh names, numbered names beside folders of other
// cards or other live transfers, and continuing into a folder this card proves its own.
#include "queue/FolderReservation.h"

#include <gtest/gtest.h>

#include "TempDir.h"

using namespace marlox;
namespace fs = std::filesystem;
using Kind = Continuation::Decision::Kind;

namespace {

SafeErase::CardIdentity card(std::string uuid) {
    SafeErase::CardIdentity id;
    id.volumeUUID = std::move(uuid);
    id.volumeName = "A001";
    id.diskSizeBytes = 64'000'000'000;
    return id;
}

// A queue of transfers by id and state.
struct Queue {
    std::map<std::string, TransferState> states;
    FolderClaims claims{[this](const std::string& id) -> std::optional<TransferState> {
        auto it = states.find(id);
        if (it == states.end()) return std::nullopt;
        return it->second;
    }};
    // Reserves and binds at once, as enqueueing does.
    FolderReservation add(const std::string& id, const std::string& base, const std::string& root,
                          const ContinuationContext& context = {}) {
        auto reservation = claims.reserveFolder(base, root, context);
        claims.bind(reservation.name, root, id);
        states.insert_or_assign(id, TransferState::queued);
        return reservation;
    }
};

// Makes `folder` this card's earlier delivery: its record and the card's own record agree.
void deliveredBefore(const fs::path& folder, const fs::path& cardRoot, const SafeErase::CardIdentity& id) {
    fs::create_directories(folder);
    auto written = Continuation::DestinationRecord::appendIngest(
        folder, id, "A001", std::nullopt, std::nullopt,
        Continuation::DestinationRecord::Ingest{"2026-03-14T09:15:02Z", "/media/A001", 5, 0, 5, "pro"}, {});
    ASSERT_TRUE(std::holds_alternative<Continuation::DestinationRecord>(written));
    auto marked = Sentinel::appendIngest(cardRoot, folder.string(), {}, id, 5, 0, 5, momentFromEpoch(1.7e9));
    ASSERT_TRUE(std::holds_alternative<SentinelFile>(marked));
}

}  // namespace

TEST(FolderReservation, FreshAndNumberedNames) {
    test::TempDir dest;
    const std::string root = dest.path().string();
    Queue q;
    auto first = q.add("T1", "A001", root);
    EXPECT_EQ(first.name, "A001");
    EXPECT_EQ(first.decision.kind(), Kind::fresh);

    // A second source named alike in the same call.
    auto second = q.add("T2", "A001", root + "/");
    EXPECT_EQ(second.name, "A001 2");
    ASSERT_EQ(second.decision.kind(), Kind::separateFolder);
    EXPECT_EQ(*second.decision.refusal(),
              "“\u2068A001\u2069” is already being written by another transfer in this session, so this one goes to "
              "“\u2068A001 2\u2069”");

    // Claims ignore case; a claim stops counting once its transfer ends, and a cleared one too.
    EXPECT_TRUE(q.claims.isClaimedByOther("a001", root));
    EXPECT_FALSE(q.claims.isClaimedByOther("a001", root, std::string("T1")));
    q.states.insert_or_assign("T1", TransferState::done);
    EXPECT_FALSE(q.claims.isClaimedByOther("A001", root));
    q.states.insert_or_assign("T1", TransferState::running);
    q.states.erase("T2");
    EXPECT_FALSE(q.claims.isClaimedByOther("A001 2", root));

    // Release touches only the holder's own claim.
    q.claims.releaseClaim("A001", root, "T9");
    EXPECT_EQ(q.claims.folderClaimHolder("A001", root), "T1");
    q.claims.releaseClaim("A001", root, "T1");
    EXPECT_FALSE(q.claims.folderClaimHolder("A001", root));

    // A file in the way, and another card's folder: the base's reason travels with the number.
    dest.write("B001", "x");
    auto file = q.add("T3", "B001", root, {std::nullopt, card("U"), true});
    EXPECT_EQ(file.name, "B001 2");
    ASSERT_TRUE(file.decision.refusal());
    EXPECT_NE(file.decision.refusal()->find("is not a folder"), std::string::npos);
}

TEST(FolderReservation, ContinuesOnlyIntoThisCardsFolders) {
    test::TempDir dest, cardRoot;
    const std::string root = dest.path().string();
    const auto live = card("U");
    const ContinuationContext context{cardRoot.path().string(), live, true};

    deliveredBefore(dest / "A001", cardRoot.path(), live);
    {
        Queue q;
        auto r = q.add("T1", "A001", root, context);
        EXPECT_EQ(r.name, "A001");
        EXPECT_TRUE(r.isContinuation());
        // Another queued transfer holds A001: never a second writer, even for the same card.
        auto second = q.add("T2", "A001", root, context);
        EXPECT_EQ(second.name, "A001 2");
        EXPECT_FALSE(second.isContinuation());
        // Without permission the folder is not continued into.
        Queue off;
        EXPECT_EQ(off.add("T1", "A001", root, {cardRoot.path().string(), live, false}).name, "A001 2");
    }

    // The card's earlier folder under another name is preferred to a fresh one.
    test::TempDir dest2, cardRoot2;
    deliveredBefore(dest2 / "Day 2" / "A001", cardRoot2.path(), live);
    Queue q2;
    auto earlier = q2.add("T1", "B001", dest2.path().string(), {cardRoot2.path().string(), live, true});
    EXPECT_EQ(earlier.name, "Day 2/A001");
    EXPECT_TRUE(earlier.isContinuation());

    // A001 belongs to another card and A001 2 is this card's: with continuation A001 2, else A001 3.
    test::TempDir dest3, cardRoot3, otherCard;
    deliveredBefore(dest3 / "A001", otherCard.path(), card("OTHER"));
    deliveredBefore(dest3 / "A001 2", cardRoot3.path(), live);
    Queue q3;
    auto numbered = q3.add("T1", "A001", dest3.path().string(), {std::nullopt, live, true});
    EXPECT_EQ(numbered.name, "A001 3");  // no card root: the card's own record cannot vouch
    Queue q4;
    auto proven = q4.add("T1", "A001", dest3.path().string(), {cardRoot3.path().string(), live, true});
    EXPECT_EQ(proven.name, "A001 2");
    EXPECT_TRUE(proven.isContinuation());
    Queue q5;
    EXPECT_EQ(q5.add("T1", "A001", dest3.path().string(), {cardRoot3.path().string(), live, false}).name, "A001 3");
}

TEST(FolderReservation, ManifestNamesAndKeys) {
    test::TempDir dest;
    const std::string root = dest.path().string();
    Queue q;
    EXPECT_EQ(q.claims.reserveManifestName("A001", root), "A001");
    dest.write("B001.xxh", "");
    EXPECT_EQ(q.claims.reserveManifestName("B001", root), "B001 2");
    // The unbound claim of a reservation in progress counts as taken.
    EXPECT_EQ(q.claims.reserveManifestName("A001", root), "A001 2");

    EXPECT_EQ(FolderClaims::folderKey("A001", root), FolderClaims::folderKey("a001/", root + "/"));
    EXPECT_EQ(FolderClaims::folderKey("Cafe\u0301", root), FolderClaims::folderKey("CAFÉ", root));
    EXPECT_EQ(FolderClaims::normalizedDestRoot("s3://bucket/prefix//"), "s3://bucket/prefix");
    EXPECT_EQ(FolderClaims::normalizedDestRoot("s3:///"), "s3://");

    // A root reached through a link and the same root written directly share their keys, also
    // below the part that does not exist yet.
    fs::create_directory(dest / "drive");
    fs::create_directory_symlink(dest / "drive", dest / "link");
    EXPECT_EQ(FolderClaims::normalizedDestRoot((dest / "link" / "new" / "deeper").string()),
              FolderClaims::normalizedDestRoot((dest / "drive" / "new" / "deeper").string()));
}
