#include "cardcheck/CardVerdict.h"

#include <gtest/gtest.h>

#include <map>

#include "text/Bidi.h"

namespace marlox {
namespace {

Transfer transfer(const std::string& id, const std::string& source, const std::string& dest, TransferState state,
                  TransferStats stats = {}) {
    TransferSource s;
    s.name = "CARD";
    s.path = source;
    return Transfer(id, s, dest, "F", dest + "/F", state, stats);
}

TEST(CardVerdict, NormalisesPathsAndKeys) {
    EXPECT_EQ(CardVerdict::normalizedPath("/media/u/CARD/"), "/media/u/CARD");
    EXPECT_EQ(CardVerdict::normalizedPath("/"), "/");
    EXPECT_EQ(CardVerdict::normalizedPath("/media//u/./CARD/../CARD"), "/media/u/CARD");
    EXPECT_EQ(CardVerdict::normalizedPath("relative/x"), std::nullopt);
    const auto key = CardVerdict::makeKey("relative/x/", std::string(" ABC-1\n"));
    EXPECT_EQ(key.path, "relative/x/");
    EXPECT_EQ(key.volumeUUID, "abc-1");
    EXPECT_EQ(CardVerdict::makeKey("/a", std::string("  ")).volumeUUID, std::nullopt);
}

TEST(CardVerdict, GroupsByCardOriginAndUUIDInOrderOfFirstAppearance) {
    std::vector<Transfer> list{transfer("1", "/m/A", "/d1", TransferState::running),
                               transfer("2", "/m/B/", "/d1", TransferState::queued),
                               transfer("3", "/m/A/", "/d2", TransferState::done),
                               transfer("4", "/m/A", "/d3", TransferState::done)};
    // A relayed copy counts for the card it came from.
    list[1].handoff = Transfer::CascadeHandoff{list[0].source, 0};
    const auto groups = CardVerdict::group(list, [](const std::string& id) -> std::optional<std::string> {
        return id == "4" ? std::optional<std::string>("OTHER") : std::nullopt;
    });
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first.path, "/m/A");
    ASSERT_EQ(groups[0].second.size(), 3u);
    EXPECT_EQ(groups[0].second[1].id, "2");
    EXPECT_EQ(groups[1].first.volumeUUID, "other");
}

TEST(CardVerdict, CountsRootsAndCopies) {
    TransferStats proven;
    proven.copiedFiles = 2;
    proven.totalBytes = 100;
    proven.verifyTotalBytes = 100;
    proven.verifiedBytes = 100;
    TransferStats placedUnread = proven;
    placedUnread.verifyTotalBytes = 0;
    placedUnread.verifiedBytes = 0;
    const std::vector<CardVerdict::Copy> copies{
        {transfer("1", "/m/A", "/d1", TransferState::done, proven), CopyMode::pro},
        {transfer("2", "/m/A", "/d2", TransferState::done, placedUnread), CopyMode::pro},
        {transfer("3", "/m/A", "/d3", TransferState::running), CopyMode::pro},
        {transfer("4", "/m/A", "/d3", TransferState::queued), CopyMode::pro},
        {transfer("5", "/m/A", "/d4", TransferState::canceled), CopyMode::source},
    };
    const auto s = CardVerdict::countCopies(copies);
    EXPECT_EQ(s.requested, 4);
    EXPECT_EQ(s.proven, 1);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.waiting, 1);
    EXPECT_EQ(s.weakestTier, CopyMode::source);
    // A done copy in a mode that never reads back proves nothing.
    EXPECT_FALSE(CardVerdict::isContentProven({transfer("6", "/m/A", "/d", TransferState::done, proven), CopyMode::verified}));
}

TEST(CardVerdict, OverallCountsRunningCardsOnly) {
    TransferStats fast;
    fast.speed = 100;
    fast.eta = 30;
    TransferStats slow = fast;
    slow.speed = -5;
    slow.eta = 90;
    const std::vector<Transfer> running{transfer("1", "/m/A", "/d1", TransferState::running, fast),
                                        transfer("2", "/m/A", "/d2", TransferState::verifying, slow)};
    const std::vector<Transfer> settled{transfer("3", "/m/B", "/d1", TransferState::done)};
    CardVerdict::Summary a;
    a.requested = 2;
    a.active = 2;
    CardVerdict::Summary b;
    b.requested = 1;
    b.proven = 1;
    const auto overall = CardVerdict::overall({{a, running}, {b, settled}});
    EXPECT_EQ(overall.cardsRunning, 1);
    EXPECT_EQ(overall.provenCopies, 1);
    EXPECT_EQ(overall.requestedCopies, 3);
    EXPECT_DOUBLE_EQ(overall.speed, 100);
    EXPECT_EQ(overall.etaSeconds, 90);

    // A queued copy of a running card hides the time left.
    auto waiting = running;
    waiting.push_back(transfer("4", "/m/A", "/d3", TransferState::queued));
    a.waiting = 1;
    EXPECT_EQ(CardVerdict::overall({{a, waiting}}).etaSeconds, std::nullopt);
    EXPECT_FALSE(CardVerdict::overall({{b, settled}}).isRunning());
}

namespace CV = CardVerdict;
using K = CV::Withheld::Kind;

CV::Copy copy(std::string root, TransferState state = TransferState::done, CopyMode mode = CopyMode::pro) {
    CV::Copy c;
    c.id = "T-" + root;
    c.destRoot = std::move(root);
    c.state = state;
    c.mode = mode;
    c.placedFiles = 3;
    c.totalBytes = 300;
    c.verifyTotalBytes = 300;
    c.verifiedBytes = 300;
    return c;
}

CV::Card mounted(std::string path = "/media/u/A001") {
    return CV::Card{.sourcePath = path, .volumePath = path, .backup = {.kind = CV::BackupGate::Kind::verified}};
}

CV::Withheld withheldReason(const CV::Summary& s) {
    const auto* w = std::get_if<CV::WithheldVerdict>(&s.verdict);
    EXPECT_NE(w, nullptr);
    return w ? w->reason : CV::Withheld{};
}

TEST(CardVerdictRules, PathNormalisation) {
    const struct {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"/", "/"},
        {"/media/u/CARD/", "/media/u/CARD"},
        {"/media/u//CARD/./DCIM/../", "/media/u/CARD"},
        {"/..", "/"},
        {"relative/CARD", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CV::normalizedPath(c.in), c.out) << c.in;
    EXPECT_EQ(CV::makeKey("/media/u/CARD/", "  5E3A-1F20\n"), (CV::CardKey{"/media/u/CARD", "5e3a-1f20"}));
    EXPECT_EQ(CV::makeKey("/x", " \t"), (CV::CardKey{"/x", std::nullopt}));
    // The same name composed and decomposed is one card.
    EXPECT_EQ(CV::makeKey("/media/u/Cafe\u0301", {}), CV::makeKey("/media/u/Caf\u00e9", {}));
}

TEST(CardVerdictRules, ContentProof) {
    auto renamed = copy("/d");
    renamed.verifyTotalBytes = 0;
    renamed.verifiedBytes = 0;
    auto empty = copy("/d");
    empty.placedFiles = 0;
    empty.totalBytes = 0;
    empty.verifyTotalBytes = 0;
    empty.verifiedBytes = 0;
    auto partial = copy("/d");
    partial.verifiedBytes = 299;
    auto unread = copy("/d");
    unread.scanIncomplete = true;
    const struct {
        CV::Copy copy;
        bool proven;
    } cases[] = {
        {copy("/d"), true},
        {copy("/d", TransferState::verifying), false},
        {copy("/d", TransferState::done, CopyMode::source), false},
        {renamed, false},
        {empty, true},
        {partial, false},
        {unread, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CV::isContentProven(cases[i].copy), cases[i].proven) << i;
}

TEST(CardVerdictRules, CountsAreByDestinationRoot) {
    auto failedCopy = copy("/b", TransferState::failed);
    const auto s = CV::summarize({copy("/a"), copy("/a", TransferState::running), failedCopy, copy("/b")}, mounted());
    EXPECT_EQ(s.requested, 2);
    EXPECT_EQ(s.proven, 0);  // /a waits for its running copy, /b failed
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.waiting, 0);
    EXPECT_EQ(s.weakestTier, CopyMode::pro);
    // A failed copy without a text and no cancel gives no reason.
    EXPECT_EQ(s.verdict, CV::Verdict(CV::Failed{1, 2, std::nullopt}));

    const auto none = CV::summarize({}, mounted());
    EXPECT_EQ(none, CV::Summary{});
    EXPECT_EQ(none.weakestTier, std::nullopt);
}

TEST(CardVerdictRules, FailureReasonIsTheFirstFailedCopysOrTheCancelSentence) {
    auto first = copy("/a", TransferState::failed);
    auto later = copy("/b", TransferState::failed);
    later.failure = EngineText::verbatim("disk full");
    const auto canceled = copy("/c", TransferState::canceled);
    auto s = CV::summarize({first, later, canceled}, mounted());
    ASSERT_TRUE(std::holds_alternative<CV::Failed>(s.verdict));
    EXPECT_EQ(std::get<CV::Failed>(s.verdict).reason->english(), "A copy was canceled before it finished.");
    first.failure = EngineText::verbatim("card pulled");
    s = CV::summarize({first, later}, mounted());
    EXPECT_EQ(std::get<CV::Failed>(s.verdict).reason->english(), "card pulled");
    EXPECT_EQ(CV::sentence(s.verdict).english(), "2 of 2 copies did not finish, so this card is not safe to erase: card pulled");
}

TEST(CardVerdictRules, VerdictRulesInOrder) {
    auto incomplete = copy("/b");
    incomplete.scanIncomplete = true;
    auto unstable3 = copy("/a");
    unstable3.unstable = 3;
    auto unstable5 = copy("/b");
    unstable5.unstable = 5;
    auto renamed = copy("/b");
    renamed.verifyTotalBytes = 0;
    auto other = mounted();
    other.recordedUUID = " ABCD-1234 ";
    other.liveUUID = "ffff-0000";
    auto same = mounted();
    same.recordedUUID = " ABCD-1234\n";
    same.liveUUID = "abcd-1234";
    auto folder = mounted();
    folder.sourcePath = "/media/u/A001/DCIM";
    auto unmounted = mounted();
    unmounted.volumePath.reset();
    auto checking = mounted();
    checking.backup = {.kind = CV::BackupGate::Kind::checking};

    EXPECT_EQ(CV::summarize({copy("/a", TransferState::running, CopyMode::verified), copy("/b")}, mounted()).verdict,
              CV::Verdict(CV::SizeOnly{CopyMode::verified}));
    EXPECT_EQ(CV::summarize({copy("/a", TransferState::done, CopyMode::source), copy("/b", TransferState::done, CopyMode::verified)}, mounted()).verdict,
              CV::Verdict(CV::SizeOnly{CopyMode::verified}));
    EXPECT_EQ(CV::summarize({copy("/a", TransferState::done, CopyMode::source), copy("/b")}, mounted()).verdict,
              CV::Verdict(CV::SizeOnly{CopyMode::source}));
    EXPECT_EQ(CV::summarize({copy("/a"), copy("/b", TransferState::queued)}, mounted()).verdict, CV::Verdict(CV::NotYet{1, 2}));
    EXPECT_EQ(withheldReason(CV::summarize({copy("/a"), incomplete}, mounted())).kind, K::scanIncomplete);
    const auto unstable = withheldReason(CV::summarize({unstable3, unstable5}, mounted()));
    EXPECT_EQ(unstable.kind, K::cardUnstable);
    EXPECT_EQ(unstable.unstableFiles, 5);
    EXPECT_EQ(withheldReason(CV::summarize({copy("/a"), renamed}, mounted())).kind, K::notReadBack);
    EXPECT_EQ(withheldReason(CV::summarize({copy("/a")}, unmounted)).kind, K::notMounted);
    EXPECT_EQ(withheldReason(CV::summarize({copy("/a")}, other)).kind, K::differentCard);
    const auto folderOnly = withheldReason(CV::summarize({copy("/a")}, folder));
    EXPECT_EQ(folderOnly.kind, K::folderOnly);
    EXPECT_EQ(folderOnly.folderLabel, "DCIM");
    const auto backup = withheldReason(CV::summarize({copy("/a")}, checking));
    EXPECT_EQ(backup.kind, K::backup);
    EXPECT_EQ(backup.backup.kind, CV::BackupGate::Kind::checking);
    EXPECT_EQ(CV::summarize({copy("/a"), copy("/b")}, same).verdict, CV::Verdict(CV::SafeToErase{2, 2}));
    // The whole card given with a trailing slash is still the whole card.
    auto slash = mounted();
    slash.sourcePath = "/media/u/A001/";
    EXPECT_EQ(CV::summarize({copy("/a")}, slash).verdict, CV::Verdict(CV::SafeToErase{1, 1}));
}

TEST(CardVerdictRules, Mounts) {
    const std::vector<std::string> mounts{"/", "/media/u/A"};
    EXPECT_EQ(CV::enclosingMount("/media/u/A/B", mounts), "/media/u/A");
    EXPECT_EQ(CV::enclosingMount("/media/u/AB/x", mounts), "/");
    EXPECT_EQ(CV::enclosingMount("media/u/A", mounts), std::nullopt);
    EXPECT_EQ(CV::enclosingMount("/media/u/A", {"/media/u/A/", "/media/u/A"}), "/media/u/A/");
    EXPECT_EQ(CV::enclosingMount("/x", {"/media/u/A"}), std::nullopt);

    const std::vector<std::string> roots{"/media/u", "/run/media/u", "/mnt"};
    // A card that is gone leaves its mount folder on the system disk: it is not the system disk.
    EXPECT_EQ(CV::cardMount("/media/u/X/clip", {"/"}, roots), std::nullopt);
    EXPECT_EQ(CV::cardMount("/mnt/X", {"/"}, roots), std::nullopt);
    EXPECT_EQ(CV::cardMount("/home/me/card", {"/"}, roots), "/");
    EXPECT_EQ(CV::cardMount("/media/u/A/DCIM", mounts, roots), "/media/u/A");
}

TEST(CardVerdictRules, FolderLabels) {
    EXPECT_EQ(CV::offloadedFolderLabel("/media/u/A/DCIM/100", "/media/u/A"), "DCIM/100");
    EXPECT_EQ(CV::offloadedFolderLabel("/media/u/A/", "/media/u/A"), "A");
    EXPECT_EQ(CV::offloadedFolderLabel("/home/me/x", "/"), "home/me/x");
    EXPECT_EQ(CV::offloadedFolderLabel("/elsewhere/B", "/media/u/A"), "B");
    EXPECT_EQ(CV::offloadedFolderLabel("rel/B", "/media/u/A"), "rel/B");
}

TEST(CardVerdictRules, Wording) {
    using G = CV::BackupGate::Kind;
    const auto w = [](CV::Withheld r) { return CV::Verdict(CV::WithheldVerdict{std::move(r), 1, 2}); };
    const struct {
        CV::Verdict verdict;
        const char* headline;
        const char* compact;
    } cases[] = {
        {CV::SafeToErase{2, 2}, "Safe to erase · 2 of 2 copies proven by content", "Safe to erase"},
        {CV::NotYet{1, 3}, "1 of 3 copies proven · not yet safe to erase", "1 of 3 proven"},
        {CV::SizeOnly{CopyMode::source}, "Size-checked only · Marlox won't call this safe to erase", "Source · size only"},
        {CV::Failed{1, 2, {}}, "1 of 2 copies did not finish · not safe to erase", "Copy did not finish"},
        {w({.kind = K::notMounted}), "1 of 2 copies proven · card not mounted", "1 of 2 proven · not safe yet"},
        {w({.kind = K::backup, .backup = {.kind = G::missing, .missingFiles = 7}}),
         "1 of 2 copies proven · 7 files not in a backup folder", "1 of 2 proven · not safe yet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CV::headline(c.verdict).english(), c.headline);
        EXPECT_EQ(CV::compact(c.verdict).english(), c.compact);
    }
    EXPECT_EQ(CV::sentence(CV::SizeOnly{CopyMode::verified}).english(),
              "Copied, size-checked only (FAST). Marlox won't call this card safe to erase.");
    // Names stay isolated on screen.
    EXPECT_EQ(CV::sentence(w({.kind = K::folderOnly, .folderLabel = "DCIM"})).app(),
              "Only the folder \u201c" + Bidi::isolated("DCIM") +
                  "\u201d was offloaded; the rest of the card was never copied, so the card is not safe to erase on "
                  "this evidence.");
    EXPECT_EQ(CV::sentence(w({.kind = K::backup, .backup = {.kind = G::ineligible, .refusal = "fixed disk"}})).app(),
              "Every copy is proven by content, but Safe Erase will not erase this volume: " + Bidi::isolated("fixed disk"));
}

// The verdict's rules as one table, each case built from transfers as the transfer list holds
// them: a relayed copy joins the card it came from, and each row stops at its own step.
TEST(CardVerdictRules, TwelveStepsFromTransfers) {
    using G = CV::BackupGate::Kind;
    const std::string card = "/media/u/A001";
    TransferStats proven;
    proven.copiedFiles = 3;
    proven.totalBytes = 300;
    proven.verifyTotalBytes = proven.verifiedBytes = 300;
    TransferStats sizeOnly = proven;
    sizeOnly.verifyTotalBytes = sizeOnly.verifiedBytes = 0;
    TransferStats incomplete = proven;
    incomplete.scanIncomplete = true;
    TransferStats unstable = proven;
    unstable.unstableFiles = 4;
    struct Leg {
        std::string dest;
        TransferState state;
        CopyMode mode;
        TransferStats stats;
        bool relayed = false;  // copies onward from the first destination
    };
    const auto leg = [&](std::string dest, TransferState state = TransferState::done, CopyMode mode = CopyMode::pro,
                         std::optional<TransferStats> stats = std::nullopt, bool relayed = false) {
        return Leg{std::move(dest), state, mode, stats.value_or(proven), relayed};
    };
    const auto failedNoText = leg("/d2", TransferState::failed);
    const CV::Card whole{.sourcePath = card + "/", .volumePath = card, .backup = {.kind = G::verified}};
    auto unmounted = whole;
    unmounted.volumePath.reset();
    unmounted.recordedUUID = "AAAA";
    unmounted.liveUUID = "BBBB";
    auto swapped = whole;
    swapped.recordedUUID = " aaaa-1 ";
    swapped.liveUUID = "AAAA-2";
    auto folder = whole;
    folder.sourcePath = card + "/DCIM/100CANON";
    auto missing = whole;
    missing.backup = {.kind = G::missing, .missingFiles = 2};
    const auto w = [](K kind, std::int64_t provenCount, std::int64_t of) {
        CV::WithheldVerdict v{{}, provenCount, of};
        v.reason.kind = kind;
        return CV::Verdict(v);
    };
    auto unstableVerdict = CV::WithheldVerdict{{.kind = K::cardUnstable, .unstableFiles = 4}, 2, 2};
    auto folderVerdict = CV::WithheldVerdict{{.kind = K::folderOnly, .folderLabel = "DCIM/100CANON"}, 1, 1};
    auto backupVerdict = CV::WithheldVerdict{{.kind = K::backup, .backup = missing.backup}, 1, 1};

    const struct {
        int step;
        std::vector<Leg> legs;
        CV::Card facts;
        CV::Verdict verdict;
    } cases[] = {
        {1, {}, whole, CV::NotYet{0, 0}},
        {2, {leg("/d1"), failedNoText, leg("/d3", TransferState::queued, CopyMode::verified)}, whole,
         CV::Failed{1, 3, std::nullopt}},
        {2, {leg("/d1"), leg("/d2", TransferState::canceled)}, whole,
         CV::Failed{1, 2, EngineText("A copy was canceled before it finished.", {})}},
        // Size-only copies are never proven, whatever their state; the weakest tier names them.
        {3, {leg("/d1"), leg("/d2", TransferState::running, CopyMode::source, sizeOnly)}, whole,
         CV::SizeOnly{CopyMode::source}},
        {3, {leg("/d1", TransferState::done, CopyMode::source), leg("/d2", TransferState::done, CopyMode::verified)}, whole,
         CV::SizeOnly{CopyMode::verified}},
        // The relayed copy still running keeps the card from being finished.
        {4, {leg("/d1"), leg("/d2", TransferState::running, CopyMode::pro, std::nullopt, true)}, whole, CV::NotYet{1, 2}},
        {5, {leg("/d1"), leg("/d2", TransferState::done, CopyMode::pro, incomplete)}, whole, w(K::scanIncomplete, 1, 2)},
        {6, {leg("/d1", TransferState::done, CopyMode::pro, unstable), leg("/d2")}, whole, CV::Verdict(unstableVerdict)},
        {7, {leg("/d1"), leg("/d2", TransferState::done, CopyMode::pro, sizeOnly, true)}, whole, w(K::notReadBack, 1, 2)},
        // Unmounted wins over a UUID that no longer matches.
        {8, {leg("/d1"), leg("/d2", TransferState::done, CopyMode::pro, std::nullopt, true)}, unmounted,
         w(K::notMounted, 2, 2)},
        {9, {leg("/d1")}, swapped, w(K::differentCard, 1, 1)},
        {10, {leg("/d1")}, folder, CV::Verdict(folderVerdict)},
        {11, {leg("/d1")}, missing, CV::Verdict(backupVerdict)},
        {12, {leg("/d1"), leg("/d1"), leg("/d2", TransferState::done, CopyMode::pro, std::nullopt, true)}, whole,
         CV::SafeToErase{2, 2}},
    };
    for (const auto& c : cases) {
        std::vector<Transfer> list;
        TransferSource origin;
        origin.name = "A001";
        origin.path = c.facts.sourcePath;
        for (std::size_t i = 0; i < c.legs.size(); ++i) {
            const Leg& l = c.legs[i];
            TransferSource source = origin;
            if (l.relayed) source.path = "/d1/A001";
            Transfer t("T" + std::to_string(i), source, l.dest, "A001", l.dest + "/A001", l.state, l.stats);
            if (l.relayed) t.handoff = Transfer::CascadeHandoff{origin, 3};
            list.push_back(t);
        }
        // Another card's transfer on the list changes nothing.
        TransferSource other = origin;
        other.path = "/media/u/B002";
        list.push_back(Transfer("X", other, "/d9", "B002", "/d9/B002", TransferState::failed, {}));
        const auto groups = CV::group(list, {});
        ASSERT_EQ(groups.size(), c.legs.empty() ? 1u : 2u) << "step " << c.step;
        std::vector<CV::Copy> copies;
        if (!c.legs.empty()) {
            EXPECT_EQ(groups[0].second.size(), c.legs.size()) << "step " << c.step;
            for (std::size_t i = 0; i < groups[0].second.size(); ++i)
                copies.emplace_back(groups[0].second[i], c.legs[i].mode);
        }
        EXPECT_EQ(CV::summarize(copies, c.facts).verdict, c.verdict) << "step " << c.step;
    }
}

}  // namespace
}  // namespace marlox
