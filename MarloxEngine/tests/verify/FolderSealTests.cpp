#include "verify/FolderSeal.h"

#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Footage.h"
#include "ReferenceASCMHL.h"
#include "RunTool.h"
#include "ScopedFileSizeLimit.h"
#include "TempDir.h"
#include "hashlists/ASCMHLChain.h"
#include "verify/FolderVerify.h"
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
    for (int i = 1; i <= 300; ++i)
        refs.push_back({i, "generation_with_a_long_name_" + std::to_string(i) + ".mhl", std::string("c4") + std::string(88, '1')});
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
    EXPECT_EQ(left, std::vector<std::string>{"ascmhl_chain.xml"});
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
