// One source to several local destinations: one shared read when the destinations agree,
// independent copies when they do not.
#include "copy/FanOutCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include <sys/xattr.h>

#include "ASCMHLFolderCheck.h"
#include "TempDir.h"

using namespace marlox;
namespace fs = std::filesystem;

namespace {

struct Card {
    test::TempDir dir;
    std::shared_ptr<SourceReadCounter> reads = std::make_shared<SourceReadCounter>();

    Card() {
        dir.write("A001/CLIPS/A001C001.MOV", std::string(400000, 'a'));
        dir.write("A001/CLIPS/A001C002.MOV", std::string(3000, 'b'));
        dir.write("A001/DCIM/IMG_0001.JPG", std::string(20000, 'c'));
        fs::create_directories(dir / "one");
        fs::create_directories(dir / "two");
    }

    CopyEngine::FanOutRequest request(std::vector<std::string> roots) {
        CopyEngine::FanOutRequest r;
        r.source = dir / "A001";
        r.folderName = "A001";
        r.mode = CopyMode::pro;
        r.algo = HashAlgorithm::xxh64;
        r.sourceReads = reads;
        for (const auto& root : roots) r.destinations.push_back({dir / root, DestinationCapacity(), {}, {}});
        return r;
    }
};

void expectDelivered(const fs::path& folder) {
    EXPECT_EQ(test::readFile(folder / "CLIPS/A001C002.MOV"), std::string(3000, 'b'));
    EXPECT_EQ(fs::file_size(folder / "CLIPS/A001C001.MOV"), 400000u);
    EXPECT_TRUE(fs::exists(folder / "A001.xxh"));
}

}  // namespace

TEST(FanOutCopy, AgreeingDestinationsShareOneReadOfTheSource) {
    Card s;
    const auto results = CopyEngine::performFanOutCopy(s.request({"one", "two"}));
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) EXPECT_EQ(r.errors, 0);
    expectDelivered(s.dir / "one/A001");
    expectDelivered(s.dir / "two/A001");
    EXPECT_EQ(s.reads->maxOpensOfAnyFile(), 1);  // each card file opened once for both copies
    EXPECT_EQ(s.reads->distinctFiles(), 3);
}

TEST(FanOutCopy, DisagreeingDestinationsAreCopiedIndependently) {
    Card s;
    s.dir.write("one/A001/CLIPS/A001C002.MOV", "something else");  // only on the first root
    const auto results = CopyEngine::performFanOutCopy(s.request({"one", "two"}));
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(test::readFile(s.dir / "one/A001/CLIPS/A001C002.MOV"), "something else");  // never replaced
    EXPECT_EQ(test::readFile(s.dir / "one/A001/CLIPS/A001C002 2.MOV"), std::string(3000, 'b'));
    expectDelivered(s.dir / "two/A001");
    EXPECT_EQ(s.reads->maxOpensOfAnyFile(), 2);  // each run read the card for itself
}

TEST(FanOutCopy, NoDestinationsAndOneDestination) {
    Card s;
    EXPECT_TRUE(CopyEngine::performFanOutCopy(s.request({})).empty());
    EXPECT_EQ(s.reads->total(), 0);
    const auto one = CopyEngine::performFanOutCopy(s.request({"one"}));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].errors, 0);
    expectDelivered(s.dir / "one/A001");
    EXPECT_EQ(s.reads->distinctFiles(), 3);  // the caller's counter reached the run's destination
}

// One shared pass writes one generation on every destination, each declaring the lists and
// records that lie beside the footage there.
TEST(FanOutCopy, EachDestinationsHistoryKnowsEveryFileInItsFolder) {
    Card s;
    auto request = s.request({"one", "two"});
    request.writeASCMHL = true;
    const auto results = CopyEngine::performFanOutCopy(request);
    ASSERT_EQ(results.size(), 2u);
    for (const char* root : {"one", "two"}) {
        SCOPED_TRACE(root);
        const fs::path folder = s.dir / root / "A001";
        std::ofstream(folder / "Transfer Log A001_2024-03-05.txt") << "receipt";
        std::ofstream(folder / ".marlox-card.json") << "{}";
        const auto check = test::checkASCMHLFolder(folder);
        if (!check) GTEST_SKIP() << "git and xmllint are needed to check the folder as a standard tool would";
        EXPECT_TRUE(fs::exists(folder / "ascmhl/ascmhl_chain.xml"));
        EXPECT_EQ(check->unknown, std::vector<std::string>{});
        EXPECT_EQ(check->schemaErrors, std::vector<std::string>{});
    }
}

TEST(FanOutCopy, ASourceFileWrittenToDuringTheSharedReadReachesNoDestination) {
    Card s;
    // Large enough to stream on the run's own thread, which reports its progress as it goes.
    s.dir.write("A001/CLIPS/A001C001.MOV", std::string(9'000'000, 'a'));
    auto request = s.request({"one", "two"});
    const fs::path victim = s.dir / "A001/CLIPS/A001C001.MOV";
    bool written = false;
    request.destinations[0].onProgress = [&](const CopyProgress& p) {
        if (written || p.currentFile != "CLIPS/A001C001.MOV" || p.phase != TransferPhase::copy) return;
        written = true;
        std::ofstream(victim, std::ios::binary | std::ios::in | std::ios::out) << 'z';  // same size
    };
    const auto results = CopyEngine::performFanOutCopy(request);

    ASSERT_TRUE(written);
    ASSERT_EQ(results.size(), 2u);
    for (const char* root : {"one", "two"}) {
        SCOPED_TRACE(root);
        const CopyResult& r = results[std::string(root) == "one" ? 0 : 1];
        ASSERT_EQ(r.errorList.size(), 1u);
        EXPECT_EQ(r.errorList[0].file, "CLIPS/A001C001.MOV");
        EXPECT_EQ(r.errorList[0].message(), "the source changed while it was being copied");
        EXPECT_FALSE(fs::exists(s.dir / root / "A001/CLIPS/A001C001.MOV"));
        EXPECT_EQ(test::readFile(s.dir / root / "A001/CLIPS/A001C002.MOV"), std::string(3000, 'b'));
    }
}

namespace {

// Whether the delivered file carries a fingerprint attribute.
bool hasFingerprint(const fs::path& file) {
    return ::getxattr(file.c_str(), "user.com.marlox.zidodev.hash.xxh64", nullptr, 0) > 0;
}

std::string withFlippedByte(std::string bytes) {
    bytes[bytes.size() / 2] ^= 0x10;
    return bytes;
}

}  // namespace

// A reader that handed the copy other bytes than it hands the double read-back: those files fail
// on the card's account, no list, MHL, ASC MHL or fingerprint vouches for them, and their copies
// leave the final names; once the reader is fixed a re-run proves every file.
TEST(FanOutCopy, FilesTheCardDoesNotGiveTwiceAreNeitherProvenNorLeftUnderTheirNames) {
    for (const std::vector<std::string>& roots : {std::vector<std::string>{"one"}, {"one", "two"}}) {
        SCOPED_TRACE(roots.size());
        Card s;
        const std::string truth = std::string(20000, 'c');
        // The last file in the run's order, so the reader is fixed before its second read.
        s.dir.write("A001/DCIM/IMG_0001.JPG", withFlippedByte(truth));  // what the first read gets
        CopyEngine::FanOutRequest request = s.request(roots);
        request.doubleReadback = true;
        request.writeFingerprints = true;
        request.writeClassicMHL = true;
        request.writeASCMHL = true;
        std::atomic<bool> fixed = false;
        for (auto& d : request.destinations)
            d.onProgress = [&](const CopyProgress& p) {
                if (p.phase == TransferPhase::verify && !fixed.exchange(true)) s.dir.write("A001/DCIM/IMG_0001.JPG", truth);
            };
        const auto results = CopyEngine::performFanOutCopy(request);
        ASSERT_TRUE(fixed);
        ASSERT_EQ(results.size(), roots.size());
        for (std::size_t i = 0; i < roots.size(); ++i) {
            const CopyResult& r = results[i];
            const fs::path folder = s.dir / roots[i] / "A001";
            EXPECT_FALSE(r.success);
            ASSERT_EQ(r.errorList.size(), 1u);
            EXPECT_EQ(r.errorList[0].file, "DCIM/IMG_0001.JPG");
            EXPECT_EQ(r.errorList[0].phase, "stability");
            EXPECT_EQ(r.errorList[0].message(), "Source unstable (re-read differs): DCIM/IMG_0001.JPG");
            EXPECT_EQ(r.unstable, std::vector<std::string>{"DCIM/IMG_0001.JPG"});
            for (const auto& entry : r.checksumEntries) EXPECT_NE(entry.rel, "DCIM/IMG_0001.JPG");
            EXPECT_EQ(std::count(r.transferred.begin(), r.transferred.end(), "A001/DCIM/IMG_0001.JPG"), 0);
            // The kept bytes are under a name nobody takes for the clip; no list names either.
            EXPECT_FALSE(fs::exists(folder / "DCIM/IMG_0001.JPG"));
            EXPECT_EQ(test::readFile(folder / "DCIM/IMG_0001.JPG.unproven"), withFlippedByte(truth));
            EXPECT_FALSE(hasFingerprint(folder / "DCIM/IMG_0001.JPG.unproven"));
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (!entry.is_regular_file() || entry.path().parent_path().filename() == "DCIM") continue;
                EXPECT_EQ(test::readFile(entry.path()).find("IMG_0001.JPG"), std::string::npos) << entry.path();
            }
        }

        // The reader fixed: the re-run copies the clip under its name and proves everything.
        for (auto& d : request.destinations) d.onProgress = {};
        for (const auto& r : CopyEngine::performFanOutCopy(request)) EXPECT_TRUE(r.success) << r.errors;
        for (const auto& root : roots) {
            EXPECT_EQ(test::readFile(s.dir / root / "A001/DCIM/IMG_0001.JPG"), truth);
            EXPECT_TRUE(fs::exists(s.dir / root / "A001/DCIM/IMG_0001.JPG.unproven"));  // kept, never removed
        }
    }
}
