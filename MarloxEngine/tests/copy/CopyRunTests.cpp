#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ASCMHLFolderCheck.h"
#include "CrashedWrite.h"
#include "LocalFSTestSupport.h"
#include "ReferenceASCMHL.h"
#include "RunTool.h"
#include "TempDir.h"
#include "base/FileIO.h"
#include "copy/CopyRun.h"
#include "destinations/LocalFS.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/Manifest.h"

namespace fs = std::filesystem;
using marlox::CopyMode;
using marlox::CopyResult;
using marlox::HashAlgorithm;
using marlox::CopyEngine::CopyRequest;
using marlox::CopyEngine::performCopy;
using marlox::test::TempDir;

namespace {

// Deterministic bytes that differ from file to file.
std::string bytes(std::size_t count, unsigned seed) {
    std::string out(count, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return out;
}

// A camera card as it comes out of the slot, with the litter a card collects.
void makeCard(const TempDir& card) {
    card.write("DCIM/100CANON/IMG_0001.JPG", bytes(40'000, 1));
    card.write("DCIM/100CANON/IMG_0002.JPG", bytes(41'000, 2));
    card.write("PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", bytes(3'000'000, 3));
    card.write("PRIVATE/AVCHD/BDMV/index.bdmv", bytes(300, 4));
    for (int i = 1; i <= 5; ++i) card.write("SEQ/frame_000" + std::to_string(i) + ".dpx", bytes(20'000, 10 + i));
    card.write("CLIPS/A001.MOV", bytes(2'500'000, 5));
    card.write("CLIPS/A002.MOV", bytes(1'000'001, 6));
    card.write(".DS_Store", "litter");
    card.write(".hedge-enabled", "another tool's marker");
}

std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs a tool found on PATH in `folder`.
marlox::test::ToolRun runIn(const fs::path& folder, std::vector<std::string> args) {
    const auto tool = marlox::test::findTool(args.at(0));
    if (!tool) return {};
    args[0] = tool->string();
    return marlox::test::runTool(args, folder);
}

bool hasPhase(const CopyResult& r, std::string_view phase) {
    return std::any_of(r.errorList.begin(), r.errorList.end(), [&](const auto& e) { return e.phase == phase; });
}

// A destination that corrupts one delivered file right after it landed, before anything reads
// it back: what a failing drive or cable does to a copy that was hashed correctly on the way.
class FlippingFS final : public marlox::DestinationFS {
public:
    FlippingFS(const fs::path& root, std::string victim) : inner_(root), root_(root), victim_(std::move(victim)) {}

    std::string displayPath(std::string_view dirRel) const override { return inner_.displayPath(dirRel); }
    bool reusesManifest() const override { return inner_.reusesManifest(); }
    bool mtimeReliable() const override { return inner_.mtimeReliable(); }
    using DestinationFS::mkdir;
    void mkdir(std::string_view rel, std::optional<std::int64_t> t) override { inner_.mkdir(rel, t); }
    bool exists(std::string_view rel) override { return inner_.exists(rel); }
    std::optional<marlox::DestStat> stat(std::string_view rel) override { return inner_.stat(rel); }
    std::optional<std::vector<fs::path>> readableSidecarRoots() const override { return inner_.readableSidecarRoots(); }
    void writeFile(std::string_view rel, const fs::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const marlox::HasherPtr& hasher, const marlox::CancelCheck& cancel,
                   const marlox::ByteCallback& onBytes) override {
        inner_.writeFile(rel, src, size, mtimeMs, hasher, cancel, onBytes);
        if (rel == victim_) {
            std::fstream f(root_ / rel, std::ios::in | std::ios::out | std::ios::binary);
            f.seekg(size / 2);
            const char c = static_cast<char>(f.get());
            f.seekp(size / 2);
            f.put(static_cast<char>(c ^ 0x01));
        }
    }
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override { return inner_.readBackHash(rel, algo); }
    marlox::DataWrite writeData(std::string_view rel, std::string_view data) override {
        return inner_.writeData(rel, data);
    }
    void syncDirectory(std::string_view rel) override {
        if (auto it = syncFailures.find(std::string(rel)); it != syncFailures.end() && it->second > 0) {
            --it->second;
            throw marlox::SimpleDestError(marlox::EngineText::verbatim("injected flush failure"));
        }
        inner_.syncDirectory(rel);
    }

    // Folder → how many of its next flushes fail.
    std::map<std::string, int> syncFailures;
    bool supportsConcurrentVerify() const override { return inner_.supportsConcurrentVerify(); }

private:
    marlox::LocalFS inner_;
    fs::path root_;
    std::string victim_;
};

// The ways a source file changes under a copy: written to in place (its time put back, so only
// the change time tells), grown by an append, or replaced by another file renamed over it.
enum class SourceChange { rewrittenInPlace, grown, replaced };

void change(const fs::path& file, SourceChange how) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    switch (how) {
    case SourceChange::rewrittenInPlace: {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        const char c = static_cast<char>(f.get());
        f.seekp(0);
        f.put(static_cast<char>(c ^ 0x5a));
        f.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        break;
    }
    case SourceChange::grown: std::ofstream(file, std::ios::binary | std::ios::app) << "more"; break;
    case SourceChange::replaced: {
        const fs::path other = file.string() + ".new";
        std::ofstream(other, std::ios::binary) << marlox::test::readFile(file);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
        fs::rename(other, file);
        break;
    }
    }
}

CopyRequest proRequest(const TempDir& card, const TempDir& dest) {
    return CopyRequest{.source = card.path(),
                       .destRoot = dest.path(),
                       .folderName = "Day1/CARD_A",
                       .mode = CopyMode::pro,
                       .algo = HashAlgorithm::xxh128,
                       .writeHashFile = true,
                       .writeClassicMHL = true,
                       .writeASCMHL = true,
                       .alsoLegacyChecksum = true,
                       .legacyAlgo = HashAlgorithm::md5};
}

}  // namespace

TEST(CopyRun, ProOffloadOfACardDeliversVerifiableListsAndAWellFormedASCMHLChain) {
    TempDir card, dest;
    makeCard(card);
    const CopyResult r = performCopy(proRequest(card, dest));

    ASSERT_TRUE(r.success) << (r.warnings().empty() ? std::string() : r.warnings().front());
    EXPECT_FALSE(r.canceled);
    EXPECT_EQ(r.totalFiles, 11);
    EXPECT_EQ(r.copiedFiles, 11);
    EXPECT_EQ(r.copiedBytes, r.totalBytes);
    EXPECT_EQ(r.transferred.size(), 11u);
    EXPECT_EQ(r.checksumEntries.size(), 11u);
    EXPECT_EQ(r.legacyChecksumEntries.size(), 11u);
    EXPECT_EQ(r.algorithm, HashAlgorithm::xxh128);

    const fs::path base = dest / "Day1/CARD_A";
    for (const std::string& rel : filesBelow(card.path())) {
        if (rel == ".DS_Store" || rel == ".hedge-enabled") {
            EXPECT_FALSE(fs::exists(base / rel)) << rel;
            continue;
        }
        EXPECT_EQ(marlox::test::readFile(base / rel), card.read(rel)) << rel;
    }

    // A classic MHL has no XXH128 field, so none is written for this run.
    EXPECT_FALSE(r.mhlFile);
    ASSERT_TRUE(r.checksumFile && r.legacyChecksumFile && r.ascmhlFile);
    if (!marlox::test::toolExists("xxhsum")) GTEST_SKIP() << "xxhsum (package xxhash) is not installed";
    const auto xxh = runIn(base, {"xxhsum", "-c", *r.checksumFile});
    EXPECT_EQ(xxh.exitCode, 0) << xxh.output << xxh.errors;
    const auto md5 = runIn(base, {"md5sum", "-c", *r.legacyChecksumFile});
    EXPECT_EQ(md5.exitCode, 0) << md5.output << md5.errors;

    if (!marlox::test::toolExists("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    for (const std::string& xml : {"ascmhl/" + *r.ascmhlFile, std::string("ascmhl/ascmhl_chain.xml")}) {
        const auto lint = runIn(base, {"xmllint", "--noout", xml});
        EXPECT_EQ(lint.exitCode, 0) << xml << lint.errors;
    }
}

// What the records and a crash leave beside the footage once the copy is done.
void leaveSideFiles(const fs::path& folder) {
    for (const char* rel : {"Transfer Log CARD_A_2024-03-05.txt", "Transfer Log CARD_A_2024-03-05 2.json",
                            "Receipts/Transfer Log CARD_A_2024-03-05.txt", ".marlox-card.json",
                            "CLIPS/.marlox-zidodev_writing_6F1C2A90-0B4D-4E8A-9C43-5E2A1B7D0C11", "CLIPS/.DS_Store"}) {
        fs::create_directories((folder / rel).parent_path());
        std::ofstream(folder / rel) << "side file";
    }
}

// A standard check of every delivered folder finds nothing it does not know: the lists, the
// receipts, the records and working names are declared as ignored, and no footage is.
TEST(CopyRun, TheASCMHLHistoryDeclaresEveryFileThisSystemLeavesBesideTheFootage) {
    TempDir card, dest;
    makeCard(card);
    const CopyResult first = performCopy(proRequest(card, dest));
    ASSERT_TRUE(first.success);
    const fs::path base = dest / "Day1/CARD_A";
    leaveSideFiles(base);
    card.write("CLIPS/A003.MOV", bytes(7'000, 7));
    ASSERT_TRUE(performCopy(proRequest(card, dest)).success);  // a second generation

    const auto check = marlox::test::checkASCMHLFolder(base);
    if (!check) GTEST_SKIP() << "git and xmllint are needed to check the folder as a standard tool would";
    EXPECT_EQ(check->unknown, std::vector<std::string>{});
    EXPECT_EQ(check->ignoredRecords, std::vector<std::string>{});
    EXPECT_EQ(check->schemaErrors, std::vector<std::string>{});
    for (const char* pattern : {".DS_Store", "ascmhl", "ascmhl/"})
        EXPECT_NE(std::find(check->patterns.begin(), check->patterns.end(), pattern), check->patterns.end()) << pattern;
}

// The reference tool reads a delivered folder as its own: its verify and its diff find no new
// file (the lists, receipts and records beside the footage included), no missing one and no
// mismatch, across two generations. An offload's generation records no directory hashes, so the
// tool's directory check is not asked.
TEST(CopyRun, TheReferenceToolFindsNothingAmissInAnOffloadedFolder) {
    const auto tool = marlox::test::referenceASCMHL();
    if (!tool) GTEST_SKIP() << marlox::test::kReferenceMissing;
    TempDir card, dest;
    makeCard(card);
    ASSERT_TRUE(performCopy(proRequest(card, dest)).success);
    const fs::path base = dest / "Day1/CARD_A";
    leaveSideFiles(base);
    card.write("CLIPS/A003.MOV", bytes(7'000, 7));
    ASSERT_TRUE(performCopy(proRequest(card, dest)).success);
    for (const char* list : {"CARD_A.xxh3", "CARD_A.md5"}) ASSERT_TRUE(fs::exists(base / list)) << list;
    EXPECT_EQ(marlox::test::referenceComplaints(*tool, base, false), std::vector<std::string>{});
}

// A card that itself carries what looks like one of our receipts (a shuttle drive offloaded
// again): the receipt is footage, recorded, and never hidden by a pattern.
TEST(CopyRun, NoIgnorePatternHidesFootageThatLooksLikeOurOwnFiles) {
    TempDir card, dest;
    makeCard(card);
    card.write("OLD/Transfer Log OLD_2024-01-01.txt", "a receipt that came with the card");
    ASSERT_TRUE(performCopy(proRequest(card, dest)).success);
    const auto check = marlox::test::checkASCMHLFolder(dest / "Day1/CARD_A");
    if (!check) GTEST_SKIP() << "git and xmllint are needed to check the folder as a standard tool would";
    EXPECT_EQ(check->ignoredRecords, std::vector<std::string>{});
    EXPECT_EQ(check->unknown, std::vector<std::string>{});
}

TEST(CopyRun, SecondRunOverTheSameFolderReusesProvenCopiesAndExtendsTheChain) {
    TempDir card, dest;
    makeCard(card);
    ASSERT_TRUE(performCopy(proRequest(card, dest)).success);
    const CopyResult again = performCopy(proRequest(card, dest));

    ASSERT_TRUE(again.success);
    EXPECT_EQ(again.copiedFiles, 0);
    EXPECT_EQ(again.skipped.size(), 11u);
    EXPECT_TRUE(again.renamed.empty());
    EXPECT_EQ(again.checksumEntries.size(), 11u);
    const fs::path base = dest / "Day1/CARD_A";
    std::size_t generations = 0;
    for (const auto& entry : fs::directory_iterator(base / "ascmhl"))
        if (entry.path().extension() == ".mhl") ++generations;
    EXPECT_EQ(generations, 2u);
    // No numbered siblings: every present file was proven, not copied again.
    for (const std::string& rel : filesBelow(base)) EXPECT_EQ(rel.find(" 2."), std::string::npos) << rel;
}

TEST(CopyRun, ProDetectsADestinationByteFlippedAfterTheWrite) {
    TempDir card, dest;
    makeCard(card);
    FlippingFS flipping(dest.path(), "Day1/CARD_A/CLIPS/A001.MOV");
    CopyRequest request = proRequest(card, dest);
    request.destFS = &flipping;
    const CopyResult r = performCopy(request);

    EXPECT_FALSE(r.success);
    ASSERT_TRUE(hasPhase(r, "verify"));
    EXPECT_NE(std::find(r.failedFiles.begin(), r.failedFiles.end(), "CLIPS/A001.MOV"), r.failedFiles.end());
    EXPECT_EQ(std::find(r.transferred.begin(), r.transferred.end(), "Day1/CARD_A/CLIPS/A001.MOV"), r.transferred.end());
    // A run with an error leaves no list that would vouch for the bad copy.
    EXPECT_FALSE(r.checksumFile);
    EXPECT_FALSE(fs::exists(dest / "Day1/CARD_A/ascmhl"));
}

TEST(CopyRun, NamesThatDifferOnlyInCaseLandUnderANumberedName) {
    TempDir card, dest;
    card.write("A.MOV", bytes(1000, 1));
    card.write("a.mov", bytes(1000, 2));
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F"});

    ASSERT_TRUE(r.success);
    EXPECT_EQ(marlox::test::readFile(dest / "F/A.MOV"), card.read("A.MOV"));
    EXPECT_EQ(marlox::test::readFile(dest / "F/a 2.mov"), card.read("a.mov"));
    EXPECT_EQ(r.renamed, std::vector<std::string>{"F/a 2.mov"});
}

TEST(CopyRun, AnOccupiedPathIsNeverReplaced) {
    TempDir card, dest;
    card.write("CLIPS/A001.MOV", bytes(5000, 1));
    const std::string occupant = bytes(5000, 99);  // same size, other content
    dest.write("F/CLIPS/A001.MOV", occupant);
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .mode = CopyMode::pro});

    ASSERT_TRUE(r.success);
    EXPECT_EQ(dest.read("F/CLIPS/A001.MOV"), occupant);
    EXPECT_EQ(dest.read("F/CLIPS/A001 2.MOV"), card.read("CLIPS/A001.MOV"));
    EXPECT_TRUE(r.skipped.empty());
}

// A card offloaded again onto a folder where one delivered clip was damaged since: the good copy
// lands under a numbered name, the wrangler is told once, and no list carries the damaged file's
// old entry on, so every list still verifies with the standard tools.
TEST(CopyRun, ReOffloadOntoADamagedCopyListsOnlyWhatItProved) {
    struct Damage {
        const char* name;
        void (*apply)(const fs::path&);
    };
    const Damage damages[] = {
        {"a byte flipped",
         [](const fs::path& file) {
             std::string bytes = marlox::test::readFile(file);
             bytes[bytes.size() / 2] ^= 0x01;
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 1000); }},
    };
    struct Lists {
        const char* name;
        HashAlgorithm algo;
        bool classicMHL;
        bool legacyMD5;
    };
    const Lists configurations[] = {{"xxHash128 and a legacy MD5 list", HashAlgorithm::xxh128, false, true},
                                    {"MD5 and a classic MHL", HashAlgorithm::md5, true, false}};
    if (!marlox::test::toolExists("xxhsum")) GTEST_SKIP() << "xxhsum (package xxhash) is not installed";
    for (const Damage& damage : damages)
        for (const Lists& lists : configurations) {
            SCOPED_TRACE(std::string(damage.name) + ", " + lists.name);
            TempDir card, dest;
            makeCard(card);
            CopyRequest request = proRequest(card, dest);
            request.algo = lists.algo;
            request.writeClassicMHL = lists.classicMHL;
            request.alsoLegacyChecksum = lists.legacyMD5;
            ASSERT_TRUE(performCopy(request).success);
            const fs::path base = dest / "Day1/CARD_A";
            damage.apply(base / "CLIPS/A001.MOV");
            // Another second than the card's, as a damaged file's time usually is.
            fs::last_write_time(base / "CLIPS/A001.MOV",
                                fs::last_write_time(base / "CLIPS/A001.MOV") + std::chrono::hours(1));

            const CopyResult r = performCopy(request);
            ASSERT_TRUE(r.success);
            EXPECT_EQ(r.renamed, std::vector<std::string>{"Day1/CARD_A/CLIPS/A001 2.MOV"});
            EXPECT_EQ(marlox::test::readFile(base / "CLIPS/A001 2.MOV"), card.read("CLIPS/A001.MOV"));
            const auto warnings = r.warnings();
            EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                                 "an earlier copy at Day1/CARD_A/CLIPS/A001.MOV does not match the card; the verified "
                                 "copy is Day1/CARD_A/CLIPS/A001 2.MOV"),
                      1);

            ASSERT_TRUE(r.checksumFile);
            const std::string tool = lists.algo == HashAlgorithm::md5 ? "md5sum" : "xxhsum";
            const auto main = runIn(base, {tool, "-c", *r.checksumFile});
            EXPECT_EQ(main.exitCode, 0) << main.output << main.errors;
            if (lists.legacyMD5) {
                ASSERT_TRUE(r.legacyChecksumFile);
                const auto md5 = runIn(base, {"md5sum", "-c", *r.legacyChecksumFile});
                EXPECT_EQ(md5.exitCode, 0) << md5.output << md5.errors;
            }
            std::vector<std::string> listed;
            if (lists.classicMHL) {
                ASSERT_TRUE(r.mhlFile);
                const auto mhl = marlox::Manifest::readMHL(base / *r.mhlFile).value();
                ASSERT_TRUE(mhl);
                for (const auto& entry : mhl->entries) listed.push_back(entry.rel);
                EXPECT_NE(std::find(listed.begin(), listed.end(), "CLIPS/A001 2.MOV"), listed.end());
            }
            ASSERT_TRUE(r.ascmhlFile);
            const auto generation = marlox::ASCMHL::parseGenerationAt(base / "ascmhl" / *r.ascmhlFile);
            ASSERT_TRUE(generation);
            for (const auto& entry : generation->entries) listed.push_back(entry.rel);
            EXPECT_EQ(std::find(listed.begin(), listed.end(), "CLIPS/A001.MOV"), listed.end());
        }
}

// Another card's clip of the same name already in the folder is not an earlier copy of this one:
// it keeps its entry, and nothing is said about it.
TEST(CopyRun, AnotherCardsClipOfTheSameNameKeepsItsEntry) {
    TempDir first, second, dest;
    first.write("CLIPS/A001.MOV", bytes(5000, 1));
    second.write("CLIPS/A001.MOV", bytes(5000, 2));
    CopyRequest request = proRequest(first, dest);
    request.alsoLegacyChecksum = false;
    ASSERT_TRUE(performCopy(request).success);
    request.source = second.path();
    const CopyResult r = performCopy(request);

    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.renamed, std::vector<std::string>{"Day1/CARD_A/CLIPS/A001 2.MOV"});
    for (const std::string& warning : r.warnings()) EXPECT_EQ(warning.find("an earlier copy"), std::string::npos);
    if (!marlox::test::toolExists("xxhsum")) GTEST_SKIP() << "xxhsum (package xxhash) is not installed";
    const fs::path base = dest / "Day1/CARD_A";
    const auto check = runIn(base, {"xxhsum", "-c", *r.checksumFile});
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    EXPECT_NE(check.output.find("CLIPS/A001.MOV: OK"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("CLIPS/A001 2.MOV: OK"), std::string::npos) << check.output;
}

// Cancels once the second clip has started streaming (sorted order puts CLIPS/ first): a clip
// large enough to stream on its own, and one written with a batch of small files on a window
// thread, where the cancel reaches the file while the run waits for the batch.
TEST(CopyRun, CancelInTheMiddleOfAFileLeavesNoPartialFileAndNoManifest) {
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "batched" : "streamed");
    TempDir card, dest;
    makeCard(card);
    if (!batched) card.write("CLIPS/A002.MOV", bytes(9'000'000, 6));
    std::atomic<bool> cancel = false, seen = false;
    CopyRequest request = proRequest(card, dest);
    request.shouldCancel = [&] {
        if (cancel) seen = true;
        return cancel.load();
    };
    request.onProgress = [&](const marlox::CopyProgress& p) {
        if (p.currentFile == "CLIPS/A002.MOV") cancel = true;
    };
    // The batch's thread opens the clip, asks for the cancel and goes on once the run saw it.
    marlox::test::FailingCalls calls;
    const fs::path clip = card / "CLIPS/A002.MOV";
    calls.table->open = [&](const char* path, int flags, mode_t mode) {
        if (batched && path == clip && !cancel.exchange(true))
            for (int i = 0; i < 1000 && !seen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ::open(path, flags, mode);
    };
    marlox::LocalFS local(request.destRoot, {.calls = calls.table});
    request.destFS = &local;
    const CopyResult r = performCopy(request);

    EXPECT_TRUE(seen);
    EXPECT_TRUE(r.canceled);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.copiedFiles, 1);
    const fs::path base = dest / "Day1/CARD_A";
    EXPECT_EQ(marlox::test::readFile(base / "CLIPS/A001.MOV"), card.read("CLIPS/A001.MOV"));
    EXPECT_FALSE(fs::exists(base / "CLIPS/A002.MOV"));
    for (const std::string& rel : filesBelow(dest.path())) {
        EXPECT_EQ(rel.find(marlox::FileIO::workingNamePrefix), std::string::npos) << rel;
        EXPECT_EQ(rel.find("CARD_A.xxh"), std::string::npos) << rel;
    }
    EXPECT_FALSE(fs::exists(base / "ascmhl"));
    EXPECT_FALSE(r.checksumFile);
  }
}

TEST(CopyRun, CancelBeforeTheFirstFileTouchesNothingButTheBaseFolder) {
    TempDir card, dest;
    makeCard(card);
    CopyRequest request = proRequest(card, dest);
    request.shouldCancel = [] { return true; };
    const CopyResult r = performCopy(request);

    EXPECT_TRUE(r.canceled);
    EXPECT_EQ(r.copiedFiles, 0);
    EXPECT_TRUE(r.checksumEntries.empty());
    EXPECT_TRUE(fs::is_directory(dest / "Day1/CARD_A"));
    EXPECT_TRUE(filesBelow(dest.path()).empty());
}

TEST(CopyRun, RefusedSpacePreflightReturnsAtOnceAndCreatesNothing) {
    TempDir card, dest;
    makeCard(card);
    CopyRequest request = proRequest(card, dest);
    request.destinationCapacity = marlox::DestinationCapacity::free(1000);
    const CopyResult r = performCopy(request);

    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errors, 1);
    ASSERT_EQ(r.errorList.size(), 1u);
    EXPECT_EQ(r.errorList[0].phase, "preflight");
    EXPECT_TRUE(r.failedFiles.empty());
    EXPECT_EQ(r.copiedFiles, 0);
    EXPECT_FALSE(r.algorithm);
    EXPECT_TRUE(r.manifestRequested);
    EXPECT_FALSE(fs::exists(dest / "Day1"));
}

TEST(CopyRun, EmptySourceSucceedsWithTheBaseFolderAndNoManifest) {
    TempDir card, dest;
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F"});

    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.totalFiles, 0);
    EXPECT_TRUE(fs::is_directory(dest / "F"));
    EXPECT_FALSE(r.checksumFile);
    EXPECT_EQ(r.algorithm, HashAlgorithm::xxh128);
}

TEST(CopyRun, ZeroByteFileIsDeliveredWithAWarning) {
    TempDir card, dest;
    card.write("EMPTY.TXT", "");
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F"});

    ASSERT_TRUE(r.success);
    EXPECT_TRUE(fs::exists(dest / "F/EMPTY.TXT"));
    const auto warnings = r.warnings();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("0-byte file") != std::string::npos; }));
}

TEST(CopyRun, ANamedPipeInTheSourceIsAScanFailureAndIsNeverOpened) {
    TempDir card, dest;
    card.write("A.MOV", bytes(1000, 1));
    ASSERT_EQ(::mkfifo((card / "PIPE").c_str(), 0600), 0);
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F"});

    EXPECT_FALSE(r.success);
    ASSERT_EQ(r.scanFailures.size(), 1u);
    EXPECT_EQ(r.scanFailures[0].file, "PIPE");
    EXPECT_EQ(dest.read("F/A.MOV"), card.read("A.MOV"));
    EXPECT_FALSE(r.checksumFile);
}

TEST(CopyRun, AWriteFromASourceThatIsNoLongerARegularFileFailsWithoutBlocking) {
    TempDir card, dest;
    ASSERT_EQ(::mkfifo((card / "PIPE").c_str(), 0600), 0);
    marlox::LocalFS local(dest.path());
    EXPECT_ANY_THROW(local.writeFile("PIPE", card / "PIPE", 0, 0, nullptr, {}, {}));
    EXPECT_FALSE(fs::exists(dest / "PIPE"));
    fs::create_symlink(card / "PIPE", card / "LINK");
    EXPECT_ANY_THROW(local.writeFile("LINK", card / "LINK", 0, 0, nullptr, {}, {}));
}

TEST(CopyRun, AFolderThatCannotBeFlushedKeepsItsFilesOutOfTheDeliveredLists) {
    TempDir card, dest;
    card.write("CLIPS/A001.MOV", bytes(3000, 1));
    card.write("SOUND/A001.WAV", bytes(3000, 2));
    FlippingFS faulty(dest.path(), "");
    faulty.syncFailures["F/CLIPS"] = 100;
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .destFS = &faulty});

    EXPECT_FALSE(r.success);
    ASSERT_EQ(r.errors, 1);
    EXPECT_EQ(r.errorList[0].file, "F/CLIPS");
    EXPECT_EQ(r.errorList[0].phase, "copy");
    EXPECT_EQ(r.transferred, std::vector<std::string>{"F/SOUND/A001.WAV"});
    const auto warnings = r.warnings();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("could not be flushed") != std::string::npos && w.find("injected flush failure") != std::string::npos;
    }));
}

TEST(CopyRun, AFolderWhoseFlushReportedAWriteErrorStaysUndeliveredThoughALaterFlushSucceeds) {
    TempDir card, dest;
    card.write("CLIPS/A001.MOV", bytes(3000, 1));
    card.write("SOUND/A001.WAV", bytes(3000, 2));
    // The device loses the write-back of F/CLIPS once: its first flush reports EIO, and a flush
    // through a fresh descriptor afterwards has nothing left to report.
    const fs::path victim = dest / "F/CLIPS";
    marlox::test::FailingCalls calls;
    std::atomic<int> lost{0};
    calls.table->fsync = [&](int fd) {
        char target[4096] = {};
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n > 0 && fs::path(std::string(target, static_cast<std::size_t>(n))) == victim && lost++ == 0) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    };
    marlox::LocalFS local(dest.path(), {.calls = calls.table});
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .mode = CopyMode::pro, .destFS = &local});

    ASSERT_GE(lost.load(), 1) << "the folder was never flushed";
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.transferred, std::vector<std::string>{"F/SOUND/A001.WAV"});
    EXPECT_EQ(dest.read("F/CLIPS/A001.MOV"), card.read("CLIPS/A001.MOV")) << "the copy is kept";
    EXPECT_FALSE(r.checksumFile);
    const auto warnings = r.warnings();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("F/CLIPS") != std::string::npos && w.find("may not be on the medium") != std::string::npos;
    })) << testing::PrintToString(warnings);
}

// Small files are made durable a batch at a time. A batch whose flush fails fails each of its
// files with the reason; none of them is renamed into place and no working file is left.
TEST(CopyRun, AFailedBatchFlushFailsItsFilesAndPutsNoneInPlace) {
    TempDir card, dest;
    for (int i = 0; i < 6; ++i) card.write("DCIM/IMG_000" + std::to_string(i) + ".JPG", bytes(5000 + i, i));
    marlox::test::FailingCalls calls;
    calls.failFsync(EIO);
    marlox::LocalFS local(dest.path(), {.calls = calls.table});
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .mode = CopyMode::pro, .destFS = &local});

    EXPECT_FALSE(r.success);
    for (int i = 0; i < 6; ++i) {
        const std::string rel = "DCIM/IMG_000" + std::to_string(i) + ".JPG";
        EXPECT_NE(std::find(r.failedFiles.begin(), r.failedFiles.end(), rel), r.failedFiles.end()) << rel;
    }
    EXPECT_TRUE(r.transferred.empty());
    ASSERT_FALSE(r.errorList.empty());
    EXPECT_NE(r.errorList[0].text.english().find("errno 5"), std::string::npos) << r.errorList[0].text.english();
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(fs::exists(dest / ("F/DCIM/IMG_000" + std::to_string(i) + ".JPG")));
    EXPECT_TRUE(marlox::test::inFlightLeftovers(dest.path()).empty());
}

// The process dies while a batch is being flushed: the destination holds nothing of the batch's
// files where they can be made without a name, else their working names only, which a walk of it
// passes over; the next offload delivers every file.
TEST(CopyRun, ACrashMidBatchLeavesOnlyWorkingNamesTheWalkPassesOver) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "made without names" : "working names");
    TempDir card, dest, other;
    for (int i = 0; i < 5; ++i) card.write("DCIM/IMG_000" + std::to_string(i) + ".JPG", bytes(7000 + i, i));
    const pid_t child = ::fork();
    if (child == 0) {
        marlox::test::FailingCalls calls;
        if (!nameless) calls.withoutNamelessFiles();
        const auto die = [](int) -> int { ::_exit(9); };
        calls.table->syncfs = die;
        calls.table->fsync = [die](int fd) {
            struct stat info {};
            return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? die(fd) : ::fsync(fd);
        };
        marlox::LocalFS local(dest.path(), {.calls = calls.table});
        (void)performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                           .mode = CopyMode::pro, .destFS = &local});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the copy never flushed a batch";

    EXPECT_EQ(marlox::test::inFlightLeftovers(dest.path()).size(), nameless ? 0u : 5u);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(dest / ("F/DCIM/IMG_000" + std::to_string(i) + ".JPG")));
    const CopyResult walked = performCopy({.source = dest / "F", .destRoot = other.path(), .folderName = "W",
                                           .mode = CopyMode::pro});
    EXPECT_EQ(walked.totalFiles, 0) << "a working file was taken for footage";

    const CopyResult again = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                          .mode = CopyMode::pro});
    EXPECT_TRUE(again.success);
    EXPECT_EQ(again.transferred.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dest.read("F/DCIM/IMG_000" + std::to_string(i) + ".JPG"), bytes(7000 + i, i));
    EXPECT_EQ(marlox::test::inFlightLeftovers(dest.path()), std::vector<std::string>{})
        << "the next run left the crash's working files in the folder it wrote";
  }
}

// A run removes the working files an earlier crash left in the folders it writes, and nothing
// else: a link under a working name stays (and so does the file it points to), as do a folder
// under one, every other name, and working files in a folder the run does not write.
TEST(CopyRun, ARunRemovesTheWorkingFilesACrashLeftInTheFoldersItWrites) {
    TempDir card, dest, outside;
    card.write("DCIM/IMG_0001.JPG", bytes(7000, 1));
    card.write("CLIPS/A001.MOV", bytes(9000, 2));
    const std::string prefix(marlox::FileIO::workingNamePrefix);
    for (const std::string folder : {"F/", "F/DCIM/", "F/CLIPS/"})
        dest.write(folder + prefix + "6F1C2A90-0B4D-4E8A-9C43-5E2A1B7D0C11", "half a file");
    dest.write("F/DCIM/" + prefix + "0B4D", "");
    dest.write("Other/" + prefix + "0C11", "not a folder of this run");
    dest.write("F/DCIM/notes.txt", "not a working name");
    outside.write("keep.mov", "the file a link points to");
    fs::create_symlink(outside / "keep.mov", dest / ("F/DCIM/" + prefix + "LINK"));
    fs::create_directories(dest / ("F/CLIPS/" + prefix + "FOLDER"));

    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .mode = CopyMode::pro, .writeHashFile = true});
    ASSERT_TRUE(r.success);

    std::vector<std::string> left = marlox::test::inFlightLeftovers(dest.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"F/CLIPS/" + prefix + "FOLDER", "F/DCIM/" + prefix + "LINK",
                                              "Other/" + prefix + "0C11"}));
    EXPECT_TRUE(fs::is_symlink(dest / ("F/DCIM/" + prefix + "LINK")));
    EXPECT_EQ(outside.read("keep.mov"), "the file a link points to");
    EXPECT_EQ(dest.read("F/DCIM/notes.txt"), "not a working name");
    EXPECT_EQ(dest.read("F/CLIPS/A001.MOV"), card.read("CLIPS/A001.MOV"));
}

TEST(CopyRun, EveryFileADeadDestinationRefusesSaysWhy) {
    TempDir card, dest;
    for (const char* name : {"A001.MOV", "A002.MOV", "A003.MOV"}) card.write(name, bytes(3000, 1));
    // The drive stops taking new files after the first one.
    marlox::test::FailingCalls calls;
    std::atomic<int> created{0};
    calls.table->open = [&](const char* path, int flags, mode_t mode) {
        if (((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) && created++ >= 1) {
            errno = EIO;
            return -1;
        }
        return ::open(path, flags, mode);
    };
    marlox::LocalFS local(dest.path(), {.calls = calls.table});
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .destFS = &local});

    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.transferred, std::vector<std::string>{"F/A001.MOV"});
    ASSERT_EQ(r.errorList.size(), 2u);
    EXPECT_EQ(r.errorList[0].message(), "cannot create the in-flight file for F/A002.MOV: Input/output error");
    EXPECT_EQ(r.errorList[1].message(), "cannot create the in-flight file for F/A003.MOV: Input/output error");
}

TEST(CopyRun, AnAncestorFlushThatFailsOnceIsRetriedSilently) {
    TempDir card, dest;
    card.write("CLIPS/A001.MOV", bytes(3000, 1));
    FlippingFS faulty(dest.path(), "");
    faulty.syncFailures["F"] = 1;
    faulty.syncFailures[""] = 1;
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .destFS = &faulty});

    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.warningTexts.empty());
    EXPECT_EQ(faulty.syncFailures["F"], 0);
    EXPECT_EQ(faulty.syncFailures[""], 0);
}

TEST(CopyRun, ASourceFileGoneAfterTheScanFailsAloneAndTheRunGoesOn) {
    TempDir card, dest;
    card.write("A.MOV", bytes(3000, 1));
    card.write("B.MOV", bytes(3000, 2));
    card.write("C.MOV", bytes(3000, 3));
    bool removed = false;
    // The first cancel check comes after the scan, before any file is read.
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .shouldCancel = [&] {
                                          if (!removed) removed = fs::remove(card / "B.MOV");
                                          return false;
                                      }});

    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.copiedFiles, 2);
    ASSERT_EQ(r.errorList.size(), 1u);
    EXPECT_EQ(r.errorList[0].file, "B.MOV");
    EXPECT_EQ(r.errorList[0].phase, "copy");
    const auto warnings = r.warnings();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("File vanished before copy") != std::string::npos;
    }));
    EXPECT_FALSE(r.checksumFile);
    EXPECT_EQ(dest.read("F/C.MOV"), card.read("C.MOV"));
}

TEST(CopyRun, OnlyCopiesTheNamedFilesAndListsThoseNotFound) {
    TempDir card, dest;
    card.write("A.MOV", bytes(3000, 1));
    card.write("B.MOV", bytes(3000, 2));
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .only = std::set<std::string>{"B.MOV", "GONE.MOV"}});

    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.totalFiles, 1);
    EXPECT_EQ(r.onlyMissing, std::vector<std::string>{"GONE.MOV"});
    EXPECT_FALSE(fs::exists(dest / "F/A.MOV"));
    EXPECT_EQ(dest.read("F/B.MOV"), card.read("B.MOV"));
}

TEST(CopyRun, SameVolumeMoveRenamesFilesIntoPlace) {
    TempDir scratch;
    const fs::path card = scratch / "card";
    const fs::path dest = scratch / "dest";
    fs::create_directories(card / "CLIPS");
    fs::create_directories(dest);
    const std::string content = bytes(3000, 1);
    std::ofstream(card / "CLIPS/A001.MOV", std::ios::binary) << content;
    const CopyResult r = performCopy({.source = card, .destRoot = dest, .folderName = "F",
                                      .moveWhenSameVolume = true});

    ASSERT_TRUE(r.success);
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(r.consumedSource, std::vector<std::string>{"CLIPS/A001.MOV"});
    EXPECT_FALSE(fs::exists(card / "CLIPS/A001.MOV"));
    EXPECT_EQ(marlox::test::readFile(dest / "F/CLIPS/A001.MOV"), content);
    // Nothing was read, so no digest describes the run.
    EXPECT_FALSE(r.algorithm);
}

TEST(CopyRun, FilesAlreadyInPlaceNeedNoFreeSpace) {
    TempDir card, dest;
    makeCard(card);
    ASSERT_TRUE(performCopy(proRequest(card, dest)).success);
    CopyRequest again = proRequest(card, dest);
    again.destinationCapacity = marlox::DestinationCapacity::free(0);
    const CopyResult r = performCopy(again);

    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.skipped.size(), 11u);
}

TEST(CopyRun, FastModeDeliversWithoutDigestsOrLists) {
    TempDir card, dest;
    makeCard(card);
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .mode = CopyMode::verified, .doubleReadback = true});

    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.copiedFiles, 11);
    EXPECT_FALSE(r.algorithm);
    EXPECT_TRUE(r.checksumEntries.empty());
    EXPECT_FALSE(r.checksumFile);
    EXPECT_EQ(dest.read("F/CLIPS/A001.MOV"), card.read("CLIPS/A001.MOV"));
}

TEST(CopyRun, WorkingFilesThatACrashLeftAreNeitherCopiedNorListed) {
    TempDir card, dest;
    card.write("CLIPS/A001.MOV", bytes(3000, 1));
    // A card whose own record was being rewritten, and a delivered folder (copied on as a
    // source of its own) whose card record was being rewritten, when the power went.
    card.write("BACKUP/DAY1/A001.MOV", bytes(3000, 2));
    std::set<std::string> leftovers = marlox::test::crashDuringAtomicWrite(card / ".marlox-zidodev.json");
    const std::set<std::string> inFolder = marlox::test::crashDuringAtomicWrite(card / "BACKUP/DAY1/.marlox-card.json");
    ASSERT_EQ(leftovers.size(), 1u) << "the crashed write left no working file";
    ASSERT_EQ(inFolder.size(), 1u) << "the crashed write left no working file";
    leftovers.insert("BACKUP/DAY1/" + *inFolder.begin());

    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .mode = CopyMode::pro});

    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.totalFiles, 2);
    EXPECT_EQ(filesBelow(dest / "F/CLIPS"), std::vector<std::string>{"A001.MOV"});
    EXPECT_EQ(filesBelow(dest / "F/BACKUP"), std::vector<std::string>{"DAY1/A001.MOV"});
    for (const auto& entry : r.checksumEntries) EXPECT_EQ(leftovers.count(entry.rel), 0u) << entry.rel;
    ASSERT_TRUE(r.checksumFile);
    const std::string list = dest.read("F/" + *r.checksumFile);
    for (const std::string& name : leftovers)
        EXPECT_EQ(list.find(fs::path(name).filename().string()), std::string::npos) << name;
}

TEST(CopyRun, ASourceFileThatChangesWhileItIsCopiedFailsAndIsNeitherDeliveredNorListed) {
    struct Case {
        SourceChange how;
        std::size_t size;  // small files commit in the write window, large ones on their own
    };
    const Case cases[] = {{SourceChange::rewrittenInPlace, 3000}, {SourceChange::grown, 3000},
                          {SourceChange::replaced, 3000},         {SourceChange::rewrittenInPlace, 9'000'000},
                          {SourceChange::grown, 9'000'000},       {SourceChange::replaced, 9'000'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "change " << static_cast<int>(c.how) << ", " << c.size << " bytes");
        TempDir card, dest;
        card.write("A001.MOV", bytes(3000, 1));
        card.write("B002.MOV", bytes(c.size, 2));
        card.write("C003.MOV", bytes(3000, 3));
        std::atomic<bool> changed = false;
        CopyRequest request{.source = card.path(), .destRoot = dest.path(), .folderName = "F", .mode = CopyMode::pro};
        request.onProgress = [&](const marlox::CopyProgress& p) {
            if (changed || p.currentFile != "B002.MOV" || p.phase != marlox::TransferPhase::copy) return;
            changed = true;
            change(card / "B002.MOV", c.how);
        };
        // A small file is written on a batch's thread, which reports no progress: the change comes
        // when the file's bytes, already read, go to the destination.
        marlox::test::FailingCalls calls;
        std::atomic<bool> opened = false;
        calls.table->open = [&](const char* path, int flags, mode_t mode) {
            if (path == card / "B002.MOV") opened = true;
            return ::open(path, flags, mode);
        };
        calls.table->write = [&](int fd, const void* data, std::size_t count) {
            if (opened && !changed.exchange(true)) change(card / "B002.MOV", c.how);
            return ::write(fd, data, count);
        };
        marlox::LocalFS local(dest.path(), {.calls = calls.table});
        request.destFS = &local;
        const CopyResult r = performCopy(request);

        ASSERT_TRUE(changed);
        EXPECT_FALSE(r.success);
        ASSERT_EQ(r.errorList.size(), 1u);
        EXPECT_EQ(r.errorList[0].file, "B002.MOV");
        EXPECT_EQ(r.errorList[0].message(), "the source changed while it was being copied");
        EXPECT_EQ(r.transferred, (std::vector<std::string>{"F/A001.MOV", "F/C003.MOV"}));
        for (const auto& entry : r.checksumEntries) EXPECT_NE(entry.rel, "B002.MOV");
        EXPECT_EQ(filesBelow(dest.path()), (std::vector<std::string>{"F/A001.MOV", "F/C003.MOV"}));
    }
}

TEST(CopyRun, ASourceFileThatGrewAfterTheScanIsBlamedOnTheSource) {
    TempDir card, dest;
    card.write("A001.MOV", bytes(3000, 1));
    bool grown = false;
    // The first cancel check comes after the scan, before any file is read.
    const CopyResult r = performCopy({.source = card.path(), .destRoot = dest.path(), .folderName = "F",
                                      .mode = CopyMode::pro, .shouldCancel = [&] {
                                          if (!grown) change(card / "A001.MOV", SourceChange::grown);
                                          grown = true;
                                          return false;
                                      }});

    EXPECT_FALSE(r.success);
    ASSERT_EQ(r.errorList.size(), 1u);
    EXPECT_EQ(r.errorList[0].file, "A001.MOV");
    EXPECT_EQ(r.errorList[0].message(), "the source changed while it was being copied");
    EXPECT_TRUE(r.transferred.empty());
}

TEST(CopyRun, APulledCardIsToldOnceNamingTheFilesNotCopied) {
    TempDir scratch, dest;
    const fs::path card = scratch / "A001";
    fs::create_directories(card);
    if (::mount("card", card.c_str(), "tmpfs", 0, "size=64m") != 0)
        GTEST_SKIP() << "cannot mount a stand-in card here (needs root where mounts are allowed): "
                     << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{card};
    for (int i = 1; i <= 5; ++i) {
        fs::create_directories(card / "CLIPS");
        std::ofstream(card / ("CLIPS/C000" + std::to_string(i) + ".MOV"), std::ios::binary) << bytes(3000, i);
    }
    std::atomic<bool> pulled = false;
    CopyRequest request{.source = card, .destRoot = dest.path(), .folderName = "F", .mode = CopyMode::pro};
    // The card leaves its reader while the second clip is being copied (on its batch's thread).
    marlox::test::FailingCalls calls;
    calls.table->open = [&](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        if (path == card / "CLIPS/C0002.MOV" && !pulled) pulled = ::umount2(card.c_str(), MNT_DETACH) == 0;
        return fd;
    };
    marlox::LocalFS local(dest.path(), {.calls = calls.table});
    request.destFS = &local;
    const CopyResult r = performCopy(request);

    ASSERT_TRUE(pulled);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.transferred, std::vector<std::string>{"F/CLIPS/C0001.MOV"});
    EXPECT_EQ(r.failedFiles, (std::vector<std::string>{"CLIPS/C0002.MOV", "CLIPS/C0003.MOV", "CLIPS/C0004.MOV",
                                                       "CLIPS/C0005.MOV"}));
    std::vector<std::string> aboutFiles;  // the warnings that speak of the files
    for (const std::string& w : r.warnings())
        if (!w.starts_with("No manifest was written")) aboutFiles.push_back(w);
    EXPECT_EQ(aboutFiles, std::vector<std::string>{
                              "The card was disconnected while it was being copied, so this offload is INCOMPLETE: 4 "
                              "file(s) were not copied: CLIPS/C0002.MOV, CLIPS/C0003.MOV, CLIPS/C0004.MOV, "
                              "CLIPS/C0005.MOV"});
    EXPECT_FALSE(fs::exists(dest / "F/CLIPS/C0002.MOV"));
}
