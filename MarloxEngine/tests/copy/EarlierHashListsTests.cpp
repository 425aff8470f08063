#include "copy/EarlierHashLists.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "TempDir.h"
#include "destinations/LocalFS.h"
#include "hashing/Hashing.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/Manifest.h"

using marlox::ChecksumEntry;
using marlox::ChecksumKind;
using marlox::HashAlgorithm;
using marlox::momentFromEpoch;
using marlox::CopyEngine::CarriedEntries;
using marlox::CopyEngine::EarlierDigests;
using marlox::test::TempDir;
namespace fs = std::filesystem;
namespace ASCMHL = marlox::ASCMHL;
namespace Manifest = marlox::Manifest;

namespace {

using marlox::test::digestOf;

const std::string kBase = "Day1";

// The footage of an earlier delivery: path below the transfer folder → content.
const std::vector<std::pair<std::string, std::string>> kFootage = {
    {"A/1.mov", "aaa"}, {"A/2.mov", "bbbb"}, {"B/3.wav", "cc"}};

std::vector<ChecksumEntry> entriesOf(ChecksumKind kind, std::int64_t mtimeMs = 1'700'000'000'000) {
    std::vector<ChecksumEntry> entries;
    for (const auto& [rel, content] : kFootage)
        entries.push_back({rel, digestOf(kind, content), static_cast<std::int64_t>(content.size()), mtimeMs});
    return entries;
}

// One destination root holding an earlier delivery into "Day1" and the lists it left.
struct Root {
    TempDir dir;

    fs::path folder() const { return dir / kBase; }
    void deliver() const {
        for (const auto& [rel, content] : kFootage) dir.write(kBase + "/" + rel, content);
    }
    void list(ChecksumKind kind, std::vector<ChecksumEntry> entries) const {
        ASSERT_TRUE(Manifest::writeChecksumList(folder(), kBase, kind, entries));
    }
    void mhl(HashAlgorithm algo, std::vector<ChecksumEntry> entries) const {
        ASSERT_TRUE(Manifest::writeMHL(folder(), kBase, algo, entries, momentFromEpoch(1e9), momentFromEpoch(1e9 + 60)));
    }
    // An ASC MHL history whose chain lists the generations in order; a generation given as
    // none is listed but holds no readable document.
    void history(const std::vector<std::optional<std::pair<HashAlgorithm, std::vector<ChecksumEntry>>>>& gens) const {
        std::vector<ASCMHL::ChainRef> refs;
        for (std::size_t i = 0; i < gens.size(); ++i) {
            const std::string name = "000" + std::to_string(i + 1) + "_Day1.mhl";
            std::string text = "not a generation";
            if (gens[i])
                text = ASCMHL::makeGenerationBody(gens[i]->first, gens[i]->second, momentFromEpoch(1e9),
                                                  momentFromEpoch(1e9 + 60), std::nullopt,
                                                  ASCMHL::ProcessKind::transfer, ASCMHL::EntryAction::original, {})
                           .text;
            dir.write(kBase + "/ascmhl/" + name, text);
            refs.push_back({static_cast<std::int64_t>(i + 1), name, ASCMHL::c4id(text)});
        }
        dir.write(kBase + "/ascmhl/ascmhl_chain.xml", ASCMHL::chainBody(refs));
    }
};

std::vector<std::string> rels(const std::vector<ChecksumEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.rel);
    return out;
}

using Paths = std::vector<std::string>;
using Roots = std::vector<fs::path>;

}  // namespace

// Each case prepares one or two roots holding an earlier delivery, then asks the carry-forward
// for the checksum list and classic MHL named like the run's own ("Day1.md5", "Day1.mhl").
TEST(CarriedManifestEntries, CasesOfEarlierLists) {
    const ChecksumKind md5 = ChecksumKind::md5;
    struct Case {
        const char* name;
        int roots;
        std::function<void(const std::vector<Root*>&)> prepare;
        Paths expectList, expectMHL;
        std::set<std::string> own = {};
        std::optional<std::set<std::string>> limit = std::nullopt;
        ChecksumKind kind = ChecksumKind::md5;
        std::string listName = "Day1.md5";
    };
    const auto both = [&](Root& r) {
        r.deliver();
        r.list(md5, entriesOf(md5));
        r.mhl(HashAlgorithm::md5, entriesOf(md5));
    };
    const Case cases[] = {
        {"second run into the same folder: deleted file and redelivered file are not carried", 1,
         [&](const auto& r) {
             both(*r[0]);
             fs::remove(r[0]->folder() / "A/2.mov");
         },
         {"B/3.wav"}, {"B/3.wav"}, {"a/1.mov"}},
        {"the run's own entry wins under its folded name", 1, [&](const auto& r) { both(*r[0]); },
         {"A/2.mov", "B/3.wav"}, {"A/2.mov", "B/3.wav"}, {"a/1.mov"}},
        {"a checksum list alone records no size or time, so nothing goes to the MHL", 1,
         [&](const auto& r) {
             r[0]->deliver();
             r[0]->list(md5, entriesOf(md5));
         },
         {"A/1.mov", "A/2.mov", "B/3.wav"}, {}},
        {"a file whose size no longer matches the MHL is not carried", 1,
         [&](const auto& r) {
             both(*r[0]);
             r[0]->dir.write(kBase + "/A/1.mov", "aaaa");
         },
         {"A/2.mov", "B/3.wav"}, {"A/2.mov", "B/3.wav"}},
        {"an unreadable earlier list carries nothing at all", 1,
         [&](const auto& r) {
             both(*r[0]);
             r[0]->dir.write(kBase + "/Day1.md5", "this is not\na checksum list\n");
         },
         {}, {}},
        {"an earlier list of another kind carries nothing", 1,
         [&](const auto& r) { both(*r[0]); }, {}, {}, {}, std::nullopt, ChecksumKind::xxh128},
        {"an earlier MHL of another algorithm carries nothing", 1,
         [&](const auto& r) {
             r[0]->deliver();
             r[0]->list(md5, entriesOf(md5));
             r[0]->mhl(HashAlgorithm::xxh64, entriesOf(ChecksumKind::xxh64));
         },
         {}, {}},
        {"list and MHL disagreeing on one path: that path goes into neither", 1,
         [&](const auto& r) {
             r[0]->deliver();
             auto listed = entriesOf(md5);
             listed[0].hash = digestOf(md5, "something else");
             r[0]->list(md5, listed);
             r[0]->mhl(HashAlgorithm::md5, entriesOf(md5));
         },
         {"A/2.mov", "B/3.wav"}, {"A/2.mov", "B/3.wav"}},
        {"limited to the paths given", 1, [&](const auto& r) { both(*r[0]); }, {"B/3.wav"}, {"B/3.wav"}, {},
         std::set<std::string>{"b/3.wav"}},
        {"a folder or a link where a listed file was is not carried", 1,
         [&](const auto& r) {
             both(*r[0]);
             fs::remove(r[0]->folder() / "A/1.mov");
             fs::create_directories(r[0]->folder() / "A/1.mov");
             fs::remove(r[0]->folder() / "A/2.mov");
             fs::create_symlink("../B/3.wav", r[0]->folder() / "A/2.mov");
         },
         {"B/3.wav"}, {"B/3.wav"}},
        {"no earlier lists: nothing to carry", 1, [&](const auto& r) { r[0]->deliver(); }, {}, {}},
        {"fan-out where only one drive holds the lists carries nothing", 2,
         [&](const auto& r) {
             both(*r[0]);
             r[1]->deliver();
         },
         {}, {}},
        {"fan-out carries only what both drives list alike and hold alike", 2,
         [&](const auto& r) {
             both(*r[0]);
             r[1]->deliver();
             auto other = entriesOf(md5);
             other[2].hash = digestOf(md5, "cc on the second drive");
             r[1]->list(md5, other);
             r[1]->mhl(HashAlgorithm::md5, entriesOf(md5));
             fs::remove(r[1]->folder() / "A/2.mov");
         },
         {"A/1.mov"}, {"A/1.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Root>> owned;
        std::vector<Root*> roots;
        std::vector<fs::path> paths;
        for (int i = 0; i < c.roots; ++i) {
            owned.push_back(std::make_unique<Root>());
            roots.push_back(owned.back().get());
            paths.push_back(owned.back()->dir.path());
        }
        c.prepare(roots);
        const CarriedEntries carried = marlox::CopyEngine::carriedManifestEntries(
            paths, kBase, kBase + "/" + c.listName, kBase + "/Day1.mhl", c.kind, HashAlgorithm::md5, c.own, c.limit);
        EXPECT_EQ(rels(carried.list), c.expectList);
        EXPECT_EQ(rels(carried.mhl), c.expectMHL);
    }
}

TEST(CarriedManifestEntries, CarriedEntriesKeepWhatTheListsRecorded) {
    Root root;
    root.deliver();
    root.list(ChecksumKind::md5, entriesOf(ChecksumKind::md5));
    root.mhl(HashAlgorithm::md5, entriesOf(ChecksumKind::md5, 1'600'000'000'000));
    const CarriedEntries carried = marlox::CopyEngine::carriedManifestEntries(
        {root.dir.path()}, kBase, kBase + "/Day1.md5", kBase + "/Day1.mhl", ChecksumKind::md5, HashAlgorithm::md5,
        {}, std::nullopt);
    ASSERT_EQ(carried.mhl.size(), 3u);
    EXPECT_EQ(carried.mhl[1], (ChecksumEntry{"A/2.mov", digestOf(ChecksumKind::md5, "bbbb"), 4, 1'600'000'000'000}));
    EXPECT_EQ(carried.list, carried.mhl);

    // Without the MHL the list entries carry no size or time.
    const CarriedEntries listOnly = marlox::CopyEngine::carriedManifestEntries(
        {root.dir.path()}, kBase, kBase + "/Day1.md5", std::nullopt, ChecksumKind::md5, std::nullopt, {},
        std::nullopt);
    ASSERT_EQ(listOnly.list.size(), 3u);
    EXPECT_EQ(listOnly.list[0], (ChecksumEntry{"A/1.mov", digestOf(ChecksumKind::md5, "aaa"), 0, 0}));
    EXPECT_TRUE(listOnly.mhl.empty());
}

// The legacy call (a C4 list here) carries only the paths the main call carried.
TEST(CarriedManifestEntries, LegacyCallLimitedToTheMainCallsPaths) {
    Root root;
    root.deliver();
    root.list(ChecksumKind::xxh128, entriesOf(ChecksumKind::xxh128));
    ASSERT_TRUE(Manifest::writeChecksumList(root.folder(), kBase, ChecksumKind::c4, entriesOf(ChecksumKind::c4)));
    const CarriedEntries main = marlox::CopyEngine::carriedManifestEntries(
        {root.dir.path()}, kBase, kBase + "/Day1.xxh3", std::nullopt, ChecksumKind::xxh128, std::nullopt,
        {"a/2.mov"}, std::nullopt);
    EXPECT_EQ(rels(main.list), (Paths{"A/1.mov", "B/3.wav"}));
    std::set<std::string> carriedKeys = {"a/1.mov", "b/3.wav"};
    const CarriedEntries legacy = marlox::CopyEngine::carriedManifestEntries(
        {root.dir.path()}, kBase, kBase + "/Day1.c4", std::nullopt, ChecksumKind::c4, std::nullopt, {},
        carriedKeys);
    EXPECT_EQ(rels(legacy.list), (Paths{"A/1.mov", "B/3.wav"}));
    EXPECT_EQ(legacy.list[0].hash, digestOf(ChecksumKind::c4, "aaa"));
}

TEST(EarlierDigests, ListedDigestVouchesWhateverItsCase) {
    Root root;
    root.deliver();
    auto entries = entriesOf(ChecksumKind::xxh128);
    const std::string lower = entries[0].hash;
    for (char& c : entries[0].hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    root.list(ChecksumKind::xxh128, entries);

    EarlierDigests earlier(Roots{root.dir.path()}, kBase, false, kBase, HashAlgorithm::xxh128);
    EXPECT_TRUE(earlier.vouch("Day1/A/1.mov", lower));
    EXPECT_TRUE(earlier.vouch("Day1/a/1.MOV", lower));  // names compare folded
    EXPECT_FALSE(earlier.vouch("Day1/A/1.mov", digestOf(ChecksumKind::xxh128, "something else")));
    EXPECT_FALSE(earlier.vouch("Day1/A/1.mov", entries[1].hash));  // another path's digest
    EXPECT_FALSE(earlier.vouch("Day1/Z/9.mov", lower));
}

TEST(EarlierDigests, PathsAreReducedToTheTransferFolderUnlessPlacedPerFile) {
    Root root;
    root.deliver();
    root.list(ChecksumKind::md5, entriesOf(ChecksumKind::md5));
    const std::string digest = digestOf(ChecksumKind::md5, "aaa");

    EarlierDigests folder(Roots{root.dir.path()}, kBase, false, kBase, HashAlgorithm::md5);
    EXPECT_TRUE(folder.vouch("Day1/A/1.mov", digest));
    EXPECT_FALSE(folder.vouch("Day1x/A/1.mov", digest));

    EarlierDigests perFile(Roots{root.dir.path()}, kBase, true, kBase, HashAlgorithm::md5);
    EXPECT_FALSE(perFile.vouch("Day1/A/1.mov", digest));
    EXPECT_TRUE(perFile.vouch("A/1.mov", digest));
}

TEST(EarlierDigests, NoReadableRootsNeverVouch) {
    EarlierDigests earlier(std::nullopt, kBase, false, kBase, HashAlgorithm::md5);
    EXPECT_FALSE(earlier.vouch("Day1/A/1.mov", digestOf(ChecksumKind::md5, "aaa")));
}

TEST(EarlierDigests, ReadFromTheDestinationsRootsOnceARun) {
    Root root;
    root.deliver();
    root.list(ChecksumKind::md5, entriesOf(ChecksumKind::md5));
    const marlox::LocalFS destination(root.dir.path());
    EarlierDigests earlier(destination, kBase, false, kBase, HashAlgorithm::md5);
    const std::string digest = digestOf(ChecksumKind::md5, "aaa");
    EXPECT_TRUE(earlier.vouch("Day1/A/1.mov", digest));
    // The run replacing the list later does not change what the earlier one said.
    fs::remove(root.folder() / "Day1.md5");
    EXPECT_TRUE(earlier.vouch("Day1/A/1.mov", digest));
}

TEST(EarlierDigests, EveryUsableListCountsAndBadGenerationsArePassedOver) {
    Root root;
    root.deliver();
    // The MHL vouches for 1.mov, the checksum list for 2.mov; the chain's first generation is
    // garbage, its second is of another algorithm, its third vouches for 3.wav.
    root.mhl(HashAlgorithm::md5, {entriesOf(ChecksumKind::md5)[0]});
    root.list(ChecksumKind::md5, {entriesOf(ChecksumKind::md5)[1]});
    root.history({std::nullopt,
                  std::pair{HashAlgorithm::xxh64, std::vector{entriesOf(ChecksumKind::xxh64)[0]}},
                  std::pair{HashAlgorithm::md5, std::vector{entriesOf(ChecksumKind::md5)[2]}}});

    EarlierDigests earlier(Roots{root.dir.path()}, kBase, false, kBase, HashAlgorithm::md5);
    EXPECT_TRUE(earlier.vouch("Day1/A/1.mov", digestOf(ChecksumKind::md5, "aaa")));
    EXPECT_TRUE(earlier.vouch("Day1/A/2.mov", digestOf(ChecksumKind::md5, "bbbb")));
    EXPECT_TRUE(earlier.vouch("Day1/B/3.wav", digestOf(ChecksumKind::md5, "cc")));
    EXPECT_FALSE(earlier.vouch("Day1/A/1.mov", digestOf(ChecksumKind::xxh64, "aaa")));
}

TEST(EarlierDigests, ClassicMHLCountsOnlyForAlgorithmsItCanCarry) {
    Root root;
    root.deliver();
    root.mhl(HashAlgorithm::md5, entriesOf(ChecksumKind::md5));
    // An xxh128 run never reads "Day1.mhl"; an md5 run does.
    EarlierDigests xxh(Roots{root.dir.path()}, kBase, false, kBase, HashAlgorithm::xxh128);
    EXPECT_FALSE(xxh.vouch("Day1/A/1.mov", digestOf(ChecksumKind::md5, "aaa")));
    EarlierDigests md5(Roots{root.dir.path()}, kBase, false, kBase, HashAlgorithm::md5);
    EXPECT_TRUE(md5.vouch("Day1/A/1.mov", digestOf(ChecksumKind::md5, "aaa")));
}

TEST(EarlierDigests, FanOutKeepsOnlyDigestsEveryDriveRecords) {
    Root first, second;
    first.deliver();
    second.deliver();
    first.list(ChecksumKind::md5, entriesOf(ChecksumKind::md5));
    auto other = entriesOf(ChecksumKind::md5);
    other[1].hash = digestOf(ChecksumKind::md5, "changed");
    other.pop_back();
    second.list(ChecksumKind::md5, other);

    const auto table = marlox::CopyEngine::loadEarlierDigests({first.dir.path(), second.dir.path()}, kBase, kBase,
                                                              HashAlgorithm::md5);
    EXPECT_EQ(table.size(), 1u);
    EarlierDigests earlier(Roots{first.dir.path(), second.dir.path()}, kBase, false, kBase, HashAlgorithm::md5);
    EXPECT_TRUE(earlier.vouch("Day1/A/1.mov", digestOf(ChecksumKind::md5, "aaa")));
    EXPECT_FALSE(earlier.vouch("Day1/A/2.mov", digestOf(ChecksumKind::md5, "bbbb")));
    EXPECT_FALSE(earlier.vouch("Day1/B/3.wav", digestOf(ChecksumKind::md5, "cc")));

    EXPECT_TRUE(marlox::CopyEngine::loadEarlierDigests({}, kBase, kBase, HashAlgorithm::md5).empty());
}
