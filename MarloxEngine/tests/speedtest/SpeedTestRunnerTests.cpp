#include "speedtest/SpeedTestRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "TempDir.h"
#include "speedtest/SpeedTestSimulation.h"

namespace marlox {
namespace {

using namespace SpeedTest;
using test::TempDir;

// A device scripted per call: each call may be told to fail, every write and read moves what it
// is asked (or a set count), and a fake clock steps a fixed time per transfer.
struct ScriptedDevice {
    int failOpen = 0, failNoCache = 0, failRewind = 0;
    int failSyncAfterBarriers = -1;  // the nth barrier (from 0) answers EIO
    std::int64_t writeAnswerAfter = -1, writeAnswer = 0;  // from that byte on, every write answers this
    bool readsReturnZero = false;
    std::int64_t fileBytes = 0, position = 0;
    int syncs = 0;
    double now = 0, stepPerCall = 0.25;

    SpeedTestIO io() {
        SpeedTestIO io;
        io.open = [this](const std::string&, bool) { return failOpen ? -failOpen : 3; };
        io.setNoCache = [this](int) { return failNoCache; };
        io.write = [this](int, const void*, std::size_t count) -> std::int64_t {
            now += stepPerCall;
            if (writeAnswerAfter >= 0 && fileBytes >= writeAnswerAfter) return writeAnswer;
            fileBytes += static_cast<std::int64_t>(count);
            return static_cast<std::int64_t>(count);
        };
        io.read = [this](int, void*, std::size_t count) -> std::int64_t {
            now += stepPerCall;
            if (readsReturnZero) return 0;
            const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(count), fileBytes - position);
            position += n;
            return n;
        };
        io.rewind = [this](int) {
            position = 0;
            return failRewind;
        };
        io.fullSync = [this](int) { return syncs++ == failSyncAfterBarriers ? EIO : 0; };
        io.close = [](int) {};
        return io;
    }
    SpeedTestRunner::Clock clock() {
        return [this] { return now; };
    }
};

Plan tinyPlan() {
    Plan p;
    p.length = Length::customBytes(64 * 4096);
    p.bytesPerDirection = 64 * 4096;
    p.chunkBytes = 8 * 4096;
    p.writeSecondsCap = 60;
    p.readMinimumSeconds = 0;
    p.readSecondsCap = 60;
    p.readStopsAtPassEnd = true;
    return p;
}

Result runOn(ScriptedDevice& device, const std::filesystem::path& volume, Plan plan = tinyPlan(),
             std::function<bool()> cancel = [] { return false; }) {
    Target target;
    target.volumeName = "CARD";
    target.volumePath = volume.string();
    return SpeedTestRunner::run(target, plan, device.io(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301", cancel,
                                [](const Progress&) {}, device.clock(), 1);
}

TEST(SpeedTestRunner, ScriptedFailuresEndTheirDirectionHonestly) {
    TempDir volume;
    struct Case {
        const char* name;
        std::function<void(ScriptedDevice&, Plan&)> script;
        Completion completion;
        bool writeKept, readKept;
        std::string sentence;
    };
    const Case cases[] = {
        {"completes", [](ScriptedDevice&, Plan&) {}, Completion::completed, true, true, ""},
        {"open refused", [](ScriptedDevice& d, Plan&) { d.failOpen = EACCES; }, Completion::failed, false, false,
         "The scratch file could not be created (errno 13). Nothing was written and nothing was measured."},
        {"no direct I/O", [](ScriptedDevice& d, Plan&) { d.failNoCache = EINVAL; }, Completion::failed, false, false,
         "The scratch file could not be opened for direct I/O past the page cache (O_DIRECT, errno 22), so a write rate "
         "would measure this computer's memory rather than the card. Nothing was measured."},
        {"out of space", [](ScriptedDevice& d, Plan&) { d.writeAnswerAfter = 3 * 8 * 4096, d.writeAnswer = -ENOSPC; },
         Completion::failed, true, false,
         "The volume ran out of space during the write, which means something else was writing to it at the same time."},
        {"a write of nothing", [](ScriptedDevice& d, Plan&) { d.writeAnswerAfter = 8 * 4096, d.writeAnswer = 0; },
         Completion::failed, true, false, "The write failed (errno 5) after 32.8 KB written."},
        {"closing barrier fails", [](ScriptedDevice& d, Plan&) { d.failSyncAfterBarriers = 0; }, Completion::failed, false, false,
         "The card did not confirm the scratch data was on it: the device barrier (fdatasync) failed with errno 5 "
         "after 262.1 KB written. A rate to bytes the card may not hold is not a write rate, so none is reported for "
         "this run."},
        {"rewind fails", [](ScriptedDevice& d, Plan& p) { d.failRewind = EIO, p.readStopsAtPassEnd = false; }, Completion::failed, true, true,
         "The read back failed (errno 5) after 262.1 KB read."},
        // A file that reads nothing would otherwise spin until the read's time cap.
        {"reads answer nothing", [](ScriptedDevice& d, Plan& p) { d.readsReturnZero = true, p.readStopsAtPassEnd = false; }, Completion::failed, true, true,
         "The read back failed (errno 5) after 0 B read."},
    };
    for (const Case& c : cases) {
        ScriptedDevice device;
        Plan plan = tinyPlan();
        c.script(device, plan);
        const Result r = runOn(device, volume.path(), plan);
        EXPECT_EQ(r.completion, c.completion) << c.name;
        EXPECT_EQ(r.write.has_value(), c.writeKept) << c.name;
        EXPECT_EQ(r.read.has_value(), c.readKept) << c.name;
        EXPECT_EQ(r.failureMessage.value_or(""), c.sentence) << c.name;
        EXPECT_FALSE(std::filesystem::exists(scratchDirectory(volume.path()))) << c.name;
    }
}

TEST(SpeedTestRunner, StopRulesRunOnTheInjectedClock) {
    TempDir volume;
    ScriptedDevice device;
    Plan plan = tinyPlan();
    plan.bytesPerDirection = std::int64_t{1'000'000} * 4096;  // far beyond what the time cap lets it write
    plan.writeSecondsCap = 5;
    plan.readSecondsCap = 3;
    plan.readStopsAtPassEnd = false;
    const Result r = runOn(device, volume.path(), plan);
    EXPECT_EQ(r.completion, Completion::completed) << r.failureMessage.value_or("");
    EXPECT_EQ(r.writeStop, WriteStop::timeLimit);
    ASSERT_TRUE(r.write && r.read);
    EXPECT_EQ(r.write->elapsed, 5);
    EXPECT_EQ(r.write->samples.size(), 10u);  // one per 0.5 s
    EXPECT_EQ(r.read->elapsed, 3);
    EXPECT_GE(*r.read->passes, 1);

    // A cancel before the first chunk: a canceled run with an empty write curve.
    ScriptedDevice canceled;
    const Result c = runOn(canceled, volume.path(), tinyPlan(), [] { return true; });
    EXPECT_EQ(c.completion, Completion::canceled);
    ASSERT_TRUE(c.write);
    EXPECT_EQ(c.write->bytesMoved, 0);
    EXPECT_TRUE(c.write->samples.empty());
    EXPECT_FALSE(c.read);
}

TEST(SpeedTestRunner, PayloadIsSplitMix64) {
    std::uint64_t state = 0;
    EXPECT_EQ(Payload::splitMix64(state), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(Payload::splitMix64(state), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(Payload::splitMix64(state), 0x06c45d188009454fULL);

    AlignedBuffer a(8192 + 20), b(8192 + 20);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.pointer()) % AlignedBuffer::alignment, 0u);
    const Payload payload{42};
    payload.fill(a.pointer(), a.byteCount());
    payload.fill(b.pointer(), b.byteCount());
    EXPECT_EQ(std::memcmp(a.pointer(), b.pointer(), a.byteCount()), 0);
    std::uint64_t s = 42;
    const std::uint64_t first = Payload::splitMix64(s);
    EXPECT_EQ(std::memcmp(a.pointer(), &first, 8), 0);  // little-endian host
    payload.stamp(a.pointer(), a.byteCount(), 0);
    payload.stamp(b.pointer(), b.byteCount(), 1);
    for (std::size_t block = 0; block < 2; ++block)
        EXPECT_NE(std::memcmp(a.pointer() + block * 4096, b.pointer() + block * 4096, 16), 0) << block;
    EXPECT_EQ(std::memcmp(a.pointer() + 16, b.pointer() + 16, 4096 - 16), 0);
    unsigned char tiny[15] = {};
    payload.stamp(tiny, sizeof tiny, 3);
    for (unsigned char byte : tiny) EXPECT_EQ(byte, 0);
}

bool isTmpfs(const std::filesystem::path& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && info.f_type == 0x01021994;
}

TEST(SpeedTestRunner, RealRunsPastThePageCache) {
    // A tmpfs without direct I/O (kernels before 6.6) refuses the bypass: the run says so and
    // measures nothing. Newer ones read and write it directly, and the run completes.
    if (std::filesystem::exists("/dev/shm") && isTmpfs("/dev/shm")) {
        std::string pattern = "/dev/shm/marlox-speed-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        const Target target{.volumeName = "SHM", .volumePath = pattern};
        const Result r = SpeedTestRunner::run(target, tinyPlan(), SpeedTestIO::posix(), "A", [] { return false; },
                                              [](const Progress&) {});
        const std::string probePath = pattern + "/probe";
        const int probe = ::open(probePath.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0600);
        const bool direct = probe >= 0;
        if (probe >= 0) ::close(probe);
        ::unlink(probePath.c_str());
        if (direct) {
            EXPECT_EQ(r.completion, Completion::completed) << r.failureMessage.value_or("");
        } else {
            EXPECT_EQ(r.completion, Completion::failed);
            EXPECT_FALSE(r.write);
            EXPECT_NE(r.failureMessage.value_or("").find("(O_DIRECT, errno 22)"), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(scratchDirectory(pattern)));
        std::filesystem::remove_all(pattern);
    }

    TempDir volume;
    if (isTmpfs(volume.path())) GTEST_SKIP() << "the temp folder is on tmpfs, which has no direct I/O";
    std::vector<Progress> progress;
    const Target target{.volumeName = "DISK", .volumePath = volume.path().string()};
    const Result r = SpeedTestRunner::run(target, tinyPlan(), SpeedTestIO::posix(), "B", [] { return false; },
                                          [&](const Progress& p) { progress.push_back(p); });
    if (r.failureMessage && r.failureMessage->find("O_DIRECT") != std::string::npos)
        GTEST_SKIP() << "this file system refuses direct I/O: " << *r.failureMessage;
    EXPECT_EQ(r.completion, Completion::completed) << r.failureMessage.value_or("");
    ASSERT_TRUE(r.write && r.read);
    EXPECT_EQ(r.write->bytesMoved, tinyPlan().bytesPerDirection);
    EXPECT_EQ(r.writeStop, WriteStop::sizeLimit);
    EXPECT_EQ(r.read->fileBytes, tinyPlan().bytesPerDirection);
    EXPECT_EQ(r.read->bytesMoved % tinyPlan().bytesPerDirection, 0);
    EXPECT_FALSE(std::filesystem::exists(scratchDirectory(volume.path())));
}

TEST(SpeedTestRunner, SweepsLeftovers) {
    TempDir volume;
    std::filesystem::create_directories(scratchDirectory(volume.path()));
    std::ofstream(scratchFile(volume.path(), "X")) << "left";
    std::ofstream(volume.path() / ".marlox-zidodev_speedtest_old.bin") << "left";
    std::ofstream(volume.path() / "A001.MOV") << "footage";
    EXPECT_TRUE(SpeedTestRunner::sweep(volume.path(), [] { return false; }).empty());
    const auto removed = SpeedTestRunner::sweep(volume.path(), [] { return true; });
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], scratchDirectory(volume.path()).string());
    EXPECT_TRUE(std::filesystem::exists(volume.path() / "A001.MOV"));

    std::filesystem::create_directories(scratchDirectory(volume.path()));
    const Volume readOnly{.name = "RO", .path = volume.path().string(), .totalBytes = 1, .freeBytes = 1, .usedBytes = 0,
                          .kind = VolumeKind::usb, .isRemovable = true, .isEjectable = true, .isReadOnly = true};
    Volume network = readOnly;
    network.isReadOnly = false;
    network.kind = VolumeKind::network;
    EXPECT_TRUE(SpeedTestRunner::sweepAll({readOnly, network}).empty());
    Volume card = network;
    card.kind = VolumeKind::sdcard;
    EXPECT_EQ(SpeedTestRunner::sweepAll({card}).size(), 1u);
}

TEST(SpeedTestSimulation, AWriteOfNothingLeavesNothingToRead) {
    SimulatedCard dead;  // writes at 0 bytes per second
    Plan plan = tinyPlan();
    plan.writeSecondsCap = 2;
    plan.readMinimumSeconds = 20;
    plan.readSecondsCap = 20;
    const Simulation sim = simulate(dead, Target{}, plan, momentFromEpoch(0), SimulationCut{}, 0.5);
    EXPECT_EQ(sim.result.write->bytesMoved, 0);
    EXPECT_EQ(sim.result.writeStop, WriteStop::timeLimit);
    ASSERT_TRUE(sim.result.read);
    EXPECT_TRUE(sim.result.read->samples.empty());
    EXPECT_EQ(sim.result.completion, Completion::completed);
}

TEST(SpeedTestSimulation, FlatCardsAndTheirCliff) {
    const SimulatedCard card{500e6, 2'000'000'000, 100e6, 0.5, 300e6, std::nullopt, 0, 0};
    Plan plan = *SpeedTest::plan(Length::quick(), 500'000'000'000);
    const Simulation a = simulate(card, Target{}, plan, momentFromEpoch(0), SimulationCut{}, 0.5);
    EXPECT_EQ(a, simulate(card, Target{}, plan, momentFromEpoch(0), SimulationCut{}, 0.5));
    const auto& w = a.result.write->samples;
    EXPECT_EQ(w.front().bytesPerSecond, 500e6);
    const auto firstSlow = std::find_if(w.begin(), w.end(), [](const Sample& s) { return s.bytesPerSecond < 500e6; });
    ASSERT_NE(firstSlow, w.end());
    EXPECT_EQ(firstSlow->bytesPerSecond, 100e6);
    EXPECT_NE(a.result.writeStop, std::nullopt);
    const Simulation cut = simulate(card, Target{}, plan, momentFromEpoch(0), {SimulationCut::Kind::writeAt, 3}, 0.5);
    EXPECT_EQ(cut.result.completion, Completion::canceled);
    ASSERT_TRUE(cut.progress);
    EXPECT_EQ(cut.progress->direction, Direction::write);
}

}  // namespace
}  // namespace marlox
