#include "cardcheck/CardCheckRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "LoopDisk.h"
#include "RunTool.h"
#include "TempDir.h"

namespace marlox::CardCheckRun {
namespace {

using namespace CardCheck;
using S = BlockState;

constexpr std::uint64_t nonce = 0xFEEDFACE12345678ull;
constexpr std::int64_t block = 4096;

// What the memory device fails at.
struct DeviceFaults {
    std::optional<std::int64_t> failCreateAt;
    std::optional<std::int64_t> failWriteAtFile;
    std::optional<std::int64_t> shortWriteAtFile;  // ENOSPC half-way through the file's second block
    bool failBarrier = false;
    std::optional<std::int64_t> failOpenForReadBackAt;
    bool failReads = false;
    bool cachedReads = false;
};

// A card in memory whose storage may lie: it keeps `real` bytes and maps every position of the
// test data (files laid end to end) onto them in its own way.
class MemoryDevice : public CardCheckDevice {
public:
    enum class Lie { none, wrap, discard, flipBit };
    using Faults = DeviceFaults;

    MemoryDevice(std::int64_t free, std::int64_t fileBytes, Lie lie, std::int64_t real, Faults faults = {})
        : free_(free), fileBytes_(fileBytes), lie_(lie), real_(real), faults_(faults) {}

    std::optional<Space> space() override { return Space{free_, free_ + 1000, "memfs"}; }
    std::optional<std::string> prepare() override {
        ++prepares;
        return prepareError;
    }
    Opened create(std::int64_t file) override {
        if (faults_.failCreateAt == file) return {-1, EACCES};
        ++created;
        return {static_cast<int>(file), 0};
    }
    Transferred write(int handle, std::span<const std::uint8_t> bytes, std::int64_t position) override {
        if (faults_.failWriteAtFile == handle) return {-1, EIO};
        if (faults_.shortWriteAtFile == handle && position > 0) {
            store(handle, bytes.first(bytes.size() / 2), position);
            return {static_cast<std::int64_t>(bytes.size() / 2), ENOSPC};
        }
        store(handle, bytes, position);
        return {static_cast<std::int64_t>(bytes.size()), 0};
    }
    std::optional<std::string> barrier(int) override {
        if (faults_.failBarrier) return "the written blocks could not be flushed";
        return std::nullopt;
    }
    void close(int) override { ++closes; }
    Opened openForReadBack(std::int64_t file) override {
        if (faults_.failOpenForReadBackAt == file) return {-1, ENOENT};
        return {static_cast<int>(file), 0};
    }
    Transferred read(int handle, std::span<std::uint8_t> into, std::int64_t position) override {
        if (faults_.failReads && position > 0) return {-1, EIO};
        for (std::size_t i = 0; i < into.size(); ++i) into[i] = byteAt(handle * fileBytes_ + position + static_cast<std::int64_t>(i));
        return {static_cast<std::int64_t>(into.size()), 0};
    }
    std::optional<std::string> cleanUp() override {
        ++cleanUps;
        return cleanUpError;
    }
    bool readsBypassCache() const override { return !faults_.cachedReads; }

    std::optional<std::string> prepareError, cleanUpError;
    int prepares = 0, created = 0, closes = 0, cleanUps = 0;

private:
    std::int64_t where(std::int64_t x) const { return lie_ == Lie::wrap ? x % real_ : x; }
    void store(std::int64_t file, std::span<const std::uint8_t> bytes, std::int64_t position) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::int64_t x = file * fileBytes_ + position + static_cast<std::int64_t>(i);
            if (lie_ == Lie::discard && x >= real_) continue;
            std::uint8_t b = bytes[i];
            if (lie_ == Lie::flipBit && x == real_) b ^= 0x01;
            data_[where(x)] = b;
        }
    }
    std::uint8_t byteAt(std::int64_t x) const {
        const auto it = data_.find(where(x));
        return it == data_.end() ? 0x00 : it->second;
    }

    std::int64_t free_, fileBytes_;
    Lie lie_;
    std::int64_t real_;
    Faults faults_;
    std::map<std::int64_t, std::uint8_t> data_;
};

// Room for `blocks` test blocks of 4096 bytes beyond a reserve of 1000.
std::int64_t freeFor(std::int64_t blocks) { return 1000 + blocks * block; }
Tuning tuning(std::int64_t perFile, std::optional<std::int64_t> every = std::nullopt) {
    return Tuning{block, perFile, 1000, every, 512};
}

struct Outcome {
    Result result;
    std::vector<Progress> progress;
};

Outcome runOn(std::shared_ptr<CardCheckDevice> device, const Tuning& t, std::function<bool()> cancel = {},
              std::function<bool()> abandon = {}) {
    Outcome o;
    o.result = run("/Volumes/CARD", nonce, std::move(device), t, cancel, abandon,
                   [&](const Progress& p) { o.progress.push_back(p); });
    return o;
}

TEST(CardCheckRunTests, AGenuineCardReadsGenuine) {
    auto device = std::make_shared<MemoryDevice>(freeFor(40), 4 * block, MemoryDevice::Lie::none, 0);
    const auto o = runOn(device, tuning(4, 8 * block));
    const Result& r = o.result;
    EXPECT_EQ(r.verdict, Verdict::mostLikelyGenuine);
    EXPECT_EQ(r.blocksPlanned, 40);
    EXPECT_EQ(r.blocksVerified, 40);
    EXPECT_EQ(r.map->runs, (std::vector<BlockMap::Run>{{S::ok, 40}}));
    EXPECT_EQ(r.stop, Stop(Stops::ReachedTop{}));
    EXPECT_TRUE(r.findings.empty());
    EXPECT_EQ(r.bytesWritten, 40 * block);
    EXPECT_EQ(r.bytesReadBack, 40 * block);
    EXPECT_EQ(r.freeBytesAtStart, 40 * block + 1000);
    // Ten files of four blocks, a check-back after every second file, never after the last.
    EXPECT_EQ(r.checkBacks, 4);
    EXPECT_EQ(device->prepares, 1);
    EXPECT_EQ(device->cleanUps, 1);
    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.front().phase, Progress::Phase::preparing);
    EXPECT_EQ(o.progress.back().phase, Progress::Phase::cleaningUp);
    EXPECT_EQ(o.progress.back().cells.size(), static_cast<std::size_t>(mapCells));
    EXPECT_EQ(std::count_if(o.progress.begin(), o.progress.end(),
                            [](const Progress& p) { return p.phase == Progress::Phase::checkingBack; }),
              4);
}

TEST(CardCheckRunTests, AWrappingCardStopsAtACheckBackAndReadsCounterfeit) {
    // 40 blocks claimed, 12 really there: position x is stored at x mod 12 blocks.
    auto device = std::make_shared<MemoryDevice>(freeFor(40), 4 * block, MemoryDevice::Lie::wrap, 12 * block);
    const Result r = runOn(device, tuning(4, 8 * block)).result;
    EXPECT_EQ(r.verdict, Verdict::mostLikelyCounterfeit);
    EXPECT_EQ(r.signature(), Signature::wrapAround);
    ASSERT_TRUE(r.stop);
    const auto* stop = std::get_if<Stops::CheckBackFailed>(&*r.stop);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->writtenAt, 16 * block);  // the check-back after file 3 finds file 0 overwritten
    EXPECT_EQ(stop->lastCleanAt, 8 * block);
    // Blocks 0 to 3 now hold blocks 12 to 15: one run at one distance; the boundary is the real size.
    ASSERT_EQ(r.overwriteRuns.size(), 1u);
    EXPECT_EQ(r.overwriteRuns[0], (OverwriteRun{0, 4 * block, 12 * block}));
    EXPECT_EQ(r.boundary(), 12 * block);
    EXPECT_EQ(r.map->count(S::ok), 12);
    EXPECT_EQ(r.map->count(S::notReached), 24);
    EXPECT_EQ(r.realStorageBytes(), 12 * block);
}

TEST(CardCheckRunTests, CardsThatLoseDataInOtherWays) {
    const struct {
        const char* name;
        MemoryDevice::Lie lie;
        S state;
        Signature signature;
    } cases[] = {
        {"discards past its end", MemoryDevice::Lie::discard, S::blank, Signature::writesDiscarded},
        {"flips a bit", MemoryDevice::Lie::flipBit, S::bitErrors, Signature::bitErrors},
    };
    for (const auto& c : cases) {
        auto device = std::make_shared<MemoryDevice>(freeFor(8), 4 * block, c.lie, 6 * block + 100);
        const Result r = runOn(device, tuning(4)).result;
        EXPECT_EQ(r.verdict, Verdict::mostLikelyCounterfeit) << c.name;
        EXPECT_EQ(r.signature(), c.signature) << c.name;
        EXPECT_EQ(r.map->count(c.state), 1) << c.name;
    }
}

TEST(CardCheckRunTests, FailuresBecomeFindingsAndStops) {
    using F = MemoryDevice::Faults;
    const struct {
        const char* name;
        F faults;
        Stop stop;
        Verdict verdict;
        std::int64_t bytesReadBack;
    } cases[] = {
        {"create fails", F{.failCreateAt = 1}, Stops::WriteFailed{4 * block}, Verdict::couldNotDetermine, 4 * block},
        {"write fails", F{.failWriteAtFile = 0}, Stops::WriteFailed{0}, Verdict::couldNotDetermine, 0},
        {"card full", F{.shortWriteAtFile = 1}, Stops::NoSpace{5 * block}, Verdict::couldNotDetermine, 5 * block},
        {"flush fails", F{.failBarrier = true}, Stops::FlushFailed{}, Verdict::couldNotDetermine, 0},
        {"file gone", F{.failOpenForReadBackAt = 1}, Stops::ReachedTop{}, Verdict::couldNotDetermine, 4 * block},
        {"reads fail", F{.failReads = true}, Stops::ReachedTop{}, Verdict::couldNotDetermine, 2 * block},
        {"reads through a cache", F{.cachedReads = true}, Stops::ReachedTop{}, Verdict::couldNotDetermine, 8 * block},
    };
    for (const auto& c : cases) {
        auto device = std::make_shared<MemoryDevice>(freeFor(8), 4 * block, MemoryDevice::Lie::none, 0, c.faults);
        const Result r = runOn(device, tuning(4)).result;
        EXPECT_EQ(r.stop, c.stop) << c.name;
        EXPECT_EQ(r.verdict, c.verdict) << c.name;
        EXPECT_EQ(r.bytesReadBack, c.bytesReadBack) << c.name;
        EXPECT_EQ(device->cleanUps, 1) << c.name;
    }
    // A flush failure reads nothing back: every written block ends not reached.
    auto flush = std::make_shared<MemoryDevice>(freeFor(8), 4 * block, MemoryDevice::Lie::none, 0, F{.failBarrier = true});
    const Result r = runOn(flush, tuning(4)).result;
    EXPECT_EQ(r.map->runs, (std::vector<BlockMap::Run>{{S::notReached, 8}}));
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_TRUE(r.findings[0].as<Findings::SetupFailed>());
}

TEST(CardCheckRunTests, SetUpFailuresTouchNothing) {
    auto tooSmall = std::make_shared<MemoryDevice>(1000 + block - 1, 4 * block, MemoryDevice::Lie::none, 0);
    Result r = runOn(tooSmall, tuning(4)).result;
    EXPECT_EQ(r.verdict, Verdict::couldNotDetermine);
    EXPECT_EQ(r.stop, Stop(Stops::SetupFailed{}));
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].sentence(), "The check could not be set up: only 5.1 KB is free, which leaves no room for a "
                                        "test block beyond the filesystem's reserve.");
    EXPECT_EQ(tooSmall->prepares, 0);
    EXPECT_EQ(tooSmall->cleanUps, 0);

    auto refused = std::make_shared<MemoryDevice>(freeFor(8), 4 * block, MemoryDevice::Lie::none, 0);
    refused->prepareError = "no folder";
    r = runOn(refused, tuning(4)).result;
    EXPECT_EQ(refused->created, 0);
    EXPECT_EQ(refused->cleanUps, 0);
    EXPECT_EQ(r.findings, (std::vector<Finding>{Findings::SetupFailed{"no folder"}}));
}

TEST(CardCheckRunTests, CancelsStopWritingThenReading) {
    int asked = 0;
    auto device = std::make_shared<MemoryDevice>(freeFor(8), 4 * block, MemoryDevice::Lie::none, 0);
    // Asked before each file and each block: yes at the eighth, before the second block of the second file.
    Result r = runOn(device, tuning(4), [&] { return ++asked >= 8; }, [] { return false; }).result;
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.stop, Stop(Stops::Cancelled{5 * block}));
    EXPECT_EQ(r.bytesReadBack, 5 * block);
    EXPECT_EQ(r.map->count(S::ok), 5);

    auto abandoned = std::make_shared<MemoryDevice>(freeFor(8), 4 * block, MemoryDevice::Lie::none, 0);
    asked = 0;
    r = runOn(abandoned, tuning(4), [&] { return ++asked >= 8; }, [] { return true; }).result;
    EXPECT_EQ(r.bytesReadBack, 0);
    EXPECT_EQ(r.map->count(S::notReached), 8);
}

TEST(CardCheckRunTests, KeepsTwoHundredFindingsButCountsEveryBadBlock) {
    auto device = std::make_shared<MemoryDevice>(freeFor(250), 50 * block, MemoryDevice::Lie::discard, 0);
    const auto o = runOn(device, tuning(50));
    EXPECT_EQ(o.result.findings.size(), findingsCap);
    EXPECT_EQ(o.result.map->count(S::blank), 250);
    EXPECT_EQ(o.progress.back().findingsSoFar, 250);
}

TEST(CardCheckRunTests, ProgressFraction) {
    Progress p;
    p.testSpaceBytes = 100;
    p.bytesWritten = 60;
    p.writePassOver = true;
    EXPECT_EQ(p.fraction(), 0.5);
    p.writePassOver = false;
    EXPECT_EQ(p.fraction(), 0.3);
    EXPECT_EQ(Progress{}.fraction(), 0);
}

// The real device on real files.
std::shared_ptr<CardCheckPosixDevice> posixDevice(const std::filesystem::path& volume, std::int64_t free) {
    return std::make_shared<CardCheckPosixDevice>(volume, "0123456789ab", Space{free, free * 2, "ext4"});
}

TEST(CardCheckRunTests, PosixDeviceRunsInATemporaryFolderAndLeavesNothing) {
    test::TempDir dir;
    const auto device = posixDevice(dir.path(), freeFor(12));
    const Result r = runOn(device, Tuning{block, 4, 1000, 4 * block, 1024}).result;
    EXPECT_EQ(r.blocksVerified, 12);
    EXPECT_EQ(r.cleanupFailure, std::nullopt);
    EXPECT_EQ(device->createdPaths().size(), 3u);
    for (const auto& [path, size] : device->closedSizes()) EXPECT_EQ(size, 4 * block) << path;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Genuine where the folder's file system reads past the cache; otherwise withheld.
    EXPECT_EQ(r.verdict, device->readsBypassCache() ? Verdict::mostLikelyGenuine : Verdict::couldNotDetermine);
}

TEST(CardCheckRunTests, EveryReadBackOpensWithODirect) {
    const auto strace = test::findTool("strace");
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    if (std::getenv("MARLOX_CARDCHECK_TRACED")) GTEST_SKIP() << "running under the tracer";
    test::TempDir dir;
    // A small ext4 image would be best; a temporary folder that refuses O_DIRECT proves only the
    // fallback, so the open flags are what is checked.
    ::setenv("MARLOX_CARDCHECK_TRACED", "1", 1);
    const auto traced = test::runTool({strace->string(), "-f", "-e", "trace=openat", "-o", (dir / "trace").string(),
                                       self.string(), "--gtest_filter=CardCheckRunTests.PosixDeviceRunsInATemporaryFolderAndLeavesNothing"},
                                      dir.path());
    ::unsetenv("MARLOX_CARDCHECK_TRACED");
    if (traced.exitCode != 0) GTEST_SKIP() << "strace could not trace the test: " << traced.errors;
    // Every read-back open asks for direct reads; a plain open only follows a refusal of them.
    std::size_t direct = 0;
    std::string previous;
    std::istringstream lines(test::readFile(dir / "trace"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("_cardcheck_0123456789ab_") == std::string::npos || line.find("O_RDONLY") == std::string::npos)
            continue;
        if (line.find("O_DIRECT") != std::string::npos) ++direct;
        else EXPECT_NE(previous.find("EINVAL"), std::string::npos) << line;
        previous = line;
    }
    // Three files: at least one check-back probe and one read-back each.
    EXPECT_GE(direct, 6u);
}

// The real device, counting with mincore the scratch pages in the page cache at each read-back.
class ResidentPages : public CardCheckDevice {
public:
    explicit ResidentPages(const std::filesystem::path& volume) : volume_(volume), inner_(volume, "feedc0ffee01") {}
    std::optional<Space> space() override { return inner_.space(); }
    std::optional<std::string> prepare() override { return inner_.prepare(); }
    Opened create(std::int64_t file) override { return inner_.create(file); }
    Transferred write(int h, std::span<const std::uint8_t> b, std::int64_t p) override { return inner_.write(h, b, p); }
    std::optional<std::string> barrier(int h) override { return inner_.barrier(h); }
    void close(int h) override { inner_.close(h); }
    Opened openForReadBack(std::int64_t file) override {
        const auto path = Scratch::root(volume_) / Scratch::fileName("feedc0ffee01", file);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const auto pages = CardCheckPosixDevice::residentPages(fd, std::filesystem::file_size(path));
            ::close(fd);
            ++probed;
            if (pages > 0) resident += pages;
        }
        return inner_.openForReadBack(file);
    }
    Transferred read(int h, std::span<std::uint8_t> into, std::int64_t p) override { return inner_.read(h, into, p); }
    std::optional<std::string> cleanUp() override { return inner_.cleanUp(); }
    bool readsBypassCache() const override { return inner_.readsBypassCache(); }

    int probed = 0;
    std::int64_t resident = 0;

private:
    std::filesystem::path volume_;
    CardCheckPosixDevice inner_;
};

// Loop devices: a real ext4 file system reads genuine; exFAT through FUSE reads through caches,
// so the genuine verdict is withheld there.
TEST(CardCheckRunTests, OnAnExt4LoopDeviceAGenuineCardReadsGenuine) {
    auto made = test::LoopDisk::make(test::LoopDisk::Volume::ext4, "CARD", 64u << 20);
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& disk = std::get<std::unique_ptr<test::LoopDisk>>(made);
    const auto before = CardCheckRun::space(disk->mountPoint());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->filesystem, "ext4");
    auto device = std::make_shared<ResidentPages>(disk->mountPoint());
    const Result r = runOn(device, Tuning{64 * 1024, 16, 8 << 20, 4 << 20, 4096}).result;
    EXPECT_TRUE(device->readsBypassCache());
    // Nothing written or read by the run sat in the page cache when a file was read back.
    EXPECT_GT(device->probed, 10);
    EXPECT_EQ(device->resident, 0);
    EXPECT_EQ(r.verdict, Verdict::mostLikelyGenuine) << r.evidence().front();
    EXPECT_GT(r.blocksVerified, 500);
    EXPECT_GE(r.checkBacks, 1);
    EXPECT_EQ(r.filesystem, "ext4");
    EXPECT_FALSE(std::filesystem::exists(Scratch::root(disk->mountPoint())));
}

TEST(CardCheckRunTests, OnExfatThroughFuseTheGenuineVerdictIsWithheld) {
    auto made = test::LoopDisk::make(test::LoopDisk::Volume::exfatFuse, "CARD", 48u << 20);
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& disk = std::get<std::unique_ptr<test::LoopDisk>>(made);
    const auto s = CardCheckRun::space(disk->mountPoint());
    ASSERT_TRUE(s);
    EXPECT_EQ(filesystemLabel(s->filesystem), "exFAT") << s->filesystem;
    auto device = std::make_shared<CardCheckPosixDevice>(disk->mountPoint(), newRunID());
    const Result r = runOn(device, Tuning{64 * 1024, 16, 8 << 20, std::nullopt, 4096}).result;
    EXPECT_GT(r.blocksVerified, 100);
    EXPECT_EQ(r.blocksVerified, r.blocksPlanned);
    EXPECT_FALSE(device->readsBypassCache());
    EXPECT_EQ(r.verdict, Verdict::couldNotDetermine);
    const auto e = r.evidence();
    EXPECT_TRUE(std::any_of(e.begin(), e.end(), [](const std::string& line) {
        return line.find("could not be read past the system's caches") != std::string::npos;
    }));
}

}  // namespace
}  // namespace marlox::CardCheckRun
