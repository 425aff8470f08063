#include "copy/RunManifests.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "RunTool.h"
#include "TempDir.h"
#include "copy/CopyLedger.h"
#include "destinations/LocalFS.h"
#include "hashing/Hashing.h"
#include "hashlists/Manifest.h"

using marlox::ChecksumEntry;
using marlox::ChecksumKind;
using marlox::CopyLedger;
using marlox::CopyMode;
using marlox::EngineText;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::CopyEngine::ManifestOutcome;
using marlox::CopyEngine::ManifestPhaseInputs;
using marlox::CopyEngine::RunManifests;
using marlox::test::readFile;
using marlox::test::TempDir;
namespace fs = std::filesystem;
namespace CopyEngine = marlox::CopyEngine;

namespace {

using marlox::test::digestOf;

const std::string kBase = "Day1";

bool anyContains(const std::vector<std::string>& texts, std::string_view part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
}

std::vector<std::string> relsOf(const std::vector<ChecksumEntry>& entries) {
    std::vector<std::string> rels;
    for (const auto& e : entries) rels.push_back(e.rel);
    return rels;
}

// One destination root with a transfer folder "Day1" that a run delivers into.
class RunManifestsTest : public ::testing::Test {
protected:
    TempDir root;
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    CopyLedger ledger;

    fs::path folder() const { return root / kBase; }

    // Delivers a file below the transfer folder and returns the run's entry for it.
    ChecksumEntry deliver(const std::string& rel, const std::string& content, ChecksumKind kind) {
        root.write(kBase + "/" + rel, content);
        return {rel, digestOf(kind, content), static_cast<std::int64_t>(content.size()), 1'700'000'000'000};
    }

    ManifestPhaseInputs inputs(CopyMode mode, HashAlgorithm algo) const {
        ManifestPhaseInputs in;
        in.mode = mode;
        in.algo = algo;
        in.manifestBase = kBase;
        in.base = kBase;
        in.startDate = marlox::momentFromEpoch(1'700'000'000);
        return in;
    }

    ManifestOutcome run(ManifestPhaseInputs in) { return RunManifests(destination, ledger, std::move(in)).run(); }
    std::vector<std::string> warnings() const { return marlox::english(ledger.snapshot().warnings); }
};

// Lists another tool must accept as they stand: each run's list checked with the tool that
// reads its kind, in the transfer folder.
TEST_F(RunManifestsTest, DeliveredListsVerifyWithTheCommandLineTools) {
    struct Case {
        HashAlgorithm algo;
        ChecksumKind legacy;
    };
    for (const Case c : {Case{HashAlgorithm::xxh128, ChecksumKind::md5}, Case{HashAlgorithm::xxh64, ChecksumKind::md5}}) {
        SCOPED_TRACE(std::string(c.algo.rawValue()));
        const auto xxhsum = marlox::test::findTool("xxhsum");
        const auto md5sum = marlox::test::findTool("md5sum");
        if (!xxhsum || !md5sum) GTEST_SKIP() << "xxhsum and md5sum are needed to check the delivered lists";
        fs::remove_all(folder());

        auto in = inputs(CopyMode::source, c.algo);
        in.legacyKind = c.legacy;
        in.legacyEnabled = true;
        for (const auto& [rel, content] : std::vector<std::pair<std::string, std::string>>{
                 {"A001/clip 1.mov", "first clip"}, {"A001/clip2.mov", std::string(100'000, 'x')}, {"sound.wav", ""}}) {
            in.checksumEntries.push_back(deliver(rel, content, ChecksumKind(c.algo)));
            in.legacyEntries.push_back(deliver(rel, content, c.legacy));
        }
        const ManifestOutcome outcome = run(in);
        ASSERT_EQ(ledger.errorCount(), 0);
        ASSERT_TRUE(outcome.checksumFile);
        ASSERT_TRUE(outcome.legacyChecksumFile);
        EXPECT_EQ(*outcome.checksumFile, marlox::Manifest::checksumListName(kBase, c.algo));
        EXPECT_EQ(*outcome.legacyChecksumFile, "Day1.md5");

        const auto xxh = marlox::test::runTool({xxhsum->string(), "-c", *outcome.checksumFile}, folder());
        EXPECT_EQ(xxh.exitCode, 0) << xxh.output << xxh.errors;
        const auto md5 = marlox::test::runTool({md5sum->string(), "-c", *outcome.legacyChecksumFile}, folder());
        EXPECT_EQ(md5.exitCode, 0) << md5.output << md5.errors;
    }
}

TEST_F(RunManifestsTest, ProRunWritesWellFormedClassicMHL) {
    const auto xmllint = marlox::test::findTool("xmllint");
    if (!xmllint) GTEST_SKIP() << "xmllint is needed to check the classic MHL";
    auto in = inputs(CopyMode::pro, HashAlgorithm::xxh64);
    in.writeHashFile = false;
    in.writeClassicMHL = true;
    in.checksumEntries = {deliver("a & b.mov", "ab", ChecksumKind::xxh64), deliver("c<d>.mov", "cd", ChecksumKind::xxh64)};
    const ManifestOutcome outcome = run(in);
    EXPECT_EQ(outcome.mhlFile, "Day1.mhl");
    EXPECT_FALSE(outcome.checksumFile);
    EXPECT_FALSE(fs::exists(folder() / "Day1.xxh"));
    const auto lint = marlox::test::runTool({xmllint->string(), "--noout", "Day1.mhl"}, folder());
    EXPECT_EQ(lint.exitCode, 0) << lint.errors;
    const auto read = marlox::Manifest::readMHL(folder() / "Day1.mhl");
    ASSERT_TRUE(read.isParsed()) << read.reason().value_or("");
    EXPECT_EQ(read.value()->entries.size(), 2u);
}

// Which manifests each combination of mode and switches asks for, and what it writes.
TEST_F(RunManifestsTest, ModesAndSwitchesDecideWhatIsWritten) {
    struct Case {
        const char* name;
        CopyMode mode;
        HashAlgorithm algo;
        bool writeHashFile, writeClassicMHL, writeASCMHL;
        bool list, mhl, requested;
    };
    const Case cases[] = {
        {"verified writes nothing", CopyMode::verified, HashAlgorithm::xxh128, true, true, true, false, false, true},
        {"source ignores writeHashFile", CopyMode::source, HashAlgorithm::xxh128, false, false, false, true, false, true},
        {"pro with list and MHL", CopyMode::pro, HashAlgorithm::md5, true, true, false, true, true, true},
        {"pro xxh128 has no classic MHL", CopyMode::pro, HashAlgorithm::xxh128, false, true, false, false, false, false},
        {"pro xxh128 asking for ASC MHL", CopyMode::pro, HashAlgorithm::xxh128, false, true, true, false, false, true},
        {"pro sha1 MHL only", CopyMode::pro, HashAlgorithm::sha1, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        CopyLedger caseLedger;
        auto in = inputs(c.mode, c.algo);
        in.writeHashFile = c.writeHashFile;
        in.writeClassicMHL = c.writeClassicMHL;
        in.writeASCMHL = c.writeASCMHL;
        in.checksumEntries = {deliver("clip.mov", "clip", ChecksumKind(c.algo))};
        const ManifestOutcome outcome = RunManifests(destination, caseLedger, in).run();
        EXPECT_EQ(outcome.checksumFile.has_value(), c.list);
        EXPECT_EQ(fs::exists(folder() / marlox::Manifest::checksumListName(kBase, c.algo)), c.list);
        EXPECT_EQ(outcome.mhlFile.has_value(), c.mhl);
        EXPECT_EQ(fs::exists(folder() / "Day1.mhl"), c.mhl);
        EXPECT_EQ(outcome.manifestRequested, c.requested);
        EXPECT_EQ(caseLedger.errorCount(), 0);
        EXPECT_TRUE(caseLedger.snapshot().warnings.empty());
    }
}

TEST_F(RunManifestsTest, RunWithErrorsLeavesTheFolderAlone) {
    const std::string earlier = "0123456789abcdef0123456789abcdef *old.mov\n";
    root.write(kBase + "/Day1.xxh3", earlier);
    ledger.fail("a.mov", EngineText::verbatim("gone"), "copy");
    ledger.fail("b.mov", EngineText::verbatim("gone"), "verify");
    auto in = inputs(CopyMode::source, HashAlgorithm::xxh128);
    in.checksumEntries = {deliver("c.mov", "c", ChecksumKind::xxh128)};
    const ManifestOutcome outcome = run(in);
    EXPECT_FALSE(outcome.checksumFile);
    EXPECT_EQ(readFile(folder() / "Day1.xxh3"), earlier);
    EXPECT_EQ(ledger.errorCount(), 2);
    EXPECT_TRUE(anyContains(warnings(), "No manifest was written by this run, because it finished with 2 error(s)"));
}

TEST_F(RunManifestsTest, CanceledRunOrVerifiedModeSaysNothing) {
    auto canceled = inputs(CopyMode::source, HashAlgorithm::xxh128);
    canceled.canceled = true;
    canceled.checksumEntries = {deliver("c.mov", "c", ChecksumKind::xxh128)};
    ledger.fail("a.mov", EngineText::verbatim("gone"), "copy");
    EXPECT_FALSE(run(canceled).checksumFile);
    auto verified = inputs(CopyMode::verified, HashAlgorithm::xxh128);
    EXPECT_TRUE(run(verified).manifestRequested);
    EXPECT_TRUE(warnings().empty());
    EXPECT_FALSE(fs::exists(folder() / "Day1.xxh3"));
}

TEST(RunManifestsRules, LegacyListIsNeverTheRunsOwnAlgorithm) {
    using CopyEngine::legacyListEnabled;
    EXPECT_FALSE(legacyListEnabled(CopyMode::source, false, true, ChecksumKind::xxh64, HashAlgorithm::xxh64));
    EXPECT_TRUE(legacyListEnabled(CopyMode::source, false, true, ChecksumKind::md5, HashAlgorithm::xxh64));
    EXPECT_TRUE(legacyListEnabled(CopyMode::pro, false, true, ChecksumKind::c4, HashAlgorithm::xxh128));
    EXPECT_FALSE(legacyListEnabled(CopyMode::pro, true, true, ChecksumKind::c4, HashAlgorithm::xxh128));
    EXPECT_FALSE(legacyListEnabled(CopyMode::verified, false, true, ChecksumKind::md5, HashAlgorithm::xxh128));
    EXPECT_FALSE(legacyListEnabled(CopyMode::source, false, false, ChecksumKind::md5, HashAlgorithm::xxh128));
    EXPECT_EQ(CopyEngine::legacyKindFor(std::nullopt, HashAlgorithm::sha1), ChecksumKind::sha1);
    EXPECT_EQ(CopyEngine::legacyKindFor(ChecksumKind::c4, HashAlgorithm::sha1), ChecksumKind::c4);
    EXPECT_EQ(CopyEngine::legacyKindFor(std::nullopt, std::nullopt), ChecksumKind::md5);
    EXPECT_EQ(CopyEngine::manifestBaseName(std::nullopt, "Cards/Day 1"), "Day 1");
    marlox::OrganizeSpec organize;
    organize.manifestName = "";
    EXPECT_EQ(CopyEngine::manifestBaseName(organize, "Cards/Day 1"), "");
}

TEST_F(RunManifestsTest, C4LegacyListBesideTheMainList) {
    auto in = inputs(CopyMode::source, HashAlgorithm::xxh128);
    in.legacyKind = ChecksumKind::c4;
    in.legacyEnabled = true;
    in.checksumEntries = {deliver("a.mov", "a", ChecksumKind::xxh128)};
    in.legacyEntries = {deliver("a.mov", "a", ChecksumKind::c4)};
    marlox::CopyResult result{.success = true, .canceled = false, .sourceName = "A001", .sourcePath = "/src/A001",
                              .destPath = folder().string(), .totalFiles = 1, .copiedFiles = 1, .totalBytes = 1,
                              .copiedBytes = 1, .errors = 0, .errorList = {}, .failedFiles = {}, .skipped = {},
                              .renamed = {}, .transferred = {}, .warningTexts = {}, .reused = 0, .reusedRels = {},
                              .unstable = {}, .mode = CopyMode::source, .checksumEntries = {}, .copyMs = 0,
                              .verifyMs = 0, .durationMs = 0};
    run(in).applyTo(result, in.legacyKind);
    EXPECT_EQ(result.legacyChecksumFile, "Day1.c4");
    EXPECT_EQ(result.legacyKind, ChecksumKind::c4);
    EXPECT_FALSE(result.legacyAlgorithm);
    const auto read = marlox::Manifest::readAnyChecksumList(folder() / "Day1.c4");
    ASSERT_TRUE(read.isParsed());
    EXPECT_EQ(read.value()->kind, ChecksumKind::c4);
}

// A delivered file whose name differs from a manifest's only by case or normalization keeps
// its bytes; that manifest fails and the others are still written.
TEST_F(RunManifestsTest, ManifestNeverReplacesADeliveredFile) {
    struct Case {
        const char* name;
        std::string manifestBase;
        std::string delivered;  // below the transfer folder
    };
    const Case cases[] = {
        {"case", "Day1", "DAY1.XXH"},
        {"normalization", "Caf\u00e9", "Cafe\u0301.xxh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        CopyLedger caseLedger;
        auto in = inputs(CopyMode::pro, HashAlgorithm::xxh64);
        in.manifestBase = c.manifestBase;
        in.writeClassicMHL = true;
        in.checksumEntries = {deliver(c.delivered, "footage", ChecksumKind::xxh64)};
        // Found among other delivered names, on either side of it in any order.
        in.transferred = {kBase + "/A/clip.mov", kBase + "/" + c.delivered, kBase + "/z.mov", kBase + "/B/Day1.mov"};
        const ManifestOutcome outcome = RunManifests(destination, caseLedger, in).run();
        EXPECT_FALSE(outcome.checksumFile);
        EXPECT_EQ(outcome.mhlFile, c.manifestBase + ".mhl");
        EXPECT_EQ(readFile(folder() / c.delivered), "footage");
        const auto snapshot = caseLedger.snapshot();
        ASSERT_EQ(snapshot.errorList.size(), 1u);
        EXPECT_EQ(snapshot.errorList[0].phase, "manifest");
        EXPECT_EQ(snapshot.errorList[0].file, kBase + "/" + c.manifestBase + ".xxh");
        EXPECT_TRUE(anyContains(marlox::english(snapshot.warnings),
                                "a file this run delivered is already at that name, and writing the manifest there "
                                "would replace it"));
    }
}

TEST_F(RunManifestsTest, SecondRunCarriesWhatIsStillThere) {
    auto first = inputs(CopyMode::source, HashAlgorithm::xxh128);
    first.checksumEntries = {deliver("b.mov", "bb", ChecksumKind::xxh128), deliver("a.mov", "a", ChecksumKind::xxh128),
                             deliver("c.mov", "ccc", ChecksumKind::xxh128)};
    ASSERT_TRUE(run(first).checksumFile);

    fs::remove(folder() / "c.mov");
    auto second = inputs(CopyMode::source, HashAlgorithm::xxh128);
    second.checksumEntries = {deliver("d.mov", "dddd", ChecksumKind::xxh128),
                              deliver("A.mov", "new a", ChecksumKind::xxh128)};
    ASSERT_TRUE(run(second).checksumFile);

    const auto read = marlox::Manifest::readAnyChecksumList(folder() / "Day1.xxh3");
    ASSERT_TRUE(read.isParsed());
    const auto entries = read.value()->entries;
    EXPECT_EQ(relsOf(entries), (std::vector<std::string>{"A.mov", "b.mov", "d.mov"}));
    EXPECT_EQ(entries[0].hash, digestOf(ChecksumKind::xxh128, "new a"));
    EXPECT_TRUE(warnings().empty());
}

TEST_F(RunManifestsTest, EscapedNameIsListedOnceAndNamedPerManifest) {
    // A line feed forces the list's escaped form; a control character the MHL's.
    const std::string odd = "line\nbreak\x01.mov";
    auto in = inputs(CopyMode::pro, HashAlgorithm::md5);
    in.writeClassicMHL = true;
    in.checksumEntries = {{odd, digestOf(ChecksumKind::md5, "x"), 1, 1'700'000'000'000},
                          deliver("plain.mov", "p", ChecksumKind::md5)};
    const ManifestOutcome outcome = run(in);
    EXPECT_TRUE(outcome.checksumFile);
    EXPECT_TRUE(outcome.mhlFile);
    EXPECT_EQ(outcome.escapedManifestPaths, std::vector<std::string>{odd});
    const auto texts = warnings();
    EXPECT_TRUE(anyContains(texts, "The MD5 checksum list could not carry 1 file name(s) verbatim."));
    EXPECT_TRUE(anyContains(texts, "The classic MHL manifest could not carry 1 file name(s) verbatim."));
    EXPECT_EQ(ledger.errorCount(), 0);
}

TEST_F(RunManifestsTest, RejectedWriteIsAnErrorAndTheNextManifestStillComes) {
    fs::create_directories(folder() / "Day1.xxh");  // a folder where the list belongs
    auto in = inputs(CopyMode::pro, HashAlgorithm::xxh64);
    in.writeClassicMHL = true;
    in.checksumEntries = {deliver("a.mov", "a", ChecksumKind::xxh64)};
    const ManifestOutcome outcome = run(in);
    EXPECT_FALSE(outcome.checksumFile);
    EXPECT_EQ(outcome.mhlFile, "Day1.mhl");
    const auto snapshot = ledger.snapshot();
    ASSERT_EQ(snapshot.errorList.size(), 1u);
    EXPECT_EQ(snapshot.errorList[0].text.english(), "The xxHash64 checksum list could not be written: Is a directory");
    EXPECT_TRUE(anyContains(marlox::english(snapshot.warnings),
                            "The xxHash64 checksum list could NOT be written, so this copy has no proof it was "
                            "verified: Day1/Day1.xxh ("));
}

// An earlier list that cannot be read is the earlier run's only proof: it is kept aside, not
// replaced, and the run says so.
TEST_F(RunManifestsTest, UnreadableEarlierListIsKeptAside) {
    struct Case {
        const char* name;
        std::string file;
        std::string earlier;
    };
    const Case cases[] = {
        {"checksum list", "Day1.xxh", std::string("\xff\xfe not a list\n", 15)},
        {"classic MHL of another algorithm", "Day1.mhl", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        CopyLedger caseLedger;
        std::string earlier = c.earlier;
        if (earlier.empty()) {
            earlier = *marlox::Manifest::mhlBody(HashAlgorithm::md5, {{"old.mov", digestOf(ChecksumKind::md5, "o"), 1, 0}},
                                                 marlox::momentFromEpoch(1'600'000'000),
                                                 marlox::momentFromEpoch(1'600'000'100));
        }
        root.write(kBase + "/" + c.file, earlier);
        auto in = inputs(CopyMode::pro, HashAlgorithm::xxh64);
        in.writeClassicMHL = true;
        in.checksumEntries = {deliver("a.mov", "a", ChecksumKind::xxh64)};
        const ManifestOutcome outcome = RunManifests(destination, caseLedger, in).run();
        EXPECT_TRUE(outcome.checksumFile);
        EXPECT_TRUE(outcome.mhlFile);
        EXPECT_EQ(caseLedger.errorCount(), 0);

        std::vector<fs::path> asides;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().filename().string().starts_with(c.file + ".unreadable-")) asides.push_back(entry.path());
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_EQ(readFile(asides[0]), earlier);
        EXPECT_NE(readFile(folder() / c.file), earlier);
        EXPECT_TRUE(anyContains(marlox::english(caseLedger.snapshot().warnings),
                                "already in the folder could not be read, so it was kept aside as"));
    }
}

// The readable sibling of an unreadable list still carries the earlier run's entries.
TEST_F(RunManifestsTest, ReadableListKeepsItsEntriesBesideAnUnreadableMHL) {
    auto first = inputs(CopyMode::pro, HashAlgorithm::xxh64);
    first.checksumEntries = {deliver("old.mov", "old", ChecksumKind::xxh64)};
    ASSERT_TRUE(run(first).checksumFile);
    root.write(kBase + "/Day1.mhl", "<?xml version=\"1.0\"?><hashlist");

    auto second = inputs(CopyMode::pro, HashAlgorithm::xxh64);
    second.writeClassicMHL = true;
    second.checksumEntries = {deliver("new.mov", "new", ChecksumKind::xxh64)};
    const ManifestOutcome outcome = run(second);
    EXPECT_TRUE(outcome.mhlFile);
    EXPECT_EQ(ledger.errorCount(), 0);
    EXPECT_TRUE(anyContains(warnings(), "The classic MHL manifest already in the folder could not be read"));
    const auto list = marlox::Manifest::readAnyChecksumList(folder() / "Day1.xxh");
    ASSERT_TRUE(list.isParsed());
    EXPECT_EQ(relsOf(list.value()->entries), (std::vector<std::string>{"new.mov", "old.mov"}));
}

// A delivered file under a manifest's name is footage: it is never moved aside, whatever it holds.
TEST_F(RunManifestsTest, DeliveredFileUnderAManifestNameIsNotKeptAside) {
    auto in = inputs(CopyMode::source, HashAlgorithm::xxh128);
    in.checksumEntries = {deliver("Day1.xxh3", "not a list at all", ChecksumKind::xxh128)};
    in.transferred = {kBase + "/Day1.xxh3"};
    run(in);
    EXPECT_EQ(readFile(folder() / "Day1.xxh3"), "not a list at all");
    EXPECT_EQ(ledger.errorCount(), 1);
    EXPECT_FALSE(anyContains(warnings(), "kept aside"));
}

}  // namespace
