#include "copy/Verification.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "LocalFSTestSupport.h"
#include "TempDir.h"
#include "copy/CopyLedger.h"
#include "destinations/LocalFS.h"
#include "io/FileHashing.h"
#include "text/Bidi.h"

using marlox::ChecksumEntry;
using marlox::ChecksumKind;
using marlox::CopyLedger;
using marlox::CopyMode;
using marlox::CopyProgress;
using marlox::EngineText;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::UnstableSource;
using marlox::CopyEngine::Placed;
using marlox::CopyEngine::ProgressCounters;
using marlox::CopyEngine::VerifyRun;
using marlox::test::footage;
using marlox::test::TempDir;
namespace CopyEngine = marlox::CopyEngine;
namespace Hashing = marlox::Hashing;
namespace Bidi = marlox::Bidi;
namespace fs = std::filesystem;

namespace {

using marlox::test::digestOf;

constexpr std::int64_t MiB = 1 << 20;

// A source folder and a destination folder with one file delivered into each.
struct Delivery {
    TempDir source;
    TempDir destRoot;
    LocalFS destination{destRoot.path()};
    CopyLedger ledger;

    // The source file "clip.mov" with `bytes`, the destination holding `destBytes` at "day/clip.mov"
    // (nothing when absent), and the record the run made when it copied it.
    Placed deliver(const std::string& bytes, const std::optional<std::string>& destBytes,
                   HashAlgorithm algo = HashAlgorithm::xxh128, std::int64_t order = 0) {
        const std::string name = "clip" + std::to_string(order) + ".mov";
        const fs::path src = source.write(name, bytes);
        if (destBytes) destRoot.write("day/" + name, *destBytes);
        Placed p;
        p.order = order;
        p.destRel = "day/" + name;
        p.setSrcRel(name);
        p.setManifestRel(name);
        p.src = src.string();
        p.size = static_cast<std::int64_t>(bytes.size());
        p.mtimeMs = 1'700'000'000'000;
        p.srcHash = digestOf(algo, bytes);
        return p;
    }

    VerifyRun run(CopyMode mode, bool doubleReadback = false, HashAlgorithm algo = HashAlgorithm::xxh128) {
        return {mode, algo, mode.hashes(), false, doubleReadback, 8 * MiB, &destination, nullptr, &ledger};
    }
};

std::vector<std::string> failureTexts(const CopyLedger& ledger) {
    std::vector<std::string> texts;
    for (const auto& e : ledger.snapshot().errorList) texts.push_back(e.text.english());
    return texts;
}

}  // namespace

TEST(Verification, DestinationCheckByMode) {
    const std::string content = footage(100, 3);
    std::string otherContent = content;
    otherContent[50] ^= 0x01;
    const struct Case {
        const char* name;
        CopyMode mode;
        std::optional<std::string> dest;
        bool dropSourceDigest;
        std::string failure;  // empty: passes
    } cases[] = {
        {"fast: same size, other bytes, passes", CopyMode::verified, otherContent, false, ""},
        {"fast: one byte short", CopyMode::verified, content.substr(0, 99), false,
         "size mismatch: expected 100 bytes, destination has 99"},
        {"source: missing", CopyMode::source, std::nullopt, false, "destination file is missing"},
        {"source: same size, other bytes, passes", CopyMode::source, otherContent, false, ""},
        {"pro: equal", CopyMode::pro, content, false, ""},
        {"pro: one byte short", CopyMode::pro, content.substr(0, 99), false,
         "size mismatch: expected 100 bytes, destination has 99"},
        {"pro: other bytes", CopyMode::pro, otherContent, false,
         "checksum mismatch: source " + digestOf(HashAlgorithm::xxh128, content) + " vs destination " +
             digestOf(HashAlgorithm::xxh128, otherContent)},
        {"pro: no source digest", CopyMode::pro, content, true,
         "checksum mismatch: source <none> vs destination " + digestOf(HashAlgorithm::xxh128, content)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Delivery d;
        Placed p = d.deliver(content, c.dest);
        if (c.dropSourceDigest) p.srcHash.reset();
        CopyEngine::checkPlaced(p, d.run(c.mode), CopyEngine::VerifyWay::inlineAfterLoop);

        const auto snapshot = d.ledger.snapshot();
        EXPECT_EQ(d.ledger.verifiedByteCount(), 100) << "failed files count as handled too";
        if (c.failure.empty()) {
            EXPECT_EQ(snapshot.errors, 0);
            EXPECT_EQ(d.ledger.verifiedOrderSet(), std::set<std::int64_t>{0});
            if (c.mode.hashes()) {
                ASSERT_EQ(d.ledger.orderedChecksums().size(), 1u);
                EXPECT_EQ(d.ledger.orderedChecksums()[0],
                          (ChecksumEntry{"clip0.mov", *p.srcHash, 100, p.mtimeMs}));
            } else {
                EXPECT_TRUE(d.ledger.orderedChecksums().empty());
            }
            EXPECT_EQ(d.ledger.orderedContentProven().size(), c.mode == CopyMode::pro ? 1u : 0u);
        } else {
            EXPECT_EQ(failureTexts(d.ledger), std::vector<std::string>{c.failure});
            ASSERT_EQ(snapshot.errorList.size(), 1u);
            EXPECT_EQ(snapshot.errorList[0].phase, "verify");
            EXPECT_EQ(snapshot.failedFiles, std::vector<std::string>{"clip0.mov"});
            EXPECT_TRUE(d.ledger.verifiedOrderSet().empty());
            EXPECT_TRUE(d.ledger.orderedChecksums().empty());
            EXPECT_TRUE(d.ledger.orderedContentProven().empty());
        }
    }
}

TEST(Verification, EmptyFilePassesEveryMode) {
    for (CopyMode mode : {CopyMode::verified, CopyMode::source, CopyMode::pro}) {
        for (bool doubleReadback : {false, true}) {
            SCOPED_TRACE(std::string(mode.rawValue()) + (doubleReadback ? " with double read-back" : ""));
            Delivery d;
            const Placed p = d.deliver("", std::string());
            CopyEngine::checkPlaced(p, d.run(mode, doubleReadback), CopyEngine::VerifyWay::inlineAfterLoop);
            EXPECT_EQ(d.ledger.errorCount(), 0);
            EXPECT_EQ(d.ledger.verifiedOrderSet().size(), 1u);
            EXPECT_TRUE(d.ledger.snapshot().unstable.empty());
        }
    }
    EXPECT_EQ(CopyEngine::doubleReadbackBytes(8 * MiB, 0), 8 * MiB);
    EXPECT_EQ(CopyEngine::doubleReadbackBytes(8 * MiB, 100), MiB);
    EXPECT_EQ(CopyEngine::doubleReadbackBytes(8 * MiB, 3 * MiB), 3 * MiB);
    EXPECT_EQ(CopyEngine::doubleReadbackBytes(8 * MiB, 20 * MiB), 8 * MiB);
}

// A copy written through the destination, then one byte of it flipped on the disk: Pro reads it
// back from the medium and must see the flip.
TEST(Verification, ProFindsAByteFlippedAfterTheWrite) {
    Delivery d;
    const std::string content = footage(3 * MiB + 17, 9);
    Placed p = d.deliver(content, std::nullopt);
    const auto hasher = Hashing::makeHasher(HashAlgorithm::xxh128);
    d.destination.writeFile(p.destRel, p.src, p.size, p.mtimeMs, hasher, [] { return false; }, {});
    ASSERT_EQ(hasher->finalizeHex(), *p.srcHash);
    {
        std::fstream file(d.destRoot / p.destRel, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(2 * MiB + 5);
        file.put(static_cast<char>(content[2 * MiB + 5] ^ 0x20));
    }
    CopyEngine::verifyPlaced(p, CopyMode::pro, HashAlgorithm::xxh128, true, false, false, d.destination, 8 * MiB,
                             nullptr, d.ledger);

    const auto texts = failureTexts(d.ledger);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("checksum mismatch: source " + *p.srcHash + " vs")) << texts[0];
    // Digests stand isolated inside the sentence, so they read whole in right-to-left languages.
    const auto snapshot = d.ledger.snapshot();
    const auto& args = snapshot.errorList.at(0).text.payload().args;
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(*args[0].string(), Bidi::isolated(*p.srcHash));
    EXPECT_TRUE(d.ledger.orderedChecksums().empty());
    EXPECT_TRUE(d.ledger.orderedContentProven().empty());
    EXPECT_TRUE(d.ledger.verifiedOrderSet().empty());
}

TEST(Verification, PassedFileRecordsLegacyEntryAndFingerprint) {
    Delivery d;
    const std::string content = footage(4096, 5);
    Placed p = d.deliver(content, content);
    p.legacyHash = digestOf(HashAlgorithm::md5, content);
    marlox::Fingerprint::Ledger fingerprints;
    CopyEngine::verifyPlaced(p, CopyMode::pro, HashAlgorithm::xxh128, true, true, false, d.destination, 8 * MiB,
                             &fingerprints, d.ledger);

    EXPECT_EQ(d.ledger.errorCount(), 0);
    EXPECT_EQ(d.ledger.orderedLegacy(), (std::vector<ChecksumEntry>{{"clip0.mov", *p.legacyHash, 4096, p.mtimeMs}}));
    const auto fp = fingerprints.snapshot();
    // One outcome for the one file, whatever the test volume does with extended attributes.
    EXPECT_EQ(fp.written + fp.failed + fp.skipped + (fp.volumeRefusal ? 1 : 0) + (fp.notApplicable ? 1 : 0), 1);
    EXPECT_EQ(fp.kind, ChecksumKind(HashAlgorithm::xxh128));
}

TEST(Verification, FailedProCheckWritesNoFingerprint) {
    Delivery d;
    const std::string content = footage(4096, 5);
    std::string other = content;
    other[0] ^= 1;
    const Placed p = d.deliver(content, other);
    marlox::Fingerprint::Ledger fingerprints;
    CopyEngine::verifyPlaced(p, CopyMode::pro, HashAlgorithm::xxh128, true, false, false, d.destination, 8 * MiB,
                             &fingerprints, d.ledger);
    EXPECT_EQ(d.ledger.errorCount(), 1);
    EXPECT_EQ(fingerprints.snapshot(), marlox::Fingerprint::Ledger::Snapshot{});
}

// The card giving other bytes the second time, or none: the copy matched a read that the card
// does not stand by, so the file fails on the source's account and nothing vouches for it.
TEST(Verification, DoubleReadBackFailsAFileTheCardDoesNotGiveTwice) {
    const struct {
        const char* name;
        bool unreadable;
        std::string reasonStart;
        std::string sentenceStart;
    } cases[] = {
        {"re-read differs", false, "the card returned DIFFERENT bytes on a second read",
         "Source unstable (re-read differs): clip0.mov"},
        {"re-read fails", true, "the card would not give the bytes back a second time (",
         "Source could NOT be re-read for the double read-back, so this file's stability is UNPROVEN."},
    };
    for (const auto& c : cases)
        for (CopyMode mode : {CopyMode::source, CopyMode::pro}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::string(mode.rawValue()));
            Delivery d;
            const std::string content = footage(2 * MiB, 4);
            Placed p = d.deliver(content, content);
            p.legacyHash = digestOf(HashAlgorithm::md5, content);
            if (c.unreadable) {
                fs::remove(p.src);
            } else {
                std::string changed = content;
                changed[MiB] ^= 0x40;
                d.source.write(std::string(p.srcRel()), changed);
            }
            marlox::Fingerprint::Ledger fingerprints;
            CopyEngine::verifyPlaced(p, mode, HashAlgorithm::xxh128, true, true, true, d.destination, 8 * MiB,
                                     &fingerprints, d.ledger);
            const auto snapshot = d.ledger.snapshot();
            EXPECT_EQ(snapshot.errors, 1);
            ASSERT_EQ(snapshot.errorList.size(), 1u);
            EXPECT_EQ(snapshot.errorList[0].file, "clip0.mov");
            EXPECT_EQ(snapshot.errorList[0].phase, "stability");
            EXPECT_TRUE(snapshot.errorList[0].text.english().starts_with(c.sentenceStart));
            EXPECT_EQ(snapshot.failedFiles, std::vector<std::string>{"clip0.mov"});
            ASSERT_EQ(snapshot.unstable.size(), 1u);
            EXPECT_TRUE(snapshot.unstable[0].reason.starts_with(c.reasonStart)) << snapshot.unstable[0].reason;
            ASSERT_EQ(snapshot.warnings.size(), 1u);
            EXPECT_TRUE(snapshot.warnings[0].english().starts_with(c.sentenceStart));
            // No list, legacy list, fingerprint or proof vouches for it.
            EXPECT_TRUE(d.ledger.orderedChecksums().empty());
            EXPECT_TRUE(d.ledger.orderedLegacy().empty());
            EXPECT_TRUE(d.ledger.verifiedOrderSet().empty());
            EXPECT_TRUE(d.ledger.orderedContentProven().empty());
            EXPECT_EQ(fingerprints.snapshot(), marlox::Fingerprint::Ledger::Snapshot{});
            EXPECT_EQ(d.ledger.verifiedByteCount(), 2 * MiB);  // handled, as every failed file is
        }
}

TEST(Verification, NoSecondReadWithoutSourceDigests) {
    // Fast takes no source digest, so the double read-back has nothing to compare with.
    Delivery d;
    const std::string content = footage(1000, 4);
    Placed p = d.deliver(content, content);
    p.srcHash.reset();
    fs::remove(p.src);
    CopyEngine::verifyPlaced(p, CopyMode::verified, HashAlgorithm::xxh128, false, false, true, d.destination, 8 * MiB,
                             nullptr, d.ledger);
    EXPECT_TRUE(d.ledger.snapshot().unstable.empty());
    EXPECT_EQ(d.ledger.verifiedOrderSet().size(), 1u);
}

// The second read must come from the card: the source's cached pages are dropped and the read
// goes past the cache, so none of the file is left in memory after it.
TEST(Verification, DoubleReadBackDoesNotReadThePageCache) {
    Delivery d;
    if (marlox::test::isMemoryBacked(d.source.path()))
        GTEST_SKIP() << "the temporary folder is in memory (tmpfs): its pages cannot leave the cache";
    const std::string content = footage(4 * MiB, 12);
    const Placed p = d.deliver(content, content);
    ASSERT_EQ(Hashing::hashFile(p.src, HashAlgorithm::xxh128, false).digest, *p.srcHash);  // now cached
    const auto before = marlox::test::residentPages(p.src);
    if (!before || *before == 0) GTEST_SKIP() << "this volume does not show page-cache residency";

    CopyEngine::verifyPlaced(p, CopyMode::source, HashAlgorithm::xxh128, true, false, true, d.destination, 8 * MiB,
                             nullptr, d.ledger);
    EXPECT_TRUE(d.ledger.snapshot().unstable.empty());
    EXPECT_EQ(marlox::test::residentPages(p.src), std::optional<std::size_t>(0));
}

TEST(Verification, TrailingOnlyWhereTheDestinationAllowsItAndWithoutDoubleReadBack) {
    TempDir root;
    LocalFS local(root.path());
    EXPECT_TRUE(CopyEngine::usesTrailingVerifier(local, false));
    EXPECT_FALSE(CopyEngine::usesTrailingVerifier(local, true));
}

TEST(Verification, UncachedFirstReadWarningWording) {
    EXPECT_EQ(CopyEngine::uncachedFirstReadUnavailableWarning().english(),
              "The double source read-back could not keep the copy's first read of the card out of memory on this "
              "destination, so its second read may have been answered from memory rather than from the card. Its "
              "stability findings are weaker than they read.");
}

TEST(VerifyInline, ChecksWrittenFilesInOrderWithProgress) {
    Delivery d;
    std::vector<Placed> placed;
    placed.push_back(d.deliver(footage(300, 1), footage(300, 1), HashAlgorithm::xxh128, 0));
    Placed moved = d.deliver(footage(200, 2), std::nullopt, HashAlgorithm::xxh128, 1);
    moved.viaMove = true;  // its destination is not even there: a rename is never read back
    placed.push_back(moved);
    placed.push_back(d.deliver(footage(500, 3), footage(499, 3), HashAlgorithm::xxh128, 2));

    std::vector<std::pair<std::string, std::int64_t>> reports;
    ProgressCounters counters;
    const bool canceled = CopyEngine::verifyInline(
        placed, false, d.run(CopyMode::pro), counters, [] { return false; },
        [&](const CopyProgress& progress) {
            EXPECT_EQ(progress.verifyTotalBytes, 800);
            reports.emplace_back(progress.currentFile, progress.verifiedBytes);
        });
    EXPECT_FALSE(canceled);
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, std::int64_t>>{{"clip0.mov", 300}, {"clip2.mov", 800}}));
    EXPECT_EQ(d.ledger.verifiedOrderSet(), std::set<std::int64_t>{0});
    EXPECT_EQ(d.ledger.snapshot().failedFiles, std::vector<std::string>{"clip2.mov"});
}

TEST(VerifyInline, CancelLeavesTheRestUnchecked) {
    Delivery d;
    std::vector<Placed> placed;
    for (int i = 0; i < 3; ++i) placed.push_back(d.deliver(footage(100, i), footage(100, i), HashAlgorithm::xxh128, i));
    int asked = 0;
    const bool canceled = CopyEngine::verifyInline(
        placed, false, d.run(CopyMode::pro), {}, [&] { return ++asked > 1; }, {});
    EXPECT_TRUE(canceled);
    EXPECT_EQ(d.ledger.verifiedOrderSet(), std::set<std::int64_t>{0});
    EXPECT_EQ(d.ledger.verifiedByteCount(), 100);
    EXPECT_EQ(d.ledger.errorCount(), 0);
}

TEST(VerifyInline, AllRenamedUnderSameVolumeMoveSkipsVerification) {
    Delivery d;
    Placed moved = d.deliver(footage(100, 1), std::nullopt);
    moved.viaMove = true;
    int reports = 0;
    int asked = 0;
    EXPECT_FALSE(CopyEngine::verifyInline({moved}, true, d.run(CopyMode::pro), {}, [&] { return ++asked, false; },
                                          [&](const CopyProgress&) { ++reports; }));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(d.ledger.errorCount(), 0);
}

namespace {

// A local destination that has no way to read its sources past the page cache.
class CachedReadsOnly final : public marlox::DestinationFS {
public:
    explicit CachedReadsOnly(fs::path root) : inner_(std::move(root)) {}
    std::string displayPath(std::string_view d) const override { return inner_.displayPath(d); }
    bool reusesManifest() const override { return true; }
    bool mtimeReliable() const override { return true; }
    void mkdir(std::string_view rel, std::optional<std::int64_t> t) override { inner_.mkdir(rel, t); }
    bool exists(std::string_view rel) override { return inner_.exists(rel); }
    std::optional<marlox::DestStat> stat(std::string_view rel) override { return inner_.stat(rel); }
    void writeFile(std::string_view rel, const fs::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const marlox::HasherPtr& h, const marlox::CancelCheck& c, const marlox::ByteCallback& b) override {
        inner_.writeFile(rel, src, size, mtimeMs, h, c, b);
    }
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override { return inner_.readBackHash(rel, algo); }
    marlox::DataWrite writeData(std::string_view rel, std::string_view bytes) override {
        return inner_.writeData(rel, bytes);
    }

private:
    LocalFS inner_;
};

}  // namespace

TEST(Verification, CopyReadsTheSourcePastTheCacheForTheDoubleReadBack) {
    TempDir root;
    const struct Case {
        const char* name;
        bool local, hashing, doubleReadback;
        bool uncachedVariant, warned;
    } cases[] = {
        {"local with double read-back", true, true, true, true, false},
        {"local without", true, true, false, false, false},
        {"fast takes no digests to compare", true, false, true, false, false},
        {"no uncached variant", false, true, true, false, true},
        {"no variant, none asked", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyLedger ledger;
        std::shared_ptr<marlox::DestinationFS> given;
        if (c.local)
            given = std::make_shared<LocalFS>(root.path());
        else
            given = std::make_shared<CachedReadsOnly>(root.path());
        const auto chosen = CopyEngine::destinationForCopy(given, c.hashing, c.doubleReadback, ledger);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen != given, c.uncachedVariant);
        if (const auto* local = dynamic_cast<const LocalFS*>(chosen.get())) {
            EXPECT_EQ(local->uncachedSourceReads(), c.uncachedVariant);
        }
        const auto warnings = ledger.snapshot().warnings;
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(warnings[0], CopyEngine::uncachedFirstReadUnavailableWarning());
        }
    }
}
