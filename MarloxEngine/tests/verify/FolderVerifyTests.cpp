#include "verify/FolderVerify.h"

#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "copy/CopyRun.h"
#include "DigestOf.h"
#include "Footage.h"
#include "verify/RecordDiscovery.h"
#include "ReferenceASCMHL.h"
#include "RunTool.h"
#include "TempDir.h"
#include "verify/VerifySentences.h"

using marlox::ChecksumEntry;
using marlox::ChecksumKind;
using marlox::CopyMode;
using marlox::HashAlgorithm;
using marlox::CopyEngine::CopyRequest;
using marlox::CopyEngine::performCopy;
using marlox::test::digestOf;
using marlox::test::footage;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;

namespace {

void put(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void makeCard(const TempDir& card) {
    card.write("DCIM/A001C001.MOV", footage(300'000, 1));
    card.write("DCIM/A001C002.MOV", footage(70'000, 2));
    card.write("DCIM/A001C003.MOV", footage(70'001, 3));
    card.write("DCIM/sub/take.wav", footage(5'000, 4));
    card.write("notes.txt", "slate 1");
    card.write(".DS_Store", "litter");
}

// A pro offload of the card by the copy engine: lists, classic-free ASC MHL history and all.
fs::path offload(const TempDir& card, const TempDir& dest, CopyMode mode = CopyMode::pro) {
    CopyRequest request{.source = card.path(), .destRoot = dest.path(), .folderName = "A001", .mode = mode,
                        .algo = HashAlgorithm::xxh128, .writeHashFile = true, .writeASCMHL = mode == CopyMode::pro,
                        .alsoLegacyChecksum = true, .legacyAlgo = HashAlgorithm::md5};
    const auto result = performCopy(request);
    EXPECT_TRUE(result.success);
    return dest / "A001";
}

Result run(const fs::path& folder, std::optional<int> width = std::nullopt) {
    return verify(folder, std::nullopt, true, width, {}, {});
}

std::vector<std::string> rels(const std::vector<FileVerdict>& verdicts) {
    std::vector<std::string> out;
    for (const auto& v : verdicts) out.push_back(v.rel);
    return out;
}

}  // namespace

TEST(FolderVerify, FoldersOffloadedByTheEngineVerify) {
    for (CopyMode mode : {CopyMode::pro, CopyMode::source}) {
        TempDir card, dest;
        makeCard(card);
        const fs::path folder = offload(card, dest, mode);
        std::vector<Progress> progress;
        const Result r = verify(folder, std::nullopt, true, std::nullopt, {},
                                [&](const Progress& p) { progress.push_back(p); });
        EXPECT_TRUE(r.passed()) << verdictSentence(r);
        EXPECT_EQ(r.matched.size(), 5u);
        EXPECT_EQ(r.manifestKind, mode == CopyMode::pro ? ManifestKind::ascmhl : ManifestKind::checksumList);
        EXPECT_EQ(r.algorithm, ChecksumKind::xxh128);
        EXPECT_TRUE(r.extra.empty()) << (r.extra.empty() ? "" : r.extra.front().rel);
        EXPECT_FALSE(r.sidecars.empty());
        EXPECT_EQ(r.bytesReRead(), 300'000 + 70'000 + 70'001 + 5'000 + 7);
        ASSERT_EQ(progress.size(), 5u);
        EXPECT_EQ(progress.front().currentFile, "DCIM/A001C001.MOV");
        EXPECT_EQ(progress.back().filesDone, 4);
        EXPECT_EQ(verdictSentence(r), "VERIFIED: 5 of 5 recorded files re-read and matched their xxHash128 digest.");
    }
}

TEST(FolderVerify, EachFaultOfADeliveredFolderGetsItsVerdict) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> harm;
        const char* sentence;
        std::function<void(const Result&)> check;
    };
    const std::vector<Case> cases = {
        {"one flipped byte",
         [](const fs::path& f) {
             std::string bytes = marlox::test::readFile(f / "DCIM/A001C002.MOV");
             bytes[1234] = static_cast<char>(bytes[1234] ^ 1);
             put(f / "DCIM/A001C002.MOV", bytes);
         },
         "NOT VERIFIED: 1 corrupted.",
         [](const Result& r) {
             ASSERT_EQ(r.corrupted.size(), 1u);
             EXPECT_TRUE(r.corrupted[0].actual && r.corrupted[0].expected);
             EXPECT_NE(*r.corrupted[0].actual, *r.corrupted[0].expected);
         }},
        {"a missing file", [](const fs::path& f) { fs::remove(f / "DCIM/sub/take.wav"); }, "NOT VERIFIED: 1 missing.",
         [](const Result& r) { EXPECT_EQ(rels(r.missing), std::vector<std::string>{"DCIM/sub/take.wav"}); }},
        {"an extra file", [](const fs::path& f) { put(f / "DCIM/report.pdf", "later"); },
         "VERIFIED: 5 of 5 recorded files re-read and matched their xxHash128 digest.",
         [](const Result& r) { EXPECT_EQ(rels(r.extra), std::vector<std::string>{"DCIM/report.pdf"}); }},
        {"a renamed file",
         [](const fs::path& f) { fs::rename(f / "DCIM/A001C003.MOV", f / "DCIM/A001C003_renamed.MOV"); },
         "NOT VERIFIED: 1 renamed.",
         [](const Result& r) {
             ASSERT_EQ(r.renamed.size(), 1u);
             EXPECT_EQ(r.renamed[0].from, "DCIM/A001C003.MOV");
             EXPECT_EQ(r.renamed[0].to, "DCIM/A001C003_renamed.MOV");
             EXPECT_TRUE(r.missing.empty());
             EXPECT_TRUE(r.extra.empty());
         }},
        {"an unreadable file (a pipe in its place, never opened)",
         [](const fs::path& f) {
             fs::remove(f / "notes.txt");
             ASSERT_EQ(::mkfifo((f / "notes.txt").c_str(), 0644), 0);
         },
         "NOT VERIFIED: 1 unreadable.",
         [](const Result& r) {
             ASSERT_EQ(r.unreadable.size(), 1u);
             EXPECT_EQ(r.unreadable[0].rel, "notes.txt");
             EXPECT_TRUE(r.unreadable[0].detail);
         }},
        {"a link in a file's place, not followed",
         [](const fs::path& f) {
             fs::remove(f / "notes.txt");
             fs::create_symlink(f / "DCIM/A001C001.MOV", f / "notes.txt");
         },
         "NOT VERIFIED: 1 unreadable.", [](const Result& r) { EXPECT_EQ(rels(r.unreadable), std::vector<std::string>{"notes.txt"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir card, dest;
        makeCard(card);
        const fs::path folder = offload(card, dest);
        c.harm(folder);
        const Result r = run(folder, 3);
        EXPECT_EQ(verdictSentence(r), c.sentence);
        c.check(r);
    }
}

TEST(FolderVerify, ListsOfCommandLineDigestToolsAreVerified) {
    struct Tool {
        const char* name;
        const char* list;
    };
    for (const Tool& t : {Tool{"md5sum", "card.md5"}, Tool{"sha1sum", "card.sha1"}, Tool{"xxhsum", "card.xxh"}}) {
        const auto tool = marlox::test::findTool(t.name);
        if (!tool) GTEST_SKIP() << t.name << " is not installed";
        TempDir dir;
        dir.write("F/a.mov", footage(4000, 7));
        dir.write("F/sub dir/b.mov", footage(3000, 8));
        std::vector<std::string> args{tool->string()};
        if (std::string_view(t.name) == "xxhsum") args.push_back("-H1");
        args.insert(args.end(), {"a.mov", "sub dir/b.mov"});
        const auto out = marlox::test::runTool(args, dir / "F");
        ASSERT_EQ(out.exitCode, 0) << out.errors;
        // The tools write "digest  name"; the reader takes the binary-mode form "digest *name".
        std::string list;
        for (std::size_t at = 0; at < out.output.size();) {
            const auto end = out.output.find('\n', at);
            std::string line = out.output.substr(at, end - at);
            const auto gap = line.find("  ");
            list += line.substr(0, gap) + " *" + line.substr(gap + 2) + "\n";
            at = end + 1;
        }
        dir.write(std::string("F/") + t.list, list);
        const Result r = run(dir / "F");
        EXPECT_TRUE(r.passed()) << t.name << ": " << verdictSentence(r);
        EXPECT_EQ(r.matched.size(), 2u) << t.name;
        EXPECT_EQ(r.sidecars, std::vector<std::string>{t.list});
    }
}

TEST(FolderVerify, RecordOnlyFailuresSidecarsAndMarkers) {
    TempDir dir;
    const std::string x = footage(100, 3);
    dir.write("F/clip.mov", x);
    dir.write("F/failed.mov", "present");
    dir.write("F/.hedge-enabled", "");
    dir.write("F/sub/other.md5", "not a record of this folder");
    DiscoveredManifest m = DiscoveredManifest::make(ManifestKind::checksumList, (dir / "elsewhere/list.xxh3").string(),
                                                    ChecksumKind::xxh128,
                                                    {{"clip.mov", digestOf(ChecksumKind::xxh128, x), -50, 0}}, {}, {}, {},
                                                    std::nullopt, {{"failed.mov", "marked failed"}, {"gone.mov", "marked failed"}});
    dir.write("F/list.xxh3", "a top-level list beside the footage");
    const Result r = verify(dir / "F", m, false, 0, {}, {});
    EXPECT_EQ(rels(r.matched), std::vector<std::string>{"clip.mov"});
    ASSERT_EQ(r.corrupted.size(), 1u);
    EXPECT_EQ(r.corrupted[0].detail, "marked failed");
    EXPECT_FALSE(r.corrupted[0].actual);
    EXPECT_EQ(rels(r.missing), std::vector<std::string>{"gone.mov"});
    EXPECT_EQ(r.sidecars, std::vector<std::string>{"list.xxh3"});
    EXPECT_EQ(rels(r.extra), std::vector<std::string>{"sub/other.md5"});
    EXPECT_EQ(r.bytesReRead(), 100);  // the recorded failure was never hashed
}

// Receipts and records this system leaves beside the footage are passed over like the history
// itself; one a card carried as footage, and so recorded, is verified like any file.
TEST(FolderVerify, OurOwnReceiptsAreNoFootageUnlessTheRecordListsThem) {
    TempDir dir;
    const std::string clip = footage(100, 3), carried = "a receipt that came with the card";
    dir.write("F/clip.mov", clip);
    dir.write("F/OLD/Transfer Log OLD_2024-01-01.txt", carried);
    dir.write("F/Reports/Transfer Log A001_2024-03-05.txt", "our receipt, written after the record");
    dir.write("F/Transfer Log A001_2024-03-05.json", "{}");
    const DiscoveredManifest m = DiscoveredManifest::make(
        ManifestKind::checksumList, (dir / "elsewhere/list.xxh3").string(), ChecksumKind::xxh128,
        {{"clip.mov", digestOf(ChecksumKind::xxh128, clip), 100, 0},
         {"OLD/Transfer Log OLD_2024-01-01.txt", digestOf(ChecksumKind::xxh128, carried), 33, 0}},
        {}, {}, {}, std::nullopt, {});
    const Result r = verify(dir / "F", m, false, 1, {}, {});
    EXPECT_TRUE(r.passed()) << verdictSentence(r);
    EXPECT_EQ(rels(r.matched), (std::vector<std::string>{"OLD/Transfer Log OLD_2024-01-01.txt", "clip.mov"}));
    EXPECT_EQ(rels(r.extra), std::vector<std::string>{});
    EXPECT_EQ(rels(r.missing), std::vector<std::string>{});
}

// Histories the format's reference tool wrote, with an empty folder, a "._" companion and, after
// a file changed, a generation that records the failed check by the digest found: every file is
// found, and each history agrees with its own directory hashes.
TEST(FolderVerify, HistoriesTheReferenceToolWroteVerifyAndAgreeWithThemselves) {
    const auto tool = marlox::test::referenceASCMHL();
    if (!tool) GTEST_SKIP() << marlox::test::kReferenceMissing;
    TempDir dir;
    const fs::path folder = dir / "A001";
    dir.write("A001/CLIPS/A001C001.MOV", footage(70'000, 1));
    dir.write("A001/CLIPS/._A001C001.MOV", footage(4'096, 2));
    dir.write("A001/SOUND/take.wav", footage(5'000, 3));
    fs::create_directories(folder / "CLIPS/EMPTY");
    fs::create_directories(folder / "THUMBS");
    const auto create = [&] {
        return marlox::test::runReference(*tool, "ascmhl", {"create", "-h", "xxh64", folder.string()});
    };
    const auto first = create();
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;

    const Result clean = run(folder);
    EXPECT_TRUE(clean.passed()) << verdictSentence(clean);
    EXPECT_EQ(rels(clean.missing), std::vector<std::string>{});
    EXPECT_EQ(rels(clean.extra), std::vector<std::string>{});
    EXPECT_EQ(clean.matched.size(), 3u);
    EXPECT_EQ(clean.recordSelfConsistent, true);

    dir.write("A001/SOUND/take.wav", footage(5'000, 4));
    (void)create();  // records the changed file as failed
    const Result changed = run(folder);
    EXPECT_EQ(changed.recordCount, 2);
    EXPECT_EQ(rels(changed.corrupted), std::vector<std::string>{"SOUND/take.wav"});
    EXPECT_EQ(rels(changed.missing), std::vector<std::string>{});
    EXPECT_EQ(changed.recordSelfConsistent, true);
}

TEST(FolderVerify, CancelBeforeTheFirstFileAndTheRenameSearchCap) {
    TempDir card, dest;
    makeCard(card);
    const fs::path folder = offload(card, dest);
    const Result canceled = verify(folder, std::nullopt, true, 1, [] { return true; }, {});
    EXPECT_TRUE(canceled.canceled);
    EXPECT_FALSE(canceled.passed());
    EXPECT_FALSE(canceled.incomplete());
    EXPECT_TRUE(canceled.matched.empty() && canceled.missing.empty() && canceled.extra.empty());
    EXPECT_FALSE(canceled.sidecars.empty());

    // 513 unexplained files of a missing file's size: the search is skipped, nothing is read.
    fs::remove(folder / "notes.txt");
    for (int i = 0; i < 513; ++i) put(folder / "x" / std::to_string(i), "1234567");
    const Result skipped = run(folder);
    EXPECT_TRUE(skipped.renameSearchSkipped);
    EXPECT_EQ(skipped.extra.size(), 513u);
    EXPECT_EQ(rels(skipped.missing), std::vector<std::string>{"notes.txt"});
}

TEST(FolderVerify, ARecordGivingOnePathTwoDigestsIsRefused) {
    TempDir dir;
    dir.write("F/a.mov", "x");
    const DiscoveredManifest m =
        DiscoveredManifest::make(ManifestKind::checksumList, (dir / "F/F.c4").string(), ChecksumKind::c4,
                                 {{"a.mov", "c4AAAA", 1, 0}, {"a.mov", "c4aaaa", 1, 0}}, {}, {}, {}, std::nullopt, {});
    EXPECT_THROW(verify(dir / "F", m, false, 1, {}, {}), Failure);
    const DiscoveredManifest hex =
        DiscoveredManifest::make(ManifestKind::checksumList, (dir / "F/F.md5").string(), ChecksumKind::md5,
                                 {{"a.mov", std::string(32, 'A'), 1, 0}, {"a.mov", std::string(32, 'a'), 1, 0}}, {}, {},
                                 {}, std::nullopt, {});
    EXPECT_EQ(verify(dir / "F", hex, false, 1, {}, {}).corrupted.size(), 1u);
}

TEST(FolderVerify, HostileRecordedSizesSaturate) {
    TempDir dir;
    dir.write("F/a.mov", "x");
    const auto big = std::numeric_limits<std::int64_t>::max();
    const DiscoveredManifest m = DiscoveredManifest::make(
        ManifestKind::checksumList, (dir / "F/F.md5").string(), ChecksumKind::md5,
        {{"gone1", std::string(32, '1'), big, 0}, {"gone2", std::string(32, '2'), big, 0}, {"gone3", std::string(32, '3'), -9, 0}},
        {}, {}, {}, std::nullopt, {});
    std::int64_t total = 0;
    const Result r = verify(dir / "F", m, false, 1, {}, [&](const Progress& p) { total = p.bytesTotal; });
    EXPECT_EQ(total, big);
    EXPECT_EQ(r.missing.size(), 3u);
    EXPECT_EQ(r.missing[2].size, 0);
}
