#include "copy/RunASCMHL.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "RunTool.h"
#include "TempDir.h"
#include "copy/CopyLedger.h"
#include "copy/RunManifests.h"
#include "destinations/FanOutFS.h"
#include "destinations/LocalFS.h"
#include "hashing/Hashing.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLIgnore.h"

using marlox::ChecksumEntry;
using marlox::ChecksumKind;
using marlox::CopyLedger;
using marlox::CopyMode;
using marlox::DestinationFS;
using marlox::EngineText;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::ASCMHL::ChainRef;
using marlox::CopyEngine::ManifestOutcome;
using marlox::CopyEngine::ManifestPhaseInputs;
using marlox::CopyEngine::ManifestPresentEntry;
using marlox::CopyEngine::RunManifests;
using marlox::test::readFile;
using marlox::test::TempDir;
namespace fs = std::filesystem;
namespace ASCMHL = marlox::ASCMHL;

namespace {

const std::string kBase = "Day1";
const std::string kChainRel = "Day1/ascmhl/ascmhl_chain.xml";

std::string digestOf(std::string_view bytes) {
    const auto hasher = marlox::Hashing::makeHasher(HashAlgorithm::xxh128);
    hasher->update(bytes);
    return hasher->finalizeHex();
}

bool anyContains(const std::vector<std::string>& texts, std::string_view part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
}

// Files below a folder, sorted by name.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Path → action attribute of every file record of a generation document.
std::map<std::string, std::string> actionsOf(const std::string& document) {
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_string(document.c_str()));
    std::map<std::string, std::string> actions;
    for (const auto& node : xml.select_nodes("//hash")) {
        const auto hash = node.node();
        actions[hash.child_value("path")] = hash.child("xxh128").attribute("action").value();
    }
    return actions;
}

std::vector<ChainRef> chainAt(const fs::path& file) {
    const auto load = ASCMHL::loadChain(file);
    return load.refs() ? *load.refs() : std::vector<ChainRef>{};
}

// A destination whose files cannot be read back directly (as an object store): it offers no
// readable roots and answers the existence question itself, or fails to.
class OpaqueDestination final : public DestinationFS {
public:
    explicit OpaqueDestination(fs::path root) : inner_(LocalFS::forSmallFiles(std::move(root))) {}
    bool existsFails = false;

    std::string displayPath(std::string_view dirRel) const override { return inner_.displayPath(dirRel); }
    bool reusesManifest() const override { return false; }
    bool mtimeReliable() const override { return false; }
    void mkdir(std::string_view rel, std::optional<std::int64_t> mtimeMs) override { inner_.mkdir(rel, mtimeMs); }
    bool exists(std::string_view rel) override { return inner_.exists(rel); }
    bool existsChecked(std::string_view rel) override {
        if (existsFails) throw marlox::SimpleDestError(EngineText::verbatim("the bucket did not answer"));
        return inner_.exists(rel);
    }
    std::optional<marlox::DestStat> stat(std::string_view rel) override { return inner_.stat(rel); }
    void writeFile(std::string_view rel, const fs::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const marlox::HasherPtr& hasher, const marlox::CancelCheck& cancel,
                   const marlox::ByteCallback& onBytes) override {
        inner_.writeFile(rel, src, size, mtimeMs, hasher, cancel, onBytes);
    }
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override { return inner_.readBackHash(rel, algo); }
    marlox::DataWrite writeData(std::string_view rel, std::string_view bytes) override {
        return inner_.writeData(rel, bytes);
    }

private:
    LocalFS inner_;
};

// One pro run asking for ASC MHL only, into "Day1" below each destination root.
ManifestPhaseInputs proInputs(const std::vector<std::pair<std::string, std::string>>& files) {
    ManifestPhaseInputs in;
    in.mode = CopyMode::pro;
    in.algo = HashAlgorithm::xxh128;
    in.writeHashFile = false;
    in.writeASCMHL = true;
    in.manifestBase = "A001";
    in.base = kBase;
    in.startDate = marlox::momentFromEpoch(1'700'000'000);
    for (const auto& [rel, content] : files) {
        in.checksumEntries.push_back({rel, digestOf(content), static_cast<std::int64_t>(content.size()), 0});
        in.placedManifestRels.push_back(rel);
    }
    return in;
}

struct PhaseRun {
    ManifestOutcome outcome;
    std::int64_t errors = 0;
    std::vector<marlox::CopyError> errorList;
    std::vector<std::string> warnings;
};

PhaseRun runPhase(DestinationFS& destination, ManifestPhaseInputs in) {
    CopyLedger ledger;
    PhaseRun run;
    run.outcome = RunManifests(destination, ledger, std::move(in)).run();
    const auto snapshot = ledger.snapshot();
    run.errors = snapshot.errors;
    run.errorList = snapshot.errorList;
    run.warnings = marlox::english(snapshot.warnings);
    return run;
}

std::shared_ptr<marlox::FanOutFS> fanOut(const std::vector<const TempDir*>& roots) {
    std::vector<marlox::FanOutFS::Member> members;
    for (const TempDir* root : roots)
        members.push_back({std::make_shared<LocalFS>(LocalFS::forSmallFiles(root->path())), root->path(), {}, nullptr});
    return std::make_shared<marlox::FanOutFS>(std::move(members), HashAlgorithm::xxh128, true, nullptr, std::nullopt,
                                              nullptr);
}

TEST(RunASCMHL, EachRunAddsTheNextGenerationToTheChain) {
    TempDir root;
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    const PhaseRun first = runPhase(destination, proInputs({{"a.mov", "aaa"}, {"b.mov", "bb"}}));
    ASSERT_EQ(first.errors, 0);
    ASSERT_TRUE(first.outcome.ascmhlFile);
    EXPECT_TRUE(first.outcome.ascmhlFile->starts_with("0001_A001_"));
    EXPECT_TRUE(first.warnings.empty());

    const PhaseRun second = runPhase(destination, proInputs({{"c.mov", "c"}}));
    ASSERT_TRUE(second.outcome.ascmhlFile);
    EXPECT_TRUE(second.outcome.ascmhlFile->starts_with("0002_A001_"));

    const auto chain = chainAt(root / kChainRel);
    ASSERT_EQ(chain.size(), 2u);
    const fs::path history = root / kBase / "ascmhl";
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i].sequencenr, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(chain[i].c4, ASCMHL::c4id(readFile(history / chain[i].path)));
    }
    EXPECT_EQ(chain[0].path, *first.outcome.ascmhlFile);
    EXPECT_EQ(chain[1].path, *second.outcome.ascmhlFile);
    const auto generation = ASCMHL::parseGenerationAt(history / chain[1].path);
    ASSERT_TRUE(generation);
    ASSERT_EQ(generation->entries.size(), 1u);
    EXPECT_EQ(generation->entries[0].rel, "c.mov");
}

// The run started long before its generation is written: the file name carries the start.
TEST(RunASCMHL, GenerationIsNamedByTheRunStart) {
    TempDir root;
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    auto in = proInputs({{"a.mov", "a"}});
    in.startDate = marlox::momentFromEpoch(1'709'648'102);  // 2024-03-05 14:15:02 UTC
    const PhaseRun run = runPhase(destination, in);
    ASSERT_TRUE(run.outcome.ascmhlFile);
    EXPECT_EQ(*run.outcome.ascmhlFile, "0001_A001_2024-03-05_141502Z.mhl");
}

// A history another tool started with its own ignore patterns keeps every one of them, first
// and in their order, in each generation a run adds; ours follow.
TEST(RunASCMHL, IgnorePatternsOfTheNewestGenerationAreCarriedOn) {
    TempDir root;
    const std::vector<std::string> theirs = {"*.tmp", "Proxies/", ".DS_Store"};
    const std::string first =
        ASCMHL::makeGenerationBody(HashAlgorithm::xxh128, {{"a.mov", digestOf("aaa"), 3, 0}},
                                   marlox::momentFromEpoch(0), marlox::momentFromEpoch(0), std::nullopt,
                                   ASCMHL::ProcessKind::inPlace, ASCMHL::EntryAction::original, {}, theirs)
            .text;
    root.write("Day1/ascmhl/0001_other.mhl", first);
    root.write(kChainRel, ASCMHL::chainBody({{1, "0001_other.mhl", ASCMHL::c4id(first)}}));
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    const fs::path history = root / kBase / "ascmhl";
    for (const char* content : {"b", "c"}) {
        const PhaseRun run = runPhase(destination, proInputs({{content + std::string(".mov"), content}}));
        ASSERT_TRUE(run.outcome.ascmhlFile);
        const auto patterns = ASCMHL::readIgnorePatterns(readFile(history / *run.outcome.ascmhlFile));
        ASSERT_GE(patterns.size(), theirs.size() + 3);
        EXPECT_EQ(std::vector<std::string>(patterns.begin(), patterns.begin() + 3), theirs);
        EXPECT_EQ(std::count(patterns.begin(), patterns.end(), ".DS_Store"), 1);
        EXPECT_NE(std::find(patterns.begin(), patterns.end(), ".marlox-card.json"), patterns.end());
        EXPECT_NE(std::find(patterns.begin(), patterns.end(), "ascmhl/"), patterns.end());
    }
}

TEST(RunASCMHL, GenerationAndChainAreWellFormedXML) {
    const auto xmllint = marlox::test::findTool("xmllint");
    if (!xmllint) GTEST_SKIP() << "xmllint is needed to check the ASC MHL documents";
    TempDir root;
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    const PhaseRun run = runPhase(destination, proInputs({{"Clips/a & <b>.mov", "ab"}, {"Caf\u00e9 \"1\".wav", "c"}}));
    ASSERT_TRUE(run.outcome.ascmhlFile);
    const fs::path history = root / kBase / "ascmhl";
    for (const std::string& file : {*run.outcome.ascmhlFile, std::string("ascmhl_chain.xml")}) {
        const auto lint = marlox::test::runTool({xmllint->string(), "--noout", file}, history);
        EXPECT_EQ(lint.exitCode, 0) << file << ": " << lint.errors;
    }
}

TEST(RunASCMHL, NextNumberFollowsTheHighestInTheChain) {
    TempDir root;
    root.write(kChainRel, ASCMHL::chainBody({{1, "0001_x.mhl", ""}, {2, "0002_x.mhl", ""}, {5, "0005_x.mhl", ""}}));
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    const PhaseRun run = runPhase(destination, proInputs({{"a.mov", "a"}}));
    ASSERT_TRUE(run.outcome.ascmhlFile);
    EXPECT_TRUE(run.outcome.ascmhlFile->starts_with("0006_")) << *run.outcome.ascmhlFile;
    const auto chain = chainAt(root / kChainRel);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain.back().sequencenr, 6);
}

// A crash after a generation was named but before the chain listed it leaves it behind, with or
// without an earlier chain: the next run numbers past it on every destination of the pass, so no
// two generation files share a number.
TEST(RunASCMHL, AGenerationACrashLeftUnlistedIsNumberedPast) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "after a listed generation" : "before any chain");
        TempDir a, b;
        const auto destination = fanOut({&a, &b});
        if (earlier) ASSERT_TRUE(runPhase(*destination, proInputs({{"a.mov", "aaa"}})).outcome.ascmhlFile);
        const std::string orphan = std::string(earlier ? "0002" : "0001") + "_A001_2023-11-01_000000Z.mhl";
        b.write(kBase + "/ascmhl/" + orphan, "a generation whose run ended before its chain");
        const PhaseRun run = runPhase(*destination, proInputs({{"b.mov", "b"}}));
        ASSERT_TRUE(run.outcome.ascmhlFile);
        const std::string expected = earlier ? "0003_" : "0002_";
        EXPECT_TRUE(run.outcome.ascmhlFile->starts_with(expected)) << *run.outcome.ascmhlFile;
        for (const TempDir* root : {&a, &b}) {
            const auto chain = chainAt(*root / kChainRel);
            ASSERT_FALSE(chain.empty());
            EXPECT_EQ(chain.back().sequencenr, earlier ? 3 : 2);
        }
        EXPECT_EQ(readFile(b / kBase / "ascmhl" / orphan), "a generation whose run ended before its chain");
    }
}

// An unreadable chain on one or on both destinations of a pass: one refusal, nothing written,
// every existing file of the history folder untouched.
TEST(RunASCMHL, UnreadableChainIsNeverOverwritten) {
    for (const std::size_t destinations : {1u, 2u}) {
        SCOPED_TRACE(destinations);
        TempDir a, b;
        const std::string broken = "<ascmhldirectory><hashlist";
        std::vector<const TempDir*> roots = {&a, &b};
        roots.resize(destinations);
        for (const TempDir* root : roots) root->write(kChainRel, broken);
        const auto destination = fanOut(roots);
        const PhaseRun run = runPhase(*destination, proInputs({{"a.mov", "a"}}));
        EXPECT_FALSE(run.outcome.ascmhlFile);
        ASSERT_EQ(run.errors, 1);
        EXPECT_EQ(run.errorList[0].file, kChainRel);
        EXPECT_EQ(run.errorList[0].phase, "manifest");
        EXPECT_TRUE(run.errorList[0].text.english().starts_with(
            "The ASC MHL chain file could not be written: an existing chain is present but could not be read ("));
        EXPECT_TRUE(anyContains(run.warnings, "The ASC MHL chain file could NOT be written"));
        for (const TempDir* root : roots) {
            EXPECT_EQ(readFile(*root / kChainRel), broken);
            EXPECT_EQ(namesIn(*root / kBase / "ascmhl"), std::vector<std::string>{"ascmhl_chain.xml"});
        }
    }
}

// A history that fails its own check (a generation edited, gone, or named outside the history
// folder) is left exactly as it is on every destination: no generation, no new chain, one
// warning naming the damaged generation, no error; the lists are still written.
TEST(RunASCMHL, ADamagedHistoryIsNotExtended) {
    struct Case {
        const char* name;
        std::size_t destinations;
        bool damageSecondOnly;
        std::function<void(const TempDir&)> damage;
        std::string named;
    };
    const std::string gen1 = "0001_A001_2023-11-14_221320Z.mhl";
    const auto editByte = [&](const TempDir& root) {
        std::string text = readFile(root / "Day1/ascmhl" / gen1);
        text[text.find("a.mov")] = 'A';
        root.write("Day1/ascmhl/" + gen1, text);
    };
    const auto removeIt = [&](const TempDir& root) { fs::remove(root / "Day1/ascmhl" / gen1); };
    const auto pointOutside = [&](const TempDir& root) {
        auto chain = chainAt(root / kChainRel);
        chain.push_back({9, "../outside.mhl", ""});
        root.write(kChainRel, ASCMHL::chainBody(chain));
    };
    const Case cases[] = {
        {"a generation edited", 1, false, editByte, "Day1/ascmhl/" + gen1},
        {"a generation gone", 1, false, removeIt, "Day1/ascmhl/" + gen1},
        {"a reference outside the history", 1, false, pointOutside, "Day1/ascmhl/../outside.mhl"},
        {"edited on the second destination only", 2, true, editByte, "Day1/ascmhl/" + gen1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir a, b;
        std::vector<const TempDir*> roots = {&a, &b};
        roots.resize(c.destinations);
        const auto destination = fanOut(roots);
        ASSERT_EQ(runPhase(*destination, proInputs({{"a.mov", "a"}})).outcome.ascmhlFile, gen1);
        for (const TempDir* root : roots)
            if (!c.damageSecondOnly || root == &b) c.damage(*root);
        std::vector<std::vector<std::string>> before;
        for (const TempDir* root : roots) before.push_back(namesIn(*root / kBase / "ascmhl"));
        const std::string chainBefore = readFile(a / kChainRel);

        auto in = proInputs({{"b.mov", "b"}});
        in.writeHashFile = true;
        const PhaseRun run = runPhase(*destination, in);
        EXPECT_FALSE(run.outcome.ascmhlFile);
        EXPECT_EQ(run.errors, 0);
        EXPECT_EQ(run.outcome.checksumFile, "A001.xxh3");
        ASSERT_EQ(run.warnings.size(), 1u);
        EXPECT_NE(run.warnings[0].find("The ASC MHL history of this folder is damaged: the generation " + c.named +
                                       " no longer matches the C4 ID its chain records"),
                  std::string::npos)
            << run.warnings[0];
        for (std::size_t i = 0; i < roots.size(); ++i) EXPECT_EQ(namesIn(*roots[i] / kBase / "ascmhl"), before[i]);
        EXPECT_EQ(readFile(a / kChainRel), chainBefore);
    }
}

TEST(RunASCMHL, DestinationsOfAPassMustHoldTheSameChain) {
    const std::string generation =
        ASCMHL::generationBody(HashAlgorithm::xxh128, {{"a.mov", digestOf("a"), 1, 0}}, marlox::momentFromEpoch(0),
                               marlox::momentFromEpoch(0), std::nullopt, ASCMHL::ProcessKind::transfer);
    const std::vector<ChainRef> one = {{1, "0001_A001.mhl", ASCMHL::c4id(generation)}};
    const std::vector<ChainRef> other = {{1, "0001_A001.mhl", "c4other"}};
    struct Case {
        const char* name;
        std::optional<std::vector<ChainRef>> onA, onB;
        bool written;
    };
    const Case cases[] = {
        {"neither holds one", std::nullopt, std::nullopt, true},
        {"both hold the same", one, one, true},
        {"only one holds one", one, std::nullopt, false},
        {"they differ", one, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir a, b;
        for (const auto& [root, chain] : {std::pair(&a, c.onA), std::pair(&b, c.onB)}) {
            if (!chain) continue;
            root->write(kChainRel, ASCMHL::chainBody(*chain));
            root->write("Day1/ascmhl/0001_A001.mhl", generation);
        }
        const std::string beforeA = readFile(a / kChainRel), beforeB = readFile(b / kChainRel);
        const PhaseRun run = runPhase(*fanOut({&a, &b}), proInputs({{"a.mov", "a"}}));
        EXPECT_EQ(run.outcome.ascmhlFile.has_value(), c.written);
        if (c.written) {
            EXPECT_EQ(run.errors, 0);
            EXPECT_EQ(chainAt(a / kChainRel), chainAt(b / kChainRel));
            EXPECT_EQ(chainAt(a / kChainRel).size(), c.onA ? 2u : 1u);
        } else {
            ASSERT_EQ(run.errors, 1);
            EXPECT_TRUE(run.errorList[0].text.english().find("do not hold the same ASC MHL chain") != std::string::npos);
            EXPECT_EQ(readFile(a / kChainRel), beforeA);
            EXPECT_EQ(readFile(b / kChainRel), beforeB);
        }
    }
}

TEST(RunASCMHL, DestinationThatCannotBeReadBack) {
    struct Case {
        const char* name;
        bool chainThere;
        bool existsFails;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"no chain there", false, false, std::nullopt},
        {"a chain there", true, false, "a destination this run cannot read it back from"},
        {"the question fails", false, true, "(the bucket did not answer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        if (c.chainThere) root.write(kChainRel, ASCMHL::chainBody({{1, "0001_A001.mhl", "c4x"}}));
        OpaqueDestination destination(root.path());
        destination.existsFails = c.existsFails;
        const PhaseRun run = runPhase(destination, proInputs({{"a.mov", "a"}}));
        if (!c.refusal) {
            ASSERT_TRUE(run.outcome.ascmhlFile);
            EXPECT_TRUE(run.outcome.ascmhlFile->starts_with("0001_"));
            EXPECT_EQ(run.errors, 0);
        } else {
            EXPECT_FALSE(run.outcome.ascmhlFile);
            ASSERT_EQ(run.errors, 1);
            EXPECT_NE(run.errorList[0].text.english().find(*c.refusal), std::string::npos)
                << run.errorList[0].text.english();
        }
    }
}

// A present file that an earlier generation already lists with the same digest is "verified";
// a present file no generation lists, and every file written by this run, are "original".
TEST(RunASCMHL, PresentFilesKnownToTheChainAreVerified) {
    TempDir root;
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    ASSERT_TRUE(runPhase(destination, proInputs({{"a.mov", "aaa"}, {"b.mov", "bb"}})).outcome.ascmhlFile);

    auto in = proInputs({{"new.mov", "n"}, {"b.mov", "bb, again"}});
    for (const auto& [rel, content] : std::vector<std::pair<std::string, std::string>>{{"a.mov", "aaa"}, {"c.mov", "c"}}) {
        in.checksumEntries.push_back({rel, digestOf(content), static_cast<std::int64_t>(content.size()), 0});
        in.presentEntries.push_back(ManifestPresentEntry{rel, digestOf(content)});
    }
    // Written by this run although an earlier generation lists it with this digest.
    in.presentEntries.push_back(ManifestPresentEntry{"b.mov", digestOf("bb")});
    const PhaseRun run = runPhase(destination, in);
    ASSERT_TRUE(run.outcome.ascmhlFile);
    const auto actions = actionsOf(readFile(root / kBase / "ascmhl" / *run.outcome.ascmhlFile));
    EXPECT_EQ(actions, (std::map<std::string, std::string>{
                           {"a.mov", "verified"}, {"b.mov", "original"}, {"c.mov", "original"}, {"new.mov", "original"}}));
}

TEST(RunASCMHL, FailedChainWriteStillNamesTheGeneration) {
    TempDir root;
    auto calls = std::make_shared<marlox::LocalSystemCalls>(*marlox::LocalSystemCalls::real());
    const auto realRename = calls->rename;
    calls->rename = [realRename](const char* from, const char* to) {
        if (std::string_view(to).ends_with("ascmhl_chain.xml")) {
            errno = EROFS;
            return -1;
        }
        return realRename(from, to);
    };
    marlox::LocalFSOptions options;
    options.calls = calls;
    LocalFS destination(root.path(), options);
    const PhaseRun run = runPhase(destination, proInputs({{"a.mov", "a"}}));
    ASSERT_TRUE(run.outcome.ascmhlFile);
    EXPECT_TRUE(fs::exists(root / kBase / "ascmhl" / *run.outcome.ascmhlFile));
    EXPECT_FALSE(fs::exists(root / kChainRel));
    ASSERT_EQ(run.errors, 1);
    EXPECT_EQ(run.errorList[0].file, kChainRel);
    EXPECT_EQ(run.errorList[0].text.english(), "The ASC MHL chain file could not be written: Read-only file system");
}

TEST(RunASCMHL, RefusalLeavesTheOtherManifestsToBeWritten) {
    TempDir root;
    root.write(kChainRel, "not a chain");
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    auto in = proInputs({{"a.mov", "a"}});
    in.writeHashFile = true;
    in.legacyKind = ChecksumKind::md5;
    in.legacyEnabled = true;
    in.legacyEntries = {{"a.mov", "0cc175b9c0f1b6a831c399e269772661", 1, 0}};
    const PhaseRun run = runPhase(destination, in);
    EXPECT_FALSE(run.outcome.ascmhlFile);
    EXPECT_EQ(run.outcome.checksumFile, "A001.xxh3");
    EXPECT_EQ(run.outcome.legacyChecksumFile, "A001.md5");
    EXPECT_EQ(run.errors, 1);
}

TEST(RunASCMHL, NothingWithoutEntriesOrOutsideProMode) {
    TempDir root;
    LocalFS destination = LocalFS::forSmallFiles(root.path());
    auto empty = proInputs({});
    auto source = proInputs({{"a.mov", "a"}});
    source.mode = CopyMode::source;
    for (const auto& in : {empty, source}) {
        const PhaseRun run = runPhase(destination, in);
        EXPECT_FALSE(run.outcome.ascmhlFile);
        EXPECT_EQ(run.errors, 0);
        EXPECT_TRUE(run.warnings.empty());
    }
    EXPECT_FALSE(fs::exists(root / kBase / "ascmhl"));
}

TEST(RunASCMHL, ChainsAgreeComparesEveryReference) {
    const std::vector<ChainRef> chain = {{1, "a.mhl", "c4a"}, {2, "b.mhl", "c4b"}};
    using marlox::CopyEngine::chainsAgree;
    EXPECT_TRUE(chainsAgree({chain, chain}, chain));
    EXPECT_TRUE(chainsAgree({}, chain));
    EXPECT_FALSE(chainsAgree({chain, {chain[0]}}, chain));
    EXPECT_FALSE(chainsAgree({chain, {chain[0], {3, "b.mhl", "c4b"}}}, chain));
    EXPECT_FALSE(chainsAgree({chain, {chain[0], {2, "B.mhl", "c4b"}}}, chain));
    EXPECT_FALSE(chainsAgree({chain, {chain[0], {2, "b.mhl", "c4B"}}}, chain));
}

}  // namespace
