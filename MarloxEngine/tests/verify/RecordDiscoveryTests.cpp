#include "verify/RecordDiscovery.h"

#include <gtest/gtest.h>

#include "AscmhlHistory.h"
#include "DigestOf.h"
#include "TempDir.h"

using marlox::ChecksumKind;
using marlox::test::digestOf;
using marlox::test::handGeneration;
using marlox::test::TempDir;
using marlox::test::writeHistory;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;

namespace {

// The reason of the failure a call throws, or "" when it throws none.
template <class F>
std::string refusal(F&& call, std::string* path = nullptr) {
    try {
        call();
    } catch (const Failure& failure) {
        if (const auto* u = failure.as<Failure::ManifestUnreadable>()) {
            if (path) *path = u->path;
            return u->reason;
        }
        return failure.what();
    }
    return "";
}

const std::string kA = std::string(16, 'a');
const std::string kB = std::string(16, 'b');

}  // namespace

TEST(RecordDiscovery, ChainOfSeveralGenerationsMergesOldestRecordingAndFailedEntries) {
    TempDir dir;
    writeHistory(dir, "A001",
                 {{"0001_A001_2024-03-05_141502Z.mhl",
                   handGeneration({{"clip.mov", "xxh64", kA, "original", 10},
                                   {"later.mov", "xxh64", kB, "failed", 4},
                                   {"broken.mov", "xxh64", kB, "failed", 4}})},
                  {"0002_A001_2024-03-05_151502Z.mhl",
                   handGeneration({{"clip.mov", "xxh64", "AAAAAAAAAAAAAAAA", "verified", 10}})},
                  {"0003_A001_2024-03-06_101010Z.mhl",
                   handGeneration({{"clip.mov", "md5", std::string(32, 'f'), "verified", 10},
                                   {"later.mov", "md5", std::string(32, 'c'), "original", 4}})}});
    const DiscoveredManifest m = discoverManifest(dir / "A001");
    EXPECT_EQ(m.kind, ManifestKind::ascmhl);
    EXPECT_EQ(m.kindOfChecksum, ChecksumKind::md5);  // the newest generation's algorithm
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(m.entries[0].rel, "clip.mov");
    EXPECT_EQ(m.entries[0].hash, kA);  // oldest recording; the upper-case copy is no contradiction
    EXPECT_EQ(m.entryKinds.at("clip.mov"), ChecksumKind::xxh64);
    EXPECT_EQ(m.kinds(), (std::vector<ChecksumKind>{ChecksumKind::md5, ChecksumKind::xxh64}));
    ASSERT_EQ(m.recordedFailures.size(), 1u);
    EXPECT_NE(m.recordedFailures.at("broken.mov").find("generation 1"), std::string::npos);
    EXPECT_EQ(m.recordPaths.size(), 3u);
    EXPECT_EQ(fs::path(m.recordPaths[0]).filename(), "0003_A001_2024-03-06_101010Z.mhl");
    EXPECT_EQ(m.expectedFileCount(), 3);
    EXPECT_TRUE(m.unlistedGenerations.empty());
}

TEST(RecordDiscovery, ChainThatCannotBeUsedIsNeverPassedOver) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
        const char* reasonPart;
        const char* pathEnd;
    };
    const std::string gen = handGeneration({{"clip.mov", "xxh64", kA}});
    const std::vector<Case> cases = {
        {"empty ascmhl beside a good list",
         [&](const TempDir& d) {
             fs::create_directories(d / "F/ascmhl");
             d.write("F/clip.mov", "x");
             d.write("F/F.md5", digestOf(ChecksumKind::md5, "x") + " *clip.mov\n");
         },
         "holds no generation file", "F/ascmhl"},
        {"a file named ascmhl", [&](const TempDir& d) { d.write("F/ascmhl", "not a folder"); },
         "holds no generation file", "F/ascmhl"},
        {"two newest generations",
         [&](const TempDir& d) {
             d.write("F/ascmhl/a.mhl", gen);
             d.write("F/ascmhl/b.mhl", gen);
             d.write("F/ascmhl/ascmhl_chain.xml",
                     marlox::ASCMHL::chainBody({{1, "a.mhl", marlox::ASCMHL::c4id(gen)},
                                                {2, "a.mhl", marlox::ASCMHL::c4id(gen)},
                                                {2, "b.mhl", marlox::ASCMHL::c4id(gen)}}));
         },
         "is ambiguous", "ascmhl_chain.xml"},
        {"a reference outside ascmhl",
         [&](const TempDir& d) {
             d.write("F/ascmhl/ascmhl_chain.xml",
                     marlox::ASCMHL::chainBody({{1, "../x.mhl", marlox::ASCMHL::c4id(gen)}}));
         },
         "outside ascmhl/", "ascmhl_chain.xml"},
        {"a generation changed since the chain was written",
         [&](const TempDir& d) {
             writeHistory(d, "F", {{"g1.mhl", gen}});
             d.write("F/ascmhl/g1.mhl", handGeneration({{"clip.mov", "xxh64", kB}}));
         },
         "has changed since the chain was written", "g1.mhl"},
        {"two generations giving one file two digests of one kind",
         [&](const TempDir& d) { writeHistory(d, "F", {{"g1.mhl", gen}, {"g2.mhl", handGeneration({{"clip.mov", "xxh64", kB}})}}); },
         "in generation 1 (\u2068g1.mhl\u2069) and", "g2.mhl"},
        {"the newest missing generation is named first",
         [&](const TempDir& d) {
             writeHistory(d, "F", {{"g1.mhl", gen}, {"g2.mhl", gen}, {"g3.mhl", gen}});
             fs::remove(d / "F/ascmhl/g1.mhl");
             fs::remove(d / "F/ascmhl/g3.mhl");
         },
         "generation 3", "g3.mhl"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.make(dir);
        std::string path;
        const std::string reason = refusal([&] { discoverManifest(dir / "F"); }, &path);
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.name << ": " << reason;
        EXPECT_TRUE(path.ends_with(c.pathEnd)) << c.name << ": " << path;
    }
}

TEST(RecordDiscovery, ContradictionsAreRefusedOnlyWithinOneKind) {
    TempDir dir;
    dir.write("F/a.md5", std::string(32, '1') + " *clip.mov\n");
    dir.write("F/b.md5", std::string(32, '2') + " *clip.mov\n");
    std::string path;
    const std::string reason = refusal([&] { discoverManifest(dir / "F"); }, &path);
    EXPECT_NE(reason.find("contradicts itself"), std::string::npos) << reason;
    EXPECT_TRUE(path.ends_with("b.md5"));

    fs::remove(dir / "F/b.md5");
    dir.write("F/b.xxh", kB + " *clip.mov\n");
    const DiscoveredManifest m = discoverManifest(dir / "F");
    EXPECT_EQ(m.kindOfChecksum, ChecksumKind::xxh64);
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].hash, kB);
    EXPECT_TRUE(m.recordPaths[0].ends_with("b.xxh"));
    EXPECT_EQ(m.recordPaths.size(), 2u);
}

TEST(RecordDiscovery, ARecordListedAsFootageIsSetAsideOnlyWhenCoveredWhole) {
    TempDir dir;
    const std::string d = std::string(32, 'd');
    dir.write("F/list.md5", d + " *clip.mov\n" + d + " *sub.md5\n");
    dir.write("F/sub.md5", d + " *clip.mov\n");
    DiscoveredManifest m = discoverManifest(dir / "F");
    EXPECT_EQ(m.setAsideRecords, std::vector<std::string>{"sub.md5"});
    ASSERT_TRUE(m.setAsideText());
    EXPECT_EQ(m.setAsideText()->english(), "Checked as files, not used as records: sub.md5. The record this check "
                                           "uses lists each of them, and every file each of them lists.");

    dir.write("F/sub.md5", d + " *clip.mov\n" + d + " *other.mov\n");
    m = discoverManifest(dir / "F");
    EXPECT_TRUE(m.setAsideRecords.empty());
    EXPECT_EQ(m.recordPaths.size(), 2u);

    // Two lists that list each other: neither is covered by a used record alone.
    dir.write("F/list.md5", d + " *sub.md5\n");
    dir.write("F/sub.md5", d + " *list.md5\n");
    EXPECT_TRUE(discoverManifest(dir / "F").setAsideRecords.empty());
}

TEST(RecordDiscovery, UnlistedGenerationsAreNamed) {
    TempDir dir;
    const std::string gen = handGeneration({{"clip.mov", "xxh64", kA}});
    writeHistory(dir, "F", {{"g1.mhl", gen}});
    dir.write("F/ascmhl/.stray.mhl", gen);
    const DiscoveredManifest m = discoverManifest(dir / "F");
    EXPECT_EQ(m.unlistedGenerations, std::vector<std::string>{".stray.mhl"});
}

TEST(RecordDiscovery, DroppedRecordsFindTheirFolderOrSayWhyNot) {
    TempDir dir;
    const std::string gen = handGeneration({{"clip.mov", "xxh64", kA}});
    writeHistory(dir, "F", {{"g1.mhl", gen}});
    const RecordFolder fromChain = discoverManifestForRecord(dir / "F/ascmhl/ascmhl_chain.xml");
    EXPECT_EQ(fs::path(fromChain.folder), dir / "F");
    EXPECT_EQ(fromChain.manifest.entries.size(), 1u);

    dir.write("elsewhere/ascmhl_chain.xml", "<x/>");
    EXPECT_NE(refusal([&] { discoverManifestForRecord(dir / "elsewhere/ascmhl_chain.xml"); })
                  .find("only read from inside the ascmhl/ folder"),
              std::string::npos);
    dir.write("elsewhere/loose.mhl", gen);
    EXPECT_NE(refusal([&] { discoverManifestForRecord(dir / "elsewhere/loose.mhl"); }).find("outside its ascmhl/ folder"),
              std::string::npos);
    dir.write("elsewhere/x.XXH", "no digest here\n");
    EXPECT_NE(refusal([&] { discoverManifestForRecord(dir / "elsewhere/x.XXH"); }).find("the xxHash64 checksum list"),
              std::string::npos);
    EXPECT_THROW(discoverManifestForRecord(dir / "nothing.md5"), Failure);
    EXPECT_EQ(recordKind("/v/ASCMHL_CHAIN.XML"), ManifestKind::ascmhl);
    EXPECT_EQ(recordKind("/v/A001/ascmhl/g.mhl"), ManifestKind::ascmhl);
    EXPECT_EQ(recordKind("/v/A001/card.MHL"), ManifestKind::classicMHL);
    EXPECT_EQ(recordKind("/v/A001/card.xxh3"), ManifestKind::checksumList);
    EXPECT_EQ(recordKind("/v/A001/clip.mov"), std::nullopt);
}

TEST(RecordDiscovery, EveryChecksumListExtensionIsARecord) {
    for (const ChecksumKind kind : ChecksumKind::allCases()) {
        const std::string name = "A001." + std::string(kind.checksumExtension());
        SCOPED_TRACE(name);
        EXPECT_EQ(recordKind("/v/A001/" + name), ManifestKind::checksumList);
        EXPECT_TRUE(isRecordFileName(name));
        TempDir dir;
        dir.write("A001/clip.mov", "frames");
        dir.write("A001/" + name, digestOf(kind, "frames") + " *clip.mov\n");
        const DiscoveredManifest m = discoverManifest(dir / "A001");
        EXPECT_EQ(m.kind, ManifestKind::checksumList);
        EXPECT_EQ(m.kindOfChecksum, kind);
        ASSERT_EQ(m.entries.size(), 1u);  // the list itself is a record, not footage
        EXPECT_EQ(m.entries[0].rel, "clip.mov");
        EXPECT_EQ(fs::path(discoverManifestForRecord(dir / "A001" / name).folder), dir / "A001");
    }
}

TEST(RecordDiscovery, FolderWithoutRecordsOrNotAFolder) {
    TempDir dir;
    dir.write("F/clip.mov", "x");
    dir.write("F/.hidden.md5", std::string(32, 'e') + " *clip.mov\n");
    EXPECT_THROW(
        {
            try {
                discoverManifest(dir / "F");
            } catch (const Failure& f) {
                EXPECT_TRUE(f.as<Failure::NoManifest>());
                throw;
            }
        },
        Failure);
    EXPECT_THROW(discoverManifest(dir / "F/clip.mov"), Failure);
}
