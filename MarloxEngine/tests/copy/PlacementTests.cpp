#include "copy/Placement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "naming/CopyEngine.h"
#include "text/Bidi.h"

namespace marlox::CopyEngine {
namespace {

TEST(PlacementNameKey, SameNameTable) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"Clip.MOV", "clip.mov", true},
        {"Caf\u00e9.mov", "Cafe\u0301.mov", true},  // precomposed and combining accent
        {"Caf\u00e9.mov", "Cafe.mov", false},
        {"\uff21001", "A001", false},  // full-width A stays distinct
        {"Day1/A001/x.mov", "day1/a001/X.MOV", true},
        {"Day1/A001/x.mov", "Day1A001/x.mov", false},
        {"\u00c9T\u00c9.wav", "e\u0301te\u0301.WAV", true},  // case and composition together
        {"I.mov", "\u0131.mov", false},                      // no Turkish rule: I is not dotless i
        {"Stra\u00dfe.mov", "STRASSE.mov", true},            // full folding: sharp s is ss
        {"\u03a3\u039f\u03a3.mov", "\u03c3\u03bf\u03c2.mov", true},  // final sigma folds too
        {"a b.mov", "a  b.mov", false},
        {"a-b.mov", "a_b.mov", false},
        {"A\xff.mov", "a\xff.mov", true},  // not UTF-8: ASCII letters still fold
        {"\xff.mov", "\xfe.mov", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(nameKey(c.a) == nameKey(c.b), c.same);
    }
}

TEST(PlacementNameKey, KeysAreComposedLowerCase) {
    EXPECT_EQ(nameKey("A001/C0001.MXF"), "a001/c0001.mxf");
    EXPECT_EQ(nameKey("E\u0301"), "\u00e9");
    EXPECT_EQ(nameKey(""), "");
}

TEST(PlacementNameKey, EntryAndManifestKeysKeepOrder) {
    const std::vector<ChecksumEntry> entries{{"B.mov", "aa", 1, 0}, {"a/C.MOV", "bb", 2, 0}};
    EXPECT_EQ(entryKeys(entries), (std::vector<std::string>{"b.mov", "a/c.mov"}));
    std::vector<Placed> placed(2);
    placed[0].destRel = "Day/Z.MXF";
    placed[0].setManifestRel("Z.MXF");
    placed[1].destRel = "A/b.mxf";
    placed[1].setManifestRel("A/b.mxf");
    EXPECT_EQ(manifestRelKeys(placed), (std::vector<std::string>{"z.mxf", "a/b.mxf"}));
}

TEST(PlacementManifestRel, Table) {
    struct Case {
        std::string destRel, base;
        bool perFile;
        std::string expected;
    };
    const Case cases[] = {
        {"Day1/A001/x.mov", "Day1", false, "A001/x.mov"},
        {"Day1/A001/x.mov", "Day1", true, "Day1/A001/x.mov"},
        {"Day1/A001/x.mov", "", false, "Day1/A001/x.mov"},
        {"Day10/x.mov", "Day1", false, "Day10/x.mov"},  // a prefix that is not a whole folder
        {"Day1", "Day1", false, "Day1"},
        {"day1/x.mov", "Day1", false, "day1/x.mov"},  // exact prefix only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destRel + " in " + c.base);
        EXPECT_EQ(manifestRel(c.destRel, c.base, c.perFile), c.expected);
        // A delivered record keeps it as a tail of its destination path.
        Placed record;
        record.destRel = c.destRel;
        record.setManifestRel(manifestRel(c.destRel, c.base, c.perFile));
        EXPECT_EQ(record.manifestRel(), c.expected);
    }
}

// A record's hash-list path is never made of a part of its destination path that is not a
// whole tail of path components.
TEST(PlacementManifestRel, RecordRefusesAPathThatIsNotATailOfItsDestination) {
    const std::pair<std::string, std::string> refused[] = {
        {"Day1/xx.mov", "x.mov"}, {"Day1/x.mov", "y.mov"}, {"x.mov", "Day1/x.mov"}, {"Day1/x.mov", ""},
        {"Day1/x.mov", "/x.mov"},
    };
    for (const auto& [destRel, rel] : refused) {
        Placed record;
        record.destRel = destRel;
        EXPECT_THROW(record.setManifestRel(rel), std::logic_error) << destRel << " / " << rel;
    }
}

TEST(PlacementNumberedName, Table) {
    struct Case {
        std::string rel;
        std::int64_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"A001/C0001.MXF", 2, "A001/C0001 2.MXF"},
        {"Day1/README", 3, "Day1/README 3"},
        {"a/archive.tar.gz", 2, "a/archive.tar 2.gz"},
        {"Clip 2.mov", 2, "Clip 2 2.mov"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberedName(c.rel, c.n), c.expected) << c.rel;
}

TEST(PlacementReservedManifests, Table) {
    struct Case {
        std::string what;
        ManifestReservation r;
        std::vector<std::string> expected;
    };
    auto with = [](auto change) {
        ManifestReservation r;
        r.folderName = "Card A";
        change(r);
        return r;
    };
    const Case cases[] = {
        {"pro at the root", with([](auto&) {}), {"Card A.xxh3"}},
        {"inside the base folder", with([](auto& r) { r.base = "Day1/Cards"; }), {"Day1/Cards/Card A.xxh3"}},
        {"fast mode reserves nothing", with([](auto& r) {
             r.mode = CopyMode::verified;
             r.writeClassicMHL = true;
             r.legacyKind = ChecksumKind::md5;
         }),
         {}},
        {"pro without a hash file", with([](auto& r) { r.writeHashFile = false; }), {}},
        {"source ignores the hash-file switch", with([](auto& r) {
             r.mode = CopyMode::source;
             r.writeHashFile = false;
             r.algorithm = HashAlgorithm::md5;
         }),
         {"Card A.md5"}},
        {"classic MHL for xxh64", with([](auto& r) {
             r.algorithm = HashAlgorithm::xxh64;
             r.writeClassicMHL = true;
         }),
         {"Card A.xxh", "Card A.mhl"}},
        {"no classic MHL for xxh128", with([](auto& r) { r.writeClassicMHL = true; }), {"Card A.xxh3"}},
        {"no classic MHL outside pro", with([](auto& r) {
             r.mode = CopyMode::source;
             r.algorithm = HashAlgorithm::md5;
             r.writeClassicMHL = true;
         }),
         {"Card A.md5"}},
        {"legacy list", with([](auto& r) {
             r.algorithm = HashAlgorithm::sha1;
             r.legacyKind = ChecksumKind::c4;
         }),
         {"Card A.sha1", "Card A.c4"}},
        {"organize name used as it stands", with([](auto& r) { r.organizeManifestName = "Roll_01"; }), {"Roll_01.xxh3"}},
        {"empty organize name", with([](auto& r) { r.organizeManifestName = ""; }), {".xxh3"}},
        {"last component of the folder name", with([](auto& r) { r.folderName = "Shoot/Day 2/"; }), {"Day 2.xxh3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(reservedManifestRels(c.r), c.expected) << c.what;
}

TEST(PlacementReservedFolder, AlternateTable) {
    struct Case {
        std::vector<std::string> planned;
        std::string base, expected;
    };
    const Case cases[] = {
        {{}, "", "ascmhl 2"},
        {{"A001/x.mov", "ascmhl/y.mov"}, "", "ascmhl 2"},
        {{"ascmhl/y.mov", "ASCMHL 2/z.mov"}, "", "ascmhl 3"},
        {{"ascmhl 2", "ascmhl 3/a"}, "", "ascmhl 4"},  // a file counts as a first-level name too
        {{"Day1/ascmhl 2/x"}, "", "ascmhl 2"},         // not directly below the base
        {{"Day1/ascmhl 2/x"}, "Day1", "ascmhl 3"},
        {{"day1/ASCMHL 2/x"}, "/Day1/", "ascmhl 3"},  // base compared by key, slashes dropped
        {{"Day2/ascmhl 2/x"}, "Day1", "ascmhl 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(reservedFolderAlternate(c.planned, c.base), c.expected) << c.base;
}

TEST(PlacementReservedFolder, RedirectTable) {
    struct Case {
        std::string planned, base, expected;
    };
    const Case cases[] = {
        {"ascmhl/x.mov", "", "ascmhl 2/x.mov"},
        {"ASCMHL/sub/x.mov", "", "ascmhl 2/sub/x.mov"},  // the alternate's own letters
        {"Day1/ascmhl/x.mov", "Day1", "Day1/ascmhl 2/x.mov"},
        {"day1/AscMhl/x.mov", "Day1", "day1/ascmhl 2/x.mov"},
        {"ascmhl", "", "ascmhl"},                            // a file named ascmhl
        {"Day1/ascmhl", "Day1", "Day1/ascmhl"},              // the folder's own path
        {"Day1/A001/ascmhl/x", "Day1", "Day1/A001/ascmhl/x"},  // deeper than the base
        {"A001/ascmhl/x", "", "A001/ascmhl/x"},
        {"Day2/ascmhl/x", "Day1", "Day2/ascmhl/x"},
        {"ascmhls/x", "", "ascmhls/x"},
        {"/ascmhl//x.mov/", "", "ascmhl 2/x.mov"},  // empty components dropped
    };
    for (const auto& c : cases) EXPECT_EQ(redirectOutOfReservedFolder(c.planned, c.base, "ascmhl 2"), c.expected) << c.planned;
}

TEST(PlacementReservedFolder, RedirectWarnsOnlyWhenMoved) {
    const auto moved = redirectPlanned("ascmhl/x.mov", "", "ascmhl 2");
    EXPECT_EQ(moved.rel, "ascmhl 2/x.mov");
    ASSERT_TRUE(moved.warning);
    EXPECT_EQ(Bidi::stripped(moved.warning->english()),
              "\u201cascmhl/x.mov\u201d is inside the folder this offload keeps its own ASC MHL chain in, so this file "
              "from the source is delivered to \u201cascmhl 2/x.mov\u201d instead, and nothing in that folder is replaced.");
    EXPECT_EQ(moved.warning->payload().args,
              (std::vector<LocalizedPayload::Arg>{Bidi::isolated("ascmhl/x.mov"), Bidi::isolated("ascmhl 2/x.mov")}));
    const auto kept = redirectPlanned("A001/x.mov", "", "ascmhl 2");
    EXPECT_EQ(kept.rel, "A001/x.mov");
    EXPECT_FALSE(kept.warning);
}

TEST(PlacementRelativePath, Table) {
    struct Case {
        std::string path, root, expected;
    };
    const Case cases[] = {
        {"/src/card", "/src/card", ""},
        {"/src/card", "/src/card/", ""},
        {"/src/card/", "/src/card", ""},
        {"/src/card/A001/x.mov", "/src/card", "A001/x.mov"},
        {"/src/card/A001/x.mov", "/src/card/", "A001/x.mov"},
        {"/src/card/./A001//B/../x.mov", "/src/card", "A001/x.mov"},
        {"/src/cardX/y.mov", "/src/card", "y.mov"},  // outside: the last component
        {"/elsewhere/z/", "/src/card", "z"},
        {"/a/b", "/", "a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(relativePath(c.path, c.root), c.expected) << c.path << " under " << c.root;
}

TEST(PlacementPathOrder, FoldersBeforeTheirInsides) {
    EXPECT_EQ(sortedByPathOrder({"b/c", "a", "", "b", "a/z/y", "a/b", "b", "B"}),
              (std::vector<std::string>{"", "B", "a", "b", "a/b", "b/c", "a/z/y"}));
    EXPECT_FALSE(pathOrder("a", "a"));
    EXPECT_TRUE(pathOrder("", "a"));
    EXPECT_TRUE(pathOrder("z", "a/b"));
    EXPECT_FALSE(pathOrder("Cafe\u0301", "Caf\u00e9"));  // canonically equal: neither first
    EXPECT_FALSE(pathOrder("Caf\u00e9", "Cafe\u0301"));
}

Placed record(std::int64_t order, std::string srcRel, std::string destRel, bool viaMove = false) {
    Placed p;
    p.order = order;
    p.srcRel = std::move(srcRel);
    p.destRel = std::move(destRel);
    p.setManifestRel(p.destRel);
    p.viaMove = viaMove;
    return p;
}

TEST(PlacementUnflushed, Table) {
    struct Case {
        std::string destRel;
        bool viaMove;
        std::set<std::string> flushFailed, trees;
        bool expected;
    };
    const Case cases[] = {
        {"Day1/A001/x.mov", false, {"Day1/A001"}, {}, true},
        {"Day1/A001/x.mov", false, {"Day1"}, {}, false},  // the first pass names folders exactly
        {"Day1/A001/x.mov", false, {}, {"Day1"}, true},
        {"Day1/A001/x.mov", false, {}, {"Day1/A001"}, true},
        {"Day1/A001/x.mov", false, {}, {"Day"}, false},
        {"Day1/A001/x.mov", false, {}, {""}, true},  // the destination root
        {"x.mov", false, {""}, {}, true},
        {"x.mov", false, {}, {"Day1"}, false},
        {"Day1/A001/x.mov", true, {"Day1/A001"}, {""}, false},  // a move is never dropped
        {"Cafe\u0301/x.mov", false, {"Caf\u00e9"}, {}, true},
        {"day1/x.mov", false, {"Day1"}, {"Day1"}, false},  // no case folding here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destRel);
        EXPECT_EQ(isInUnflushedFolder(record(0, "s", c.destRel, c.viaMove), c.flushFailed, c.trees), c.expected);
    }
}

TEST(PlacementRunState, ReservedNamesAndClaims) {
    auto s = PlacementState::make({"Day1/Card.xxh3", "Day1/Card.mhl"}, {"Day1/ascmhl/x", "Day1/A/y"}, "Day1");
    EXPECT_EQ(s.chainFolderAlternate, "ascmhl 2");
    EXPECT_TRUE(s.isTaken("day1/CARD.XXH3"));
    EXPECT_TRUE(s.isReservedManifest("Day1/card.mhl"));
    EXPECT_FALSE(s.isTaken("Day1/A/y"));
    s.claim("Day1/A/Y");
    EXPECT_TRUE(s.isTaken("day1/a/y"));
    EXPECT_FALSE(s.isReservedManifest("Day1/A/y"));
}

TEST(PlacementSettle, DropsUnsettledDeliveriesKeepsRenamed) {
    PlacementState s;
    // Delivered out of scan order: 2, 0, 1, 3, 4.
    s.recordDelivery(record(2, "c.mov", "D/c.mov"));
    s.recordDelivery(record(0, "a.mov", "D/a 2.mov"));
    s.recordDelivery(record(1, "b.mov", "E/b.mov"));
    s.recordDelivery(record(3, "m.mov", "E/m.mov", true));
    s.recordDelivery(record(4, "z.mov", "z.mov"));
    s.renamed = {"D/a 2.mov"};

    const auto all = settle(s, {});
    EXPECT_TRUE(all.unsettledRels.empty());
    EXPECT_EQ(all.transferred, (std::vector<std::string>{"D/c.mov", "D/a 2.mov", "E/b.mov", "E/m.mov", "z.mov"}));
    ASSERT_EQ(all.deliveredNames.size(), 5u);
    EXPECT_EQ(all.deliveredNames[0], (DeliveredName{"D/a 2.mov", "a.mov"}));
    EXPECT_EQ(all.deliveredNames[4], (DeliveredName{"z.mov", "z.mov"}));

    SettlementInputs failedAndFlush;
    failedAndFlush.failedFiles = {"c.mov"};
    failedAndFlush.flushFailedTrees = {"E"};
    const auto some = settle(s, failedAndFlush);
    EXPECT_EQ(some.unsettledRels, (std::vector<std::string>{"D/c.mov", "E/b.mov"}));
    EXPECT_EQ(some.transferred, (std::vector<std::string>{"D/a 2.mov", "E/m.mov", "z.mov"}));
    ASSERT_EQ(some.deliveredNames.size(), 3u);
    EXPECT_EQ(some.deliveredNames[0].rel, "D/a 2.mov");
    EXPECT_EQ(some.deliveredNames[1].rel, "E/m.mov");

    SettlementInputs canceled;
    canceled.canceled = true;
    canceled.verifiedOrders = {2, 4};
    const auto cut = settle(s, canceled);
    EXPECT_EQ(cut.unsettledRels, (std::vector<std::string>{"D/a 2.mov", "E/b.mov"}));
    EXPECT_EQ(cut.transferred, (std::vector<std::string>{"D/c.mov", "E/m.mov", "z.mov"}));
    EXPECT_EQ(s.renamed, (std::vector<std::string>{"D/a 2.mov"}));
}

TEST(PlacementSettle, SelectionsKeepDeliveryOrder) {
    const std::vector<Placed> placed{record(2, "c", "c"), record(0, "a", "a", true), record(1, "b", "b")};
    auto orders = [](const std::vector<Placed>& list) {
        std::vector<std::int64_t> out;
        for (const auto& p : list) out.push_back(p.order);
        return out;
    };
    EXPECT_EQ(orders(copiedRecords(placed)), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(orders(recordsFrom(placed, {"a", "b"})), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(orders(copiedRecordsOutside(placed, {1})), (std::vector<std::int64_t>{2}));
}

TEST(PlacementVanished, SourceGoneSinceScan) {
    test::TempDir dir;
    const auto present = dir.write("A001/x.mov", "x");
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling.mov").c_str()), 0);
    ASSERT_EQ(::symlink(present.c_str(), (dir / "link.mov").c_str()), 0);

    const SourceRoot root = sourceRoot(dir.path().string());
    EXPECT_FALSE(checkVanished({root, "A001/x.mov", 1, 0}));
    EXPECT_FALSE(checkVanished({root, "link.mov", 1, 0}));
    EXPECT_TRUE(checkVanished({root, "dangling.mov", 1, 0}));

    const auto gone = checkVanished({root, "A001/y.mov", 1, 0});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->failure.file, "A001/y.mov");
    EXPECT_EQ(gone->failure.phase, "copy");
    EXPECT_EQ(gone->failure.message(),
              "file vanished between scan and copy: present when the source was listed, gone when it was read");
    EXPECT_EQ(gone->warning.english(), "File vanished before copy. Vudoduz is INCOMPLETE: A001/y.mov");
    EXPECT_EQ(gone->warning.payload().args.at(0), LocalizedPayload::Arg(Bidi::isolated("A001/y.mov")));
}

TEST(PlacementChanged, SourceNoLongerAsListed) {
    test::TempDir dir;
    const auto clip = dir.write("A001/x.mov", "four");
    struct stat st {};
    ASSERT_EQ(::lstat(clip.c_str(), &st), 0);
    const std::int64_t mtimeMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    const SourceRoot src = sourceRoot(dir.path().string());

    EXPECT_FALSE(checkChangedSinceListed({src, "A001/x.mov", 4, mtimeMs}));
    const auto grown = checkChangedSinceListed({src, "A001/x.mov", 3, mtimeMs});
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->file, "A001/x.mov");
    EXPECT_EQ(grown->phase, "copy");
    EXPECT_EQ(grown->message(), "the source changed while it was being copied");
    EXPECT_TRUE(checkChangedSinceListed({src, "A001/x.mov", 4, mtimeMs - 1000})) << "touched";
    // Facts the scan could not read prove nothing either way; the copy goes on.
    EXPECT_FALSE(checkChangedSinceListed({src, "A001/x.mov", 0, 0, false}));
    EXPECT_FALSE(checkChangedSinceListed({src, "gone.mov", 4, mtimeMs}));
}

}  // namespace
}  // namespace marlox::CopyEngine
