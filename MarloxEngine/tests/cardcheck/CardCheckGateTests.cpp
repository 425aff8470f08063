#include "cardcheck/CardCheckGate.h"

#include <gtest/gtest.h>

#include "text/Bidi.h"

namespace marlox {
namespace {

using namespace CardCheck;
using Gate::BackupEvidence;

constexpr std::int64_t block = 8'011'776;

Volume card(std::string name = "A001", std::string path = "/media/u/A001") {
    return Volume{.name = std::move(name), .path = std::move(path), .totalBytes = 64'000'000'000,
                  .freeBytes = 60'000'000'000, .usedBytes = 4'000'000'000, .kind = VolumeKind::sdcard,
                  .isRemovable = true, .isEjectable = true, .volumeUUID = "5E3A-1F20", .mediaName = "SD Card Reader"};
}

Transfer transfer(std::string id, std::string source, std::string dest, TransferState state, std::int64_t files = 0) {
    TransferSource s;
    s.name = "A001";
    s.label = "Cam A";
    s.path = std::move(source);
    TransferStats stats;
    stats.totalFiles = files;
    return Transfer(std::move(id), s, dest, "A001", dest + "/A001", state, stats);
}

MediaCount counted(std::int64_t n) { return {MediaCount::Counted{n}}; }

TEST(CardCheckGateTests, RefusalsInOrderAndTheNamingFields) {
    auto nearlyFullInternal = card();
    nearlyFullInternal.isReadOnly = true;
    nearlyFullInternal.isInternal = true;
    nearlyFullInternal.isRemovable = false;
    nearlyFullInternal.freeBytes = 999;
    auto usbDrive = card("T7");
    usbDrive.isRemovable = false;
    usbDrive.kind = VolumeKind::ssd;
    auto share = card("NAS");
    share.kind = VolumeKind::network;
    auto internalReader = card();
    internalReader.isInternal = true;  // a built-in reader that reports removable media passes
    auto exact = card();
    exact.freeBytes = 256'000'000 + block;
    auto oneShort = exact;
    oneShort.freeBytes -= 1;

    const struct {
        Volume volume;
        MediaCount media;
        BackupEvidence backup;
        std::vector<std::string> starts;  // each refusal's first words, in order
        bool naming;
        std::int64_t count;
        bool incomplete;
    } cases[] = {
        {card(), counted(0), BackupEvidence::none, {}, false, 0, false},
        {card(), {MediaCount::AtLeast{500}}, BackupEvidence::verifiedZidodev, {}, true, 500, false},
        {card(), {MediaCount::Unreadable{"DCIM: I/O error"}}, BackupEvidence::none, {"\u201c"}, true, 0, true},
        {nearlyFullInternal, counted(3), BackupEvidence::none,
         {"\u201c", Bidi::isolated("A001") + " is mounted read-only", Bidi::isolated("A001") + " is an internal disk",
          Bidi::isolated("A001") + " has 999 B free"},
         true, 3, false},
        {usbDrive, counted(0), BackupEvidence::none, {Bidi::isolated("T7") + " does not report itself"}, false, 0, false},
        {share, counted(0), BackupEvidence::none, {Bidi::isolated("NAS") + " is a network or cloud volume"}, false, 0, false},
        {internalReader, counted(0), BackupEvidence::none, {}, false, 0, false},
        {exact, counted(0), BackupEvidence::none, {}, false, 0, false},
        {oneShort, counted(0), BackupEvidence::none, {Bidi::isolated("A001") + " has 264.0 MB free"}, false, 0, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto d = Gate::evaluate(c.volume, {}, c.media, c.backup, block);
        ASSERT_EQ(d.refusals.size(), c.starts.size()) << i;
        for (std::size_t r = 0; r < c.starts.size(); ++r)
            EXPECT_EQ(d.refusals[r].rfind(c.starts[r], 0), 0u) << i << ": " << d.refusals[r];
        EXPECT_EQ(d.allowed(), c.starts.empty()) << i;
        EXPECT_EQ(d.requiresNaming, c.naming) << i;
        EXPECT_EQ(d.mediaFileCount, c.count) << i;
        EXPECT_EQ(d.mediaCountIncomplete, c.incomplete) << i;
        EXPECT_EQ(d.backup, c.backup) << i;
    }
    // A block size of 0 or 16 counts as 32 bytes.
    auto tiny = card();
    tiny.freeBytes = 256'000'031;
    for (const std::int64_t size : {0, 16})
        EXPECT_EQ(Gate::evaluate(tiny, {}, counted(0), BackupEvidence::none, size).refusals.at(0),
                  Bidi::isolated("A001") +
                      " has 256.0 MB free. Card Check leaves 256.0 MB free for the filesystem and needs one 32 B test "
                      "block beyond that, so there is not room to check anything. Vudoduz it and erase it first.");
    tiny.freeBytes += 1;
    EXPECT_TRUE(Gate::evaluate(tiny, {}, counted(0), BackupEvidence::none, 16).allowed());
}

TEST(CardCheckGateTests, TransfersStillNeedingTheVolume) {
    auto cascade = transfer("c", "/media/u/A001", "/media/u/T7", TransferState::queued);
    cascade.dependsOn = "p";
    const struct {
        std::string volume;
        Transfer t;
        bool needed;
    } cases[] = {
        {"/media/u/A001/", transfer("1", "/media/u/A001", "/media/u/T7", TransferState::running), true},
        {"/media/u/A001", transfer("2", "/media/u/A0012", "/media/u/T7", TransferState::queued), false},
        {"/media/u/A001", transfer("3", "/elsewhere", "/media/u/A001/backup", TransferState::failed), true},
        {"/media/u/A001", transfer("4", "/elsewhere", "/media/u/A001/backup", TransferState::done), false},
        // A cascade copy still waiting for its primary does not read yet.
        {"/media/u/A001", cascade, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Gate::transferStillNeeding(cases[i].volume, {cases[i].t}).has_value(), cases[i].needed) << i;

    const auto d = Gate::evaluate(card(), {transfer("3", "/elsewhere", "/media/u/A001/backup", TransferState::failed)},
                                  counted(0), BackupEvidence::none, block);
    ASSERT_EQ(d.refusals.size(), 1u);
    EXPECT_EQ(d.refusals[0], Bidi::isolated("A001") + " is still needed by the failed transfer of " +
                                 Bidi::isolated("Cam A") + " to " + Bidi::isolated("A001") +
                                 ". Nothing may write to a volume another transfer still needs, and a transfer that "
                                 "failed or was canceled still needs it, because it can be resumed. Let it finish, or "
                                 "clear it from the queue, then come back.");
}

TEST(CardCheckGateTests, VerifiedOffloadOfTheCard) {
    const auto recorded = [](const std::string& id) -> std::optional<std::string> {
        return id == "other" ? std::optional<std::string>("FFFF") : std::optional<std::string>(" 5e3a-1f20 ");
    };
    const auto verifies = [](const std::string&) { return true; };
    const auto a = transfer("a", "/media/u/A001", "/d1", TransferState::done, 100);
    const auto b = transfer("b", "/media/u/A001/", "/d2", TransferState::done, 120);
    auto running = b;
    running.state = TransferState::running;
    const auto other = transfer("other", "/media/u/A001", "/d3", TransferState::failed, 500);
    const struct {
        std::vector<Transfer> transfers;
        MediaCount media;
        bool verified;
    } cases[] = {
        {{a, b, other}, counted(120), true},
        {{a}, counted(120), false},
        {{a, running}, counted(120), false},
        {{other}, counted(1), false},
        {{a}, {MediaCount::Unreadable{"x"}}, true},
        {{a}, {MediaCount::AtLeast{100}}, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Gate::verifiedZidodev(card(), cases[i].transfers, cases[i].media, recorded, verifies), cases[i].verified)
            << i;
    EXPECT_FALSE(Gate::verifiedZidodev(card(), {a}, counted(1), recorded, [](const std::string&) { return false; }));
}

TEST(CardCheckGateTests, TypedNamesAndCardIdentity) {
    const struct {
        const char* typed;
        const char* expected;
        bool ok;
    } names[] = {
        {"  a001\n", "A001", true}, {"A 001", "A001", false}, {"", "  ", false}, {"x", "", false},
        {"Cafe\u0301", "CAF\u00c9", true},
    };
    for (const auto& n : names) EXPECT_EQ(Gate::namingSatisfied(n.typed, n.expected), n.ok) << n.typed;

    const auto approved = Gate::identity(card());
    EXPECT_EQ(approved.mediaSerial, std::nullopt);
    EXPECT_EQ(approved.diskSizeBytes, 64'000'000'000);
    EXPECT_TRUE(Gate::identityStillMatches(approved, approved).isConfirmed());
    auto unstable = approved;
    unstable.diskSizeBytes = 0;
    EXPECT_EQ(Gate::identityStillMatches(unstable, unstable).reason,
              "this card was approved without a stable identity, so the card in the reader cannot be proven to be the "
              "one that was approved");
    const auto other = Gate::identity(card("B002"));
    auto swapped = other;
    swapped.volumeUUID = "0000-0001";
    EXPECT_EQ(Gate::identityStillMatches(approved, swapped).reason,
              "the card in the reader is " + Bidi::isolated("B002") + " (64000000000 bytes), not " +
                  Bidi::isolated("A001") +
                  " (64000000000 bytes). The confirmation was for a different card and does not carry over");
}

TEST(CardCheckGateTests, SameCardRule) {
    using SafeErase::CardIdentity;
    const struct {
        CardIdentity a, b;
        bool same;
    } cases[] = {
        {{" AB ", {}, {}, {}, 0, {}}, {"ab", {}, {}, {}, 5, {}}, true},  // UUIDs decide alone
        {{"AB", "A", "M", {}, 5, {}}, {"CD", "A", "M", {}, 5, {}}, false},
        {{{}, "A", "M", "s1", 5, {}}, {{}, "B", "N", " S1", 5, {}}, true},  // serials before names
        {{{}, "A", "M", "s1", 5, {}}, {{}, "A", "M", "s2", 5, {}}, false},
        {{{}, "A", "M", {}, 5, {}}, {{}, "a ", " m", {}, 5, {}}, true},
        {{{}, "A", {}, {}, 5, {}}, {{}, "A", {}, {}, 5, {}}, false},  // a volume name alone never matches
        {{{}, "A", "M", {}, 0, {}}, {{}, "A", "M", {}, 0, {}}, false},
        {{{}, "A", "M", {}, 5, {}}, {{}, "A", "M", {}, 6, {}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SafeErase::identitiesDescribeSameCard(cases[i].a, cases[i].b), cases[i].same) << i;
    EXPECT_EQ((CardIdentity{{}, {}, {}, {}, 0, {}}).label(), "card");
    EXPECT_EQ((CardIdentity{{}, "", "M", {}, 0, {}}).label(), "");
}

}  // namespace
}  // namespace marlox
