#include "copy/TrailingVerifier.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "LocalFSTestSupport.h"
#include "TempDir.h"
#include "copy/CopyLedger.h"
#include "destinations/LocalFS.h"

using marlox::CopyLedger;
using marlox::CopyMode;
using marlox::CopyProgress;
using marlox::DestinationFS;
using marlox::DestStat;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::CopyEngine::Placed;
using marlox::CopyEngine::ProgressCounters;
using marlox::CopyEngine::TrailingVerifier;
using marlox::test::footage;
using marlox::test::TempDir;
namespace Hashing = marlox::Hashing;
namespace fs = std::filesystem;

namespace {

// A local destination whose checks of one chosen file wait until the test opens a gate, and
// which notes the name of the thread each check ran on.
class GatedDestination final : public DestinationFS {
public:
    explicit GatedDestination(fs::path root) : inner_(std::move(root)) {}

    void holdAt(std::string rel) { held_ = std::move(rel); }
    void open() {
        {
            const std::lock_guard guard(m_);
            opened_ = true;
        }
        cv_.notify_all();
    }
    // Blocks until a check is waiting at the gate.
    void awaitArrival() {
        std::unique_lock guard(m_);
        cv_.wait(guard, [this] { return arrived_; });
    }
    std::vector<std::string> threadNames() {
        const std::lock_guard guard(m_);
        return names_;
    }

    std::string displayPath(std::string_view dirRel) const override { return inner_.displayPath(dirRel); }
    bool reusesManifest() const override { return true; }
    bool mtimeReliable() const override { return true; }
    void mkdir(std::string_view rel, std::optional<std::int64_t> t) override { inner_.mkdir(rel, t); }
    bool exists(std::string_view rel) override { return inner_.exists(rel); }
    std::optional<DestStat> stat(std::string_view rel) override {
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        std::unique_lock guard(m_);
        names_.emplace_back(name);
        if (rel == held_) {
            arrived_ = true;
            cv_.notify_all();
            cv_.wait(guard, [this] { return opened_; });
        }
        guard.unlock();
        return inner_.stat(rel);
    }
    void writeFile(std::string_view rel, const fs::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const marlox::HasherPtr& hasher, const marlox::CancelCheck& cancel,
                   const marlox::ByteCallback& onBytes) override {
        inner_.writeFile(rel, src, size, mtimeMs, hasher, cancel, onBytes);
    }
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override { return inner_.readBackHash(rel, algo); }
    marlox::DataWrite writeData(std::string_view rel, std::string_view bytes) override {
        return inner_.writeData(rel, bytes);
    }
    bool supportsConcurrentVerify() const override { return true; }

private:
    LocalFS inner_;
    std::mutex m_;
    std::condition_variable cv_;
    std::string held_;
    bool arrived_ = false;
    bool opened_ = false;
    std::vector<std::string> names_;
};

struct VerifyingRun {
    TempDir source;
    TempDir destRoot;
    std::shared_ptr<GatedDestination> destination = std::make_shared<GatedDestination>(destRoot.path());
    CopyLedger ledger;

    // A delivered file (source and an identical copy at the destination, or a corrupted one).
    Placed deliver(int order, std::int64_t size, bool corrupt = false) {
        const std::string name = "C" + std::to_string(order) + ".mov";
        const std::string bytes = footage(static_cast<std::size_t>(size), static_cast<std::uint32_t>(order) + 1);
        std::string copy = bytes;
        if (corrupt) copy[0] ^= 1;
        Placed p;
        p.order = order;
        p.srcRel = name;
        p.destRel = "reel/" + name;
        p.setManifestRel(name);
        p.src = source.write(name, bytes).string();
        destRoot.write(p.destRel, copy);
        p.size = size;
        const auto hasher = Hashing::makeHasher(HashAlgorithm::xxh64);
        hasher->update(bytes);
        p.srcHash = hasher->finalizeHex();
        return p;
    }
    std::unique_ptr<TrailingVerifier> verifier(CopyMode mode = CopyMode::pro) {
        return std::make_unique<TrailingVerifier>(destination, mode, HashAlgorithm::xxh64, mode.hashes(), false,
                                                  nullptr, ledger);
    }
};

}  // namespace

TEST(TrailingVerifier, ChecksEveryFileOnItsOwnThreadAndDrains) {
    VerifyingRun run;
    auto verifier = run.verifier();
    std::int64_t handed = 0;
    for (int i = 0; i < 6; ++i) {
        const Placed p = run.deliver(i, 1000 + i * 4096, i == 4);
        ASSERT_TRUE(verifier->enqueue(p));
        handed += p.size;
    }
    ProgressCounters counters;
    counters.verifyTotalBytes = handed;
    std::vector<CopyProgress> reports;
    const bool canceled =
        verifier->drain(false, counters, [] { return false; }, [&](const CopyProgress& p) { reports.push_back(p); });

    EXPECT_FALSE(canceled);
    EXPECT_EQ(verifier->pending(), 0);
    EXPECT_EQ(run.ledger.verifiedOrderSet(), (std::set<std::int64_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(run.ledger.snapshot().failedFiles, std::vector<std::string>{"C4.mov"});
    EXPECT_EQ(run.ledger.verifiedByteCount(), handed);
    ASSERT_EQ(run.ledger.orderedContentProven().size(), 5u);
    EXPECT_EQ(run.ledger.orderedChecksums().size(), 5u);
    // The last report names no file and has no speed.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().currentFile, "");
    EXPECT_EQ(reports.back().verifiedBytes, handed);
    EXPECT_EQ(reports.back().speed, 0);
    for (const std::string& name : run.destination->threadNames()) EXPECT_EQ(name, TrailingVerifier::threadName);
    EXPECT_LE(std::string(TrailingVerifier::threadName).size(), 15u);
}

TEST(TrailingVerifier, NothingAcceptedAfterClose) {
    VerifyingRun run;
    auto verifier = run.verifier();
    verifier->close();
    EXPECT_FALSE(verifier->enqueue(run.deliver(0, 10)));
    EXPECT_EQ(verifier->pending(), 0);
    EXPECT_TRUE(verifier->waitIdle(0.05));
    verifier->sync();
    EXPECT_TRUE(run.ledger.verifiedOrderSet().empty());
}

// The first file is held inside its check; the run is canceled while draining, and the gate is
// opened only once the verifier has been abandoned: the held file finishes, the queued ones are
// dropped unchecked.
TEST(TrailingVerifier, CancelDuringTheDrainSkipsQueuedFiles) {
    VerifyingRun run;
    run.destination->holdAt("reel/C0.mov");
    auto verifier = run.verifier();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(verifier->enqueue(run.deliver(i, 500)));
    run.destination->awaitArrival();
    EXPECT_EQ(verifier->currentFile(), (std::pair<std::string, std::int64_t>{"C0.mov", 500}));

    ProgressCounters counters;
    counters.verifyTotalBytes = 2000;
    const bool canceled = verifier->drain(
        false, counters, [] { return true; },
        [&](const CopyProgress& p) {
            if (!p.currentFile.empty()) run.destination->open();
        });

    EXPECT_TRUE(canceled);
    EXPECT_EQ(verifier->pending(), 0);
    EXPECT_FALSE(verifier->enqueue(run.deliver(9, 10)));
    EXPECT_EQ(run.ledger.verifiedOrderSet(), std::set<std::int64_t>{0});
    EXPECT_EQ(run.ledger.verifiedByteCount(), 500);
    EXPECT_EQ(run.ledger.errorCount(), 0);
}

TEST(TrailingVerifier, CanceledCopyLoopAbandonsBeforeDraining) {
    VerifyingRun run;
    run.destination->holdAt("reel/C0.mov");
    auto verifier = run.verifier(CopyMode::source);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(verifier->enqueue(run.deliver(i, 100)));
    run.destination->awaitArrival();
    // The gate opens only after the drain has abandoned the verifier.
    EXPECT_FALSE(verifier->drain(true, {}, [] { return false; }, [&](const CopyProgress&) { run.destination->open(); }));
    EXPECT_EQ(verifier->pending(), 0);
    EXPECT_EQ(run.ledger.verifiedOrderSet(), std::set<std::int64_t>{0});
}

TEST(TrailingVerifier, DestroyedWithFilesQueuedEndsCleanly) {
    VerifyingRun run;
    {
        auto verifier = run.verifier();
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(verifier->enqueue(run.deliver(i, 64 << 10)));
    }  // abandons what is queued and joins the worker
    EXPECT_EQ(run.ledger.errorCount(), 0);
    EXPECT_LE(run.ledger.verifiedOrderSet().size(), 8u);
}

// The copy loop writes file n+1 through the destination while the verifier reads file n back.
TEST(TrailingVerifier, VerifiesWhileTheNextFilesAreWritten) {
    TempDir source, destRoot;
    auto destination = std::make_shared<LocalFS>(destRoot.path());
    CopyLedger ledger;
    auto verifier = std::make_unique<TrailingVerifier>(destination, CopyMode::pro, HashAlgorithm::xxh128, true, false,
                                                       nullptr, ledger);
    std::int64_t handed = 0;
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "A" + std::to_string(i) + ".mov";
        const std::string bytes = footage(static_cast<std::size_t>((i + 1) * 300'000), static_cast<std::uint32_t>(i));
        const fs::path src = source.write(name, bytes);
        const auto hasher = Hashing::makeHasher(HashAlgorithm::xxh128);
        destination->writeFile("Day/" + name, src, static_cast<std::int64_t>(bytes.size()), 0, hasher,
                               [] { return false; }, {});
        Placed p;
        p.order = i;
        p.srcRel = name;
        p.destRel = "Day/" + name;
        p.setManifestRel(name);
        p.src = src.string();
        p.size = static_cast<std::int64_t>(bytes.size());
        p.srcHash = hasher->finalizeHex();
        ASSERT_TRUE(verifier->enqueue(p));
        handed += p.size;
        expected.push_back(name);
    }
    ProgressCounters counters;
    counters.verifyTotalBytes = handed;
    EXPECT_FALSE(verifier->drain(false, counters, [] { return false; }, {}));
    EXPECT_EQ(ledger.errorCount(), 0);
    EXPECT_EQ(ledger.verifiedByteCount(), handed);
    std::vector<std::string> listed;
    for (const auto& entry : ledger.orderedChecksums()) listed.push_back(entry.rel);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(ledger.orderedContentProven().size(), 8u);
}

// Several workers read small files back at once: a copy that differs, one that is missing and
// one that was cut short each fail alone, every other file of the run is verified and listed in
// order, and the large files go through too.
TEST(TrailingVerifier, SeveralWorkersFailOnlyTheFilesThatDiffer) {
    VerifyingRun run;
    auto verifier = std::make_unique<TrailingVerifier>(run.destination, CopyMode::pro, HashAlgorithm::xxh64, true,
                                                       false, nullptr, run.ledger, 4);
    EXPECT_EQ(verifier->workerCount(), 4u);
    std::int64_t handed = 0;
    std::set<std::int64_t> passed;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::int64_t size = i % 13 == 12 ? TrailingVerifier::largeFileBytes + 4096 : 1024 + i;
        Placed p = run.deliver(i, size, i == 7);
        if (i == 19) fs::remove(run.destRoot.path() / p.destRel);
        if (i == 30) fs::resize_file(run.destRoot.path() / p.destRel, 10);
        ASSERT_TRUE(verifier->enqueue(p));
        handed += p.size;
        if (i != 7 && i != 19 && i != 30) {
            passed.insert(i);
            expected.emplace_back(p.manifestRel());
        }
    }
    ProgressCounters counters;
    counters.verifyTotalBytes = handed;
    EXPECT_FALSE(verifier->drain(false, counters, [] { return false; }, {}));

    EXPECT_EQ(verifier->pending(), 0);
    EXPECT_EQ(run.ledger.verifiedOrderSet(), passed);
    const std::vector<std::string> failed = run.ledger.snapshot().failedFiles;
    EXPECT_EQ(std::set<std::string>(failed.begin(), failed.end()), (std::set<std::string>{"C7.mov", "C19.mov", "C30.mov"}));
    EXPECT_EQ(run.ledger.errorCount(), 3);
    EXPECT_EQ(run.ledger.verifiedByteCount(), handed);
    std::vector<std::string> listed;
    for (const auto& entry : run.ledger.orderedChecksums()) listed.push_back(entry.rel);
    EXPECT_EQ(listed, expected);
    for (const std::string& name : run.destination->threadNames()) EXPECT_EQ(name, TrailingVerifier::threadName);
}
