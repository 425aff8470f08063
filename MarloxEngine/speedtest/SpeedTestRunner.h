#pragma once
// One measurement on a mounted volume: a scratch file written past the page cache with device
// barriers, read back for one or more passes past the page cache, sampled on the way and removed;
// and the sweep of scratch data an interrupted run left behind. All file calls go through
// `SpeedTestIO`, so the same logic runs against a scripted device in tests. `run` blocks its
// caller and keeps no state between calls; any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/SpeedTest.h"
#include "model/Volume.h"
#include "speedtest/SpeedTestPlan.h"

namespace marlox {

// The seven file calls of a run. Descriptors are zero or more; errors are errno values, negated
// where the call's answer is otherwise a count or a descriptor. Callable from any thread.
struct SpeedTestIO {
    std::function<int(const std::string& path, bool forWriting)> open;
    std::function<int(int fd)> setNoCache;  // 0, or the error number
    std::function<std::int64_t(int fd, const void* bytes, std::size_t count)> write;
    std::function<std::int64_t(int fd, void* bytes, std::size_t count)> read;
    std::function<int(int fd)> rewind;    // 0, or the error number
    std::function<int(int fd)> fullSync;  // 0, or the error number
    std::function<void(int fd)> close;

    // The system's calls: O_DIRECT set with fcntl(F_SETFL) for the page-cache bypass (a file
    // system without direct I/O refuses it), fdatasync as the barrier with fsync where that is
    // refused; files made 0600.
    static const SpeedTestIO& posix();
};

namespace SpeedTest {

inline constexpr std::int64_t barrierIntervalBytes = 1'000'000'000;

struct Progress {
    Direction direction = Direction::write;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    double bytesPerSecond = 0;
    std::vector<Sample> samples;
    double elapsed = 0;
    std::int64_t pass = 1;
    std::optional<std::int64_t> fileBytes;

    friend bool operator==(const Progress&, const Progress&) = default;
    // bytesDone ÷ bytesTotal, at most 1; 0 without a total.
    double fraction() const;
};

// One block of memory aligned for direct I/O, freed with the buffer.
class AlignedBuffer {
public:
    static constexpr std::size_t alignment = 16384;
    explicit AlignedBuffer(std::size_t byteCount);
    unsigned char* pointer() const { return block_.get(); }
    std::size_t byteCount() const { return byteCount_; }

private:
    struct Free {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char, Free> block_;
    std::size_t byteCount_;
};

// The scratch file's content: SplitMix64 from a per-run seed, with the first 16 bytes of every
// 4 KiB block made distinct per chunk, so no drive can fold the data away.
struct Payload {
    static constexpr std::size_t blockBytes = 4096;
    std::uint64_t seed = 0;

    static std::uint64_t splitMix64(std::uint64_t& state);
    void fill(unsigned char* bytes, std::size_t count) const;
    void stamp(unsigned char* bytes, std::size_t count, std::uint64_t chunkIndex) const;
};

// ".marlox-zidodev_speedtest" at the volume's root, and one run's file inside it.
inline constexpr std::string_view scratchPrefix = ".marlox-zidodev_speedtest";
inline constexpr std::string_view scratchDirName = scratchPrefix;
std::filesystem::path scratchDirectory(const std::filesystem::path& volumePath);
std::filesystem::path scratchFile(const std::filesystem::path& volumePath, std::string_view runID);
bool isScratchName(std::string_view name);

}  // namespace SpeedTest

namespace SpeedTestRunner {

// Seconds on one steady clock; tests step their own so stop rules run without sleeping.
using Clock = std::function<double()>;
Clock steadyClock();
// One 64-bit seed from the kernel's random source.
std::uint64_t randomSeed();

// `runID` is the run's UUID text (upper case). Never throws; every failure ends in the result.
SpeedTest::Result run(const SpeedTest::Target& target, const SpeedTest::Plan& plan, const SpeedTestIO& io,
                      const std::string& runID, const std::function<bool()>& shouldCancel,
                      const std::function<void(const SpeedTest::Progress&)>& onProgress, const Clock& clock = steadyClock(),
                      std::optional<std::uint64_t> seed = std::nullopt);

// Removes leftover scratch data at the volume's root while `stillIdle` answers true; the paths
// removed, in order.
std::vector<std::string> sweep(const std::filesystem::path& volumePath, const std::function<bool()>& stillIdle);
// Every volume neither read-only nor a network mount, without asking.
std::vector<std::string> sweepAll(const std::vector<Volume>& volumes);

}  // namespace SpeedTestRunner
}  // namespace marlox
