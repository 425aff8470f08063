#include "verify/FolderSeal.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <map>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Footage.h"
#include "ReferenceASCMHL.h"
#include "RunTool.h"
#include "ScopedFileSizeLimit.h"
#include "TempDir.h"
#include "hashlists/ASCMHLAppend.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLIgnore.h"
#include "verify/FolderVerify.h"
#include "verify/VerifyGeneration.h"
#include "verify/VerifySentences.h"

using marlox::ChecksumKind;
using marlox::test::footage;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;
namespace ASCMHL = marlox::ASCMHL;

namespace {

void makeFootage(const TempDir& dir, const std::string& folder) {
    dir.write(folder + "/A001C001.MOV", footage(200'000, 1));
    dir.write(folder + "/sub dir/A001C002.MOV", footage(5'000, 2));
    dir.write(folder + "/sub dir/odd name & 'quotes'.wav", footage(999, 3));
}

SealOptions options(SealFormat format, ChecksumKind kind, ResealPolicy reseal = ResealPolicy::refuse,
                    std::optional<std::string> name = std::nullopt) {
    return SealOptions{format, kind, reseal, true, std::move(name), true};
}

template <class Case>
const Case* failureOf(const std::function<void()>& call) {
    static thread_local std::optional<SealFailure> kept;
    kept.reset();
    try {
        call();
    } catch (const SealFailure& failure) {
        kept = failure;
        return kept->as<Case>();
    }
    return nullptr;
}

std::optional<fs::path> tool(const char* name) { return marlox::test::findTool(name); }

// Every file below the folder with its bytes, to show that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files[fs::relative(item.path(), folder).string()] = marlox::test::readFile(item.path());
    return files;
}

const ASCMHL::ChainRef& newestRef(const fs::path& folder) {
    static thread_local std::vector<ASCMHL::ChainRef> refs;
    const auto chain = ASCMHL::loadChain(folder / "ascmhl/ascmhl_chain.xml");
    refs = chain.refs() ? *chain.refs() : std::vector<ASCMHL::ChainRef>{};
    if (refs.empty()) ADD_FAILURE() << "no chain in " << folder;
    return refs.back();
}

}  // namespace

TEST(FolderSeal, ChecksumListsPassTheCommandLineTools) {
    struct Case {
        ChecksumKind kind;
        const char* tool;
        const char* file;
    };
    for (const Case& c : {Case{ChecksumKind::xxh128, "xxhsum", "A001.xxh3"}, Case{ChecksumKind::xxh64, "xxhsum", "A001.xxh"},
                          Case{ChecksumKind::md5, "md5sum", "A001.md5"}, Case{ChecksumKind::sha1, "sha1sum", "A001.sha1"}}) {
        const auto peer = tool(c.tool);
        if (!peer) GTEST_SKIP() << c.tool << " is not installed";
        TempDir dir;
        makeFootage(dir, "A001");
        const SealResult r = seal(dir / "A001", options(SealFormat::checksumList, c.kind), {}, {});
        EXPECT_EQ(fs::path(r.manifestPath).filename(), c.file);
        EXPECT_EQ(r.filesSealed, 3);
        EXPECT_EQ(r.bytes, 200'000 + 5'000 + 999);
        const auto run = marlox::test::runTool({peer->string(), "-c", c.file}, dir / "A001");
        EXPECT_EQ(run.exitCode, 0) << c.tool << ": " << run.output << run.errors;
        EXPECT_TRUE(verify(dir / "A001", std::nullopt, true, std::nullopt, {}, {}).passed());
    }
}

TEST(FolderSeal, MhlDocumentsAreWellFormedXmlAndASealOfASealAppends) {
    const auto xmllint = tool("xmllint");
    if (!xmllint) GTEST_SKIP() << "xmllint is not installed";
    TempDir dir;
    makeFootage(dir, "A001");
    const SealResult classic = seal(dir / "A001", options(SealFormat::classicMHL, ChecksumKind::md5), {}, {});
    EXPECT_EQ(marlox::test::runTool({xmllint->string(), "--noout", classic.manifestPath}, dir.path()).exitCode, 0);

    std::vector<Progress> progress;
    const SealResult first = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64, ResealPolicy::append),
                                  {}, [&](const Progress& p) { progress.push_back(p); });
    EXPECT_EQ(first.generationIndex, 1);
    EXPECT_TRUE(first.directoryHashesWritten);
    EXPECT_EQ(first.recordsLeftOut, std::vector<std::string>{"A001.mhl"});
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_TRUE(progress.back().currentFile.empty());
    EXPECT_EQ(progress.back().bytesDone, progress.back().bytesTotal);

    const SealResult second = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64, ResealPolicy::append), {}, {});
    EXPECT_EQ(second.generationIndex, 2);
    EXPECT_EQ(second.recordsLeftOut, (std::vector<std::string>{"A001.mhl", "ascmhl/"}));
    EXPECT_EQ(second.filesSealed, 3);
    ASSERT_TRUE(second.recordsLeftOutText());
    for (const auto& file : {first.manifestPath, second.manifestPath, (dir / "A001/ascmhl/ascmhl_chain.xml").string()})
        EXPECT_EQ(marlox::test::runTool({xmllint->string(), "--noout", file}, dir.path()).exitCode, 0) << file;
    const auto chain = ASCMHL::loadChain(dir / "A001/ascmhl/ascmhl_chain.xml");
    ASSERT_TRUE(chain.refs());
    ASSERT_EQ(chain.refs()->size(), 2u);
    EXPECT_EQ((*chain.refs())[1].sequencenr, 2);

    const Result verified = verify(dir / "A001", std::nullopt, true, std::nullopt, {}, {});
    EXPECT_TRUE(verified.passed()) << verdictSentence(verified);
    EXPECT_EQ(verified.recordCount, 2);
    EXPECT_EQ(verified.recordSelfConsistent, true);
}

// A sealed folder passes the format's reference tool with its directory hashes: empty folders
// have theirs, and a "._" companion is sealed like the file beside it.
TEST(FolderSeal, TheReferenceToolAcceptsTheDirectoryHashesOfASealedFolder) {
    const auto tool = marlox::test::referenceASCMHL();
    if (!tool) GTEST_SKIP() << marlox::test::kReferenceMissing;
    TempDir dir;
    makeFootage(dir, "A001");
    dir.write("A001/._A001C001.MOV", footage(4'096, 4));
    fs::create_directories(dir / "A001/EMPTY");
    fs::create_directories(dir / "A001/sub dir/NESTED/EMPTY");
    const SealResult sealed = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64), {}, {});
    EXPECT_TRUE(sealed.directoryHashesWritten);
    EXPECT_EQ(sealed.filesSealed, 4);
    EXPECT_EQ(marlox::test::referenceComplaints(*tool, dir / "A001"), std::vector<std::string>{});
    const Result verified = verify(dir / "A001", std::nullopt, true, std::nullopt, {}, {});
    EXPECT_TRUE(verified.passed()) << verdictSentence(verified);
    EXPECT_EQ(verified.recordSelfConsistent, true);
}

TEST(FolderSeal, RefusalsComeBeforeAnyRead) {
    TempDir dir;
    makeFootage(dir, "A001");
    seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh128), {}, {});
    int reads = 0;
    const auto counting = [&](const Progress&) { ++reads; };
    const auto* sealed = failureOf<SealFailure::AlreadySealed>(
        [&] { seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh128), {}, counting); });
    ASSERT_TRUE(sealed);
    EXPECT_EQ(fs::path(sealed->path), dir / "A001/ascmhl");
    EXPECT_TRUE(failureOf<SealFailure::ResealNotAvailable>([&] {
        seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh128, ResealPolicy::replace), {}, counting);
    }));
    EXPECT_TRUE(failureOf<SealFailure::UnsupportedDigest>(
        [&] { seal(dir / "A001", options(SealFormat::classicMHL, ChecksumKind::sha1), {}, counting); }));
    EXPECT_TRUE(failureOf<SealFailure::UnsupportedDigest>(
        [&] { seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::c4), {}, counting); }));
    EXPECT_TRUE(failureOf<SealFailure::NotADirectory>(
        [&] { seal(dir / "A001/A001C001.MOV", options(SealFormat::checksumList, ChecksumKind::md5), {}, counting); }));
    EXPECT_EQ(reads, 0);
}

TEST(FolderSeal, RecordNamesThatWouldNotNameOneFileAreRefused) {
    TempDir dir;
    makeFootage(dir, "A001");
    for (const std::string name : {std::string("../escape"), std::string("a/b"), std::string(".."), std::string("a\0b", 3)}) {
        const auto* invalid = failureOf<SealFailure::InvalidName>(
            [&] { seal(dir / "A001", options(SealFormat::checksumList, ChecksumKind::md5, ResealPolicy::refuse, name), {}, {}); });
        ASSERT_TRUE(invalid) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "escape.md5"));
    EXPECT_FALSE(fs::exists(dir / "A001/a"));
}

TEST(FolderSeal, AHiddenFolderFindsItsOwnRecordBeforeWriting) {
    TempDir dir;
    makeFootage(dir, ".card");
    const SealResult first = seal(dir / ".card", options(SealFormat::checksumList, ChecksumKind::md5), {}, {});
    EXPECT_EQ(fs::path(first.manifestPath).filename(), ".card.md5");
    const std::string before = dir.read(".card/.card.md5");
    dir.write(".card/A001C001.MOV", "changed since the seal");
    EXPECT_TRUE(failureOf<SealFailure::AlreadySealed>(
        [&] { seal(dir / ".card", options(SealFormat::checksumList, ChecksumKind::md5), {}, {}); }));
    EXPECT_EQ(dir.read(".card/.card.md5"), before);
}

TEST(FolderSeal, ReplaceWritesUnderTheOldNameAndRecordsAreLeftOut) {
    TempDir dir;
    makeFootage(dir, "A001");
    dir.write("A001/old.xxh3", "00000000000000000000000000000000 *gone.mov\n");
    dir.write("A001/A001.md5", "00000000000000000000000000000000 *gone.mov\n");
    dir.write("A001/sub dir/list.md5", "kept as footage");
    const SealResult r =
        seal(dir / "A001", options(SealFormat::checksumList, ChecksumKind::xxh128, ResealPolicy::replace), {}, {});
    EXPECT_EQ(r.replaced, "old.xxh3");
    EXPECT_EQ(fs::path(r.manifestPath).filename(), "old.xxh3");
    EXPECT_EQ(r.recordsLeftOut, std::vector<std::string>{"A001.md5"});
    EXPECT_EQ(r.filesSealed, 4);
    EXPECT_NE(dir.read("A001/old.xxh3").find("*sub dir/list.md5"), std::string::npos);
}

TEST(FolderSeal, UnreadableFilesAndLinksFailAfterEveryFileWasTried) {
    TempDir dir;
    makeFootage(dir, "A001");
    ASSERT_EQ(::mkfifo((dir / "A001/pipe").c_str(), 0644), 0);
    fs::create_symlink("/etc/hostname", dir / "A001/link");
    int reads = 0;
    const auto* unreadable = failureOf<SealFailure::UnreadableFiles>([&] {
        seal(dir / "A001", options(SealFormat::checksumList, ChecksumKind::md5), {}, [&](const Progress&) { ++reads; });
    });
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->files, (std::vector<std::string>{"link", "pipe"}));
    EXPECT_EQ(reads, 5);
    EXPECT_FALSE(fs::exists(dir / "A001/A001.md5"));
}

TEST(FolderSeal, AChainThatCannotBeWrittenLeavesNoGenerationBehind) {
    TempDir dir;
    dir.write("A001/clip.mov", "x");
    // A long chain, so that the new generation fits under the size limit and the chain does not.
    std::vector<ASCMHL::ChainRef> refs;
    std::vector<std::string> before = {"ascmhl_chain.xml"};
    for (int i = 1; i <= 300; ++i) {
        const std::string name = "generation_with_a_long_name_" + std::to_string(i) + ".mhl";
        const std::string text = "generation " + std::to_string(i);
        dir.write("A001/ascmhl/" + name, text);
        refs.push_back({i, name, ASCMHL::c4id(text)});
        before.push_back(name);
    }
    std::sort(before.begin(), before.end());
    const std::string chain = ASCMHL::chainBody(refs);
    dir.write("A001/ascmhl/ascmhl_chain.xml", chain);
    {
        marlox::test::ScopedFileSizeLimit limit(chain.size());
        const auto* failed = failureOf<SealFailure::CouldNotWrite>([&] {
            seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::md5, ResealPolicy::append), {}, {});
        });
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->path.ends_with("ascmhl/ascmhl_chain.xml"));
    }
    EXPECT_EQ(dir.read("A001/ascmhl/ascmhl_chain.xml"), chain);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "A001/ascmhl")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, before);
}

TEST(FolderSeal, SentencesOfTheFailures) {
    const SealFailure five(SealFailure::UnreadableFiles{"/v/A001", {"a", "b", "c", "d", "e"}});
    EXPECT_EQ(sealFailureText(five).english(),
              "5 file(s) could not be read: a, b, c…. Nothing was written: a record that silently omitted them would "
              "certify the folder while saying nothing about the broken parts of it.");
    const SealFailure three(SealFailure::UnreadableFiles{"/v/A001", {"a", "b", "c"}});
    EXPECT_EQ(sealFailureText(three).english().find("…"), std::string::npos);
    EXPECT_EQ(sealFailureText(SealFailure(SealFailure::NotADirectory{"/v/A001/x"})).english(),
              "/v/A001/x is not a folder. Nothing was written.");
}

// A folder sealed twice over its history reads to the reference tool as its own: the top-level
// records the seal leaves out and the folder's record are declared ignored, and all the footage
// is recorded, the resource-fork companion with it, as an offload copies and lists it.
TEST(FolderSeal, TheReferenceToolFindsNothingAmissInASealedFolder) {
    const auto reference = marlox::test::referenceASCMHL();
    if (!reference) GTEST_SKIP() << marlox::test::kReferenceMissing;
    TempDir dir;
    makeFootage(dir, "A001");
    seal(dir / "A001", options(SealFormat::classicMHL, ChecksumKind::md5), {}, {});
    dir.write("A001/A001.xxh", "0000000000000000  A001C001.MOV\n");
    dir.write("A001/._A001C001.MOV", "resource fork");
    dir.write("A001/.marlox-card.json", "{}");
    const auto append = options(SealFormat::ascmhl, ChecksumKind::xxh64, ResealPolicy::append);
    seal(dir / "A001", append, {}, {});
    const SealResult second = seal(dir / "A001", append, {}, {});
    EXPECT_EQ(second.recordsLeftOut, (std::vector<std::string>{"A001.mhl", "A001.xxh", "ascmhl/"}));
    EXPECT_EQ(second.filesSealed, 4);
    EXPECT_EQ(marlox::test::referenceComplaints(*reference, dir / "A001"), std::vector<std::string>{});
    const Result verified = verify(dir / "A001", std::nullopt, true, std::nullopt, {}, {});
    EXPECT_TRUE(verified.passed()) << verdictSentence(verified);
}

// A history the reference tool began while ignoring "*.tmp" keeps that rule: the seal neither
// reads nor records those files, says it left them out, and declares the pattern again.
TEST(FolderSeal, ASealKeepsTheIgnoreRulesOfTheHistoryItContinues) {
    const auto reference = marlox::test::referenceASCMHL();
    if (!reference) GTEST_SKIP() << marlox::test::kReferenceMissing;
    TempDir dir;
    makeFootage(dir, "A001");
    dir.write("A001/render.tmp", "scratch");
    dir.write("A001/sub dir/b.tmp", "scratch");
    const auto created = marlox::test::runReference(*reference, "ascmhl",
                                                    {"create", (dir / "A001").string(), "-h", "xxh64", "-i", "*.tmp"});
    ASSERT_EQ(created.exitCode, 0) << created.output << created.errors;

    const SealResult r = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64, ResealPolicy::append), {}, {});
    EXPECT_EQ(r.generationIndex, 2);
    EXPECT_EQ(r.filesSealed, 3);
    EXPECT_EQ(r.ignoredByHistory, (std::vector<std::string>{"render.tmp", "sub dir/b.tmp"}));
    ASSERT_TRUE(r.ignoredByHistoryText());
    EXPECT_NE(r.ignoredByHistoryText()->english().find("render.tmp"), std::string::npos);
    const std::string text = dir.read("A001/ascmhl/" + fs::path(r.manifestPath).filename().string());
    const auto patterns = ASCMHL::readIgnorePatterns(text);
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*.tmp"), patterns.end());
    const auto generation = ASCMHL::parseGeneration(text);
    ASSERT_TRUE(generation);
    for (const auto& entry : generation->entries) EXPECT_FALSE(entry.rel.ends_with(".tmp")) << entry.rel;
    EXPECT_EQ(marlox::test::referenceComplaints(*reference, dir / "A001"), std::vector<std::string>{});
    const Result verified = verify(dir / "A001", std::nullopt, true, std::nullopt, {}, {});
    EXPECT_TRUE(verified.passed()) << verdictSentence(verified);
}

// A changed byte in a generation, a changed C4 ID in the chain and a missing generation each make
// the history fail its own check: the seal refuses before it reads a file, writes nothing, and
// says so in the sentence the verified append uses.
TEST(FolderSeal, ADamagedHistoryIsNeverExtended) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&, const std::string& generation)> damage;
    };
    const std::vector<Case> cases = {
        {"a changed byte in a generation",
         [](const TempDir& dir, const std::string& generation) {
             std::string text = dir.read("A001/ascmhl/" + generation);
             text[text.find("<hostname>") + 10] ^= 1;
             dir.write("A001/ascmhl/" + generation, text);
         }},
        {"a changed C4 ID in the chain",
         [](const TempDir& dir, const std::string&) {
             std::string chain = dir.read("A001/ascmhl/ascmhl_chain.xml");
             const std::size_t at = chain.find("<c4>c4") + 6;
             chain[at] = chain[at] == '2' ? '3' : '2';
             dir.write("A001/ascmhl/ascmhl_chain.xml", chain);
         }},
        {"a missing generation",
         [](const TempDir& dir, const std::string& generation) { fs::remove(dir / "A001/ascmhl" / generation); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        makeFootage(dir, "A001");
        const SealResult first = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64), {}, {});
        const std::string generation = fs::path(first.manifestPath).filename().string();
        c.damage(dir, generation);
        const auto before = snapshot(dir / "A001");
        int reads = 0;
        const auto* damaged = failureOf<SealFailure::DamagedHistory>([&] {
            seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64, ResealPolicy::append), {},
                 [&](const Progress&) { ++reads; });
        });
        ASSERT_TRUE(damaged);
        EXPECT_EQ(fs::path(damaged->path).filename(), generation);
        EXPECT_EQ(reads, 0);
        EXPECT_EQ(snapshot(dir / "A001"), before);

        const ASCMHL::AppendFailure appendFailure(ASCMHL::AppendFailure::DamagedHistory{damaged->path});
        EXPECT_EQ(sealFailureText(SealFailure(*damaged)).app(),
                  marlox::VerifyGeneration::failureSentence(appendFailure));
        try {
            ASCMHL::appendVerifiedGeneration(dir / "A001", marlox::HashAlgorithm::xxh64,
                                             {{"A001C001.MOV", std::string(16, '0'), 1, 0}}, "A001",
                                             marlox::momentFromEpoch(0));
            ADD_FAILURE() << "the verified append extended a damaged history";
        } catch (const ASCMHL::AppendFailure& failure) {
            EXPECT_EQ(failure, appendFailure);
        }
    }
}

// A file whose bytes changed since the history recorded it: the new digest is recorded as a
// failed verification beside the one first recorded, as the format and the reference tool do,
// and the seal says so. The history stays readable, and its verification names the changed file.
TEST(FolderSeal, AFileChangedSinceItWasRecordedIsAFailedVerification) {
    TempDir dir;
    makeFootage(dir, "A001");
    seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64), {}, {});
    dir.write("A001/A001C001.MOV", footage(200'000, 9));
    const SealResult r = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64, ResealPolicy::append), {}, {});
    EXPECT_EQ(r.changedFiles, std::vector<std::string>{"A001C001.MOV"});
    ASSERT_TRUE(r.changedFilesText());
    EXPECT_NE(r.changedFilesText()->english().find("A001C001.MOV"), std::string::npos);

    const std::string text = marlox::test::readFile(r.manifestPath);
    const auto generation = ASCMHL::parseGeneration(text);
    ASSERT_TRUE(generation);
    ASSERT_EQ(generation->failedEntries.size(), 1u);
    EXPECT_EQ(generation->failedEntries[0].rel, "A001C001.MOV");
    EXPECT_EQ(generation->entries.size(), 2u);
    EXPECT_EQ(text.find("action=\"original\""), std::string::npos) << "the other files were verified, not new";

    Result verified;
    ASSERT_NO_THROW(verified = verify(dir / "A001", std::nullopt, true, std::nullopt, {}, {}));
    ASSERT_EQ(verified.corrupted.size(), 1u);
    EXPECT_EQ(verified.corrupted[0].rel, "A001C001.MOV");
    EXPECT_EQ(verified.matched.size(), 2u);
    EXPECT_EQ(verified.recordSelfConsistent, true);

    if (const auto xmllint = tool("xmllint")) {
        const auto schema = fs::path(MARLOX_TEST_DATA) / "ascmhl" / "ASCMHL.xsd";
        const auto lint = marlox::test::runTool({xmllint->string(), "--noout", "--schema", schema.string(), r.manifestPath},
                                                dir.path());
        EXPECT_EQ(lint.exitCode, 0) << lint.errors;
    }
    const auto reference = marlox::test::referenceASCMHL();
    if (!reference) GTEST_SKIP() << marlox::test::kReferenceMissing;
    const auto check = marlox::test::runReference(*reference, "ascmhl-debug", {"verify", (dir / "A001").string()});
    std::vector<std::string> mismatches;
    std::istringstream lines(check.output + check.errors);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("new file"), std::string::npos) << line;
        if (line.find("hash mismatch") != std::string::npos) mismatches.push_back(line);
    }
    ASSERT_EQ(mismatches.size(), 1u);
    EXPECT_NE(mismatches[0].find("A001C001.MOV"), std::string::npos);
}

// A crash after a generation file was named but before the chain listed it leaves that file
// behind: the next seal numbers past it, so no two generation files share a number.
TEST(FolderSeal, AGenerationACrashLeftUnlistedIsNumberedPast) {
    TempDir dir;
    makeFootage(dir, "A001");
    const SealResult first = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64), {}, {});
    const std::string orphan = "0002_A001_2024-01-01_000000Z.mhl";
    dir.write("A001/ascmhl/" + orphan, marlox::test::readFile(first.manifestPath));
    const SealResult next = seal(dir / "A001", options(SealFormat::ascmhl, ChecksumKind::xxh64, ResealPolicy::append), {}, {});
    EXPECT_EQ(next.generationIndex, 3);
    EXPECT_TRUE(fs::path(next.manifestPath).filename().string().starts_with("0003_"));
    EXPECT_EQ(newestRef(dir / "A001").sequencenr, 3);

    const Result verified = verify(dir / "A001", std::nullopt, true, std::nullopt, {}, {});
    EXPECT_EQ(verified.unlistedGenerations, std::vector<std::string>{orphan});
    EXPECT_TRUE(verified.corrupted.empty() && verified.missing.empty());
    const auto reference = marlox::test::referenceASCMHL();
    if (!reference) GTEST_SKIP() << marlox::test::kReferenceMissing;
    EXPECT_EQ(marlox::test::referenceComplaints(*reference, dir / "A001"), std::vector<std::string>{});
}
