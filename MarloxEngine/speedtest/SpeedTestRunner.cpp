#include "speedtest/SpeedTestRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "cardcheck/CardCheckScratch.h"
#include "copy/RateMeter.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox {
namespace {

using namespace SpeedTest;

std::string app(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

template <class Call>
auto retryingInterrupts(Call call) {
    for (;;) {
        const auto answer = call();
        if (answer >= 0 || errno != EINTR) return answer;
    }
}

SpeedTestIO makePosix() {
    SpeedTestIO io;
    io.open = [](const std::string& path, bool forWriting) {
        const int fd = forWriting ? retryingInterrupts([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); })
                                  : retryingInterrupts([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
        return fd < 0 ? -errno : fd;
    };
    io.setNoCache = [](int fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0) return errno;
        return ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0 ? errno : 0;
    };
    io.write = [](int fd, const void* bytes, std::size_t count) -> std::int64_t {
        const auto n = retryingInterrupts([&] { return ::write(fd, bytes, count); });
        return n < 0 ? -errno : n;
    };
    io.read = [](int fd, void* bytes, std::size_t count) -> std::int64_t {
        const auto n = retryingInterrupts([&] { return ::read(fd, bytes, count); });
        return n < 0 ? -errno : n;
    };
    io.rewind = [](int fd) { return ::lseek(fd, 0, SEEK_SET) < 0 ? errno : 0; };
    io.fullSync = [](int fd) {
        if (retryingInterrupts([&] { return ::fdatasync(fd); }) == 0) return 0;
        if (errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
        return retryingInterrupts([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
    };
    io.close = [](int fd) { ::close(fd); };
    return io;
}

struct DirectionOutcome {
    std::optional<Curve> curve;
    bool canceled = false;
    std::optional<std::string> failure;
    std::optional<WriteStop> stop;
};

// The sampling shared by both directions: the meter on the run's clock, a sample at most once
// per interval, progress at every sample.
class Sampler {
public:
    Sampler(const SpeedTestRunner::Clock& clock, double interval)
        : clock_(clock), meter_([this] { return momentFromEpoch(clock_()); }), start_(clock_()), last_(start_),
          interval_(interval) {}

    double now() { return latest_ = clock_(); }
    double elapsed() const { return latest_ - start_; }
    double sinceStart() { return clock_() - start_; }
    double rate(std::int64_t total) { return rate_ = meter_.update(total); }
    double lastRate() const { return rate_; }
    // After `now()`: whether a sample is due, taking it when so.
    bool sampleDue(std::int64_t total) {
        if (latest_ - last_ < interval_) return false;
        last_ = latest_;
        samples.push_back({latest_ - start_, rate_, total});
        return true;
    }
    std::vector<Sample> samples;

private:
    const SpeedTestRunner::Clock& clock_;
    RateMeter meter_;
    double start_;
    double last_;
    double latest_ = start_;
    double interval_;
    double rate_ = 0;
};

}  // namespace

const SpeedTestIO& SpeedTestIO::posix() {
    static const SpeedTestIO io = makePosix();
    return io;
}

namespace SpeedTest {

double Progress::fraction() const {
    if (bytesTotal <= 0) return 0;
    return std::min(1.0, static_cast<double>(bytesDone) / static_cast<double>(bytesTotal));
}

void AlignedBuffer::Free::operator()(unsigned char* p) const { std::free(p); }

AlignedBuffer::AlignedBuffer(std::size_t byteCount) : byteCount_(byteCount) {
    // aligned_alloc wants a whole number of alignments.
    const std::size_t size = (std::max<std::size_t>(byteCount, 1) + alignment - 1) / alignment * alignment;
    block_.reset(static_cast<unsigned char*>(std::aligned_alloc(alignment, size)));
    if (!block_) throw std::bad_alloc();
}

std::uint64_t Payload::splitMix64(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

namespace {
void storeLittleEndian(unsigned char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
}  // namespace

void Payload::fill(unsigned char* bytes, std::size_t count) const {
    std::uint64_t state = seed;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) storeLittleEndian(bytes + i, splitMix64(state));
    for (; i < count; ++i) bytes[i] = static_cast<unsigned char>(splitMix64(state));
}

void Payload::stamp(unsigned char* bytes, std::size_t count, std::uint64_t chunkIndex) const {
    std::uint64_t state = seed ^ 0xa0761d6478bd642fULL ^ (chunkIndex * 0xd6e8feb86659fd93ULL);
    for (std::size_t at = 0; at + 16 <= count; at += blockBytes) {
        storeLittleEndian(bytes + at, splitMix64(state));
        storeLittleEndian(bytes + at + 8, splitMix64(state));
    }
}

std::filesystem::path scratchDirectory(const std::filesystem::path& volumePath) {
    return volumePath / std::string(scratchDirName);
}

std::filesystem::path scratchFile(const std::filesystem::path& volumePath, std::string_view runID) {
    return scratchDirectory(volumePath) / (std::string(scratchPrefix) + "_" + std::string(runID) + ".bin");
}

bool isScratchName(std::string_view name) { return name.substr(0, scratchPrefix.size()) == scratchPrefix; }

}  // namespace SpeedTest

namespace SpeedTestRunner {
namespace {

std::string writeFailed(std::int64_t error, std::int64_t written) {
    return app("The write failed (errno %lld) after %@ written.", {error, ByteFormat::human(written)});
}

std::string barrierFailed(int error, std::int64_t written) {
    return app("The card did not confirm the scratch data was on it: the device barrier (F_FULLFSYNC) failed with errno "
               "%lld after %@ written. A rate to bytes the card may not hold is not a write rate, so none is reported "
               "for this run.",
               {error, ByteFormat::human(written)});
}

std::string readFailed(std::int64_t error, std::int64_t read) {
    return app("The read back failed (errno %lld) after %@ read.", {error, ByteFormat::human(read)});
}

Curve writeCurve(const Sampler& sampler, std::int64_t written, double elapsed) {
    return Curve{Direction::write, sampler.samples, written, elapsed, std::nullopt, std::nullopt};
}

DirectionOutcome writePhase(const std::string& file, const Plan& plan, const SpeedTestIO& io, std::uint64_t seed,
                            const std::function<bool()>& shouldCancel,
                            const std::function<void(const Progress&)>& onProgress, const Clock& clock) {
    const int fd = io.open(file, true);
    if (fd < 0)
        return {std::nullopt, false,
                app("The scratch file could not be created (errno %lld). Nothing was written and nothing was measured.",
                    {static_cast<std::int64_t>(-fd)}),
                std::nullopt};
    if (const int error = io.setNoCache(fd)) {
        io.close(fd);
        return {std::nullopt, false,
                app("The scratch file could not be opened past the page cache (F_NOCACHE, errno %lld), so a write rate "
                    "would measure this Mac's memory rather than the card. Nothing was measured.",
                    {static_cast<std::int64_t>(error)}),
                std::nullopt};
    }
    const auto chunk = static_cast<std::size_t>(std::max<std::int64_t>(plan.chunkBytes, 1));
    AlignedBuffer buffer(chunk);
    const Payload payload{seed};
    payload.fill(buffer.pointer(), chunk);
    Sampler sampler(clock, plan.sampleInterval);
    std::int64_t written = 0, sinceBarrier = 0;
    std::uint64_t chunkIndex = 0;

    const auto closeWith = [&](std::optional<WriteStop> stop, bool canceled) -> DirectionOutcome {
        if (const int error = io.fullSync(fd)) {
            io.close(fd);
            return {std::nullopt, false, barrierFailed(error, written), std::nullopt};
        }
        const double elapsed = sampler.sinceStart();
        io.close(fd);
        return {writeCurve(sampler, written, elapsed), canceled, std::nullopt, stop};
    };

    if (shouldCancel()) return closeWith(std::nullopt, true);
    for (;;) {
        payload.stamp(buffer.pointer(), chunk, chunkIndex);
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(plan.bytesPerDirection - written, plan.chunkBytes));
        const std::int64_t answer = io.write(fd, buffer.pointer(), count);
        if (answer <= 0) {
            const std::int64_t error = answer == 0 ? EIO : -answer;
            const double elapsed = sampler.sinceStart();
            io.close(fd);
            const std::string sentence =
                error == ENOSPC ? app("The volume ran out of space during the write, which means something else was "
                                      "writing to it at the same time.")
                                : writeFailed(error, written);
            return {writeCurve(sampler, written, elapsed), false, sentence, std::nullopt};
        }
        written += answer;
        sinceBarrier += answer;
        if (sinceBarrier >= barrierIntervalBytes) {
            if (const int error = io.fullSync(fd)) {
                io.close(fd);
                return {std::nullopt, false, barrierFailed(error, written), std::nullopt};
            }
            sinceBarrier = 0;
        }
        sampler.rate(written);
        sampler.now();
        const bool sampled = sampler.sampleDue(written);
        if (sampled)
            onProgress({Direction::write, written, plan.bytesPerDirection, sampler.lastRate(), sampler.samples,
                        sampler.elapsed(), 1, std::nullopt});
        if (sampled || written >= plan.bytesPerDirection)
            if (const auto stop = SpeedTest::writeStop(sampler.samples, sampler.elapsed(), written, plan))
                return closeWith(stop, false);
        ++chunkIndex;
        if (shouldCancel()) return closeWith(std::nullopt, true);
    }
}

DirectionOutcome readPhase(const std::string& file, std::int64_t fileSize, const Plan& plan, const SpeedTestIO& io,
                           const std::function<bool()>& shouldCancel,
                           const std::function<void(const Progress&)>& onProgress, const Clock& clock) {
    if (fileSize < 1)
        return {std::nullopt, false, app("There was nothing to read back, so no read rate was measured."), std::nullopt};
    const int fd = io.open(file, false);
    if (fd < 0)
        return {std::nullopt, false,
                app("The scratch file could not be re-opened for reading (errno %lld), so no read rate was measured.",
                    {static_cast<std::int64_t>(-fd)}),
                std::nullopt};
    if (const int error = io.setNoCache(fd)) {
        io.close(fd);
        return {std::nullopt, false,
                app("The scratch file could not be read past the page cache (F_NOCACHE, errno %lld), so a read rate "
                    "would measure this Mac's memory rather than the card. No read rate was measured.",
                    {static_cast<std::int64_t>(error)}),
                std::nullopt};
    }
    const auto chunk = static_cast<std::size_t>(std::max<std::int64_t>(plan.chunkBytes, 1));
    AlignedBuffer buffer(chunk);
    Sampler sampler(clock, plan.sampleInterval);
    std::int64_t pass = 1, position = 0, bytesRead = 0;
    // Passes in a row that gave no byte: a file that shrank to nothing, or a device that answers
    // 0 for ever, would otherwise spin until the time cap.
    int emptyPasses = 0;

    const auto curve = [&](double elapsed) {
        return Curve{Direction::read, sampler.samples, bytesRead, elapsed, pass, fileSize};
    };
    const auto ending = [&]() -> DirectionOutcome {
        const double elapsed = sampler.sinceStart();
        io.close(fd);
        return {curve(elapsed), false, std::nullopt, std::nullopt};
    };
    const auto failing = [&](std::int64_t error) -> DirectionOutcome {
        const double elapsed = sampler.sinceStart();
        io.close(fd);
        return {curve(elapsed), false, readFailed(error, bytesRead), std::nullopt};
    };
    const auto canceling = [&]() -> DirectionOutcome {
        const double elapsed = sampler.sinceStart();
        io.close(fd);
        return {curve(elapsed), true, std::nullopt, std::nullopt};
    };
    const auto readAt = [&](std::int64_t from) {
        return io.read(fd, buffer.pointer(), static_cast<std::size_t>(std::min<std::int64_t>(fileSize - from, plan.chunkBytes)));
    };

    sampler.now();
    if (sampler.elapsed() >= plan.readSecondsCap) return ending();
    for (;;) {
        if (readShouldStop(sampler.elapsed(), bytesRead, position >= fileSize, plan)) return ending();
        if (position >= fileSize) {
            if (const int error = io.rewind(fd)) return failing(error);
            position = 0;
            ++pass;
        }
        if (shouldCancel()) return canceling();
        std::int64_t answer = readAt(position);
        while (answer == 0) {
            // The file ended before its size: the end of a pass.
            if (position == 0 && ++emptyPasses >= 2) return failing(EIO);
            sampler.now();
            if (readShouldStop(sampler.elapsed(), bytesRead, true, plan)) return ending();
            if (const int error = io.rewind(fd)) return failing(error);
            ++pass;
            position = 0;
            if (shouldCancel()) return canceling();
            answer = readAt(0);
        }
        if (answer < 0) return failing(-answer);
        emptyPasses = 0;
        bytesRead += answer;
        position += answer;
        sampler.rate(bytesRead);
        sampler.now();
        if (sampler.sampleDue(bytesRead))
            onProgress({Direction::read, bytesRead, plan.readBytesCap.value_or(fileSize), sampler.lastRate(), sampler.samples,
                        sampler.elapsed(), pass, fileSize});
        if (sampler.elapsed() >= plan.readSecondsCap) return ending();
    }
}

}  // namespace

Clock steadyClock() {
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

std::uint64_t randomSeed() {
    std::uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    std::size_t got = 0;
    while (got < sizeof seed) {
        const ssize_t n = ::getrandom(bytes + got, sizeof seed - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) break;  // cannot happen once the pool is ready; keep what came
    }
    return seed;
}

SpeedTest::Result run(const SpeedTest::Target& target, const SpeedTest::Plan& plan, const SpeedTestIO& io,
                      const std::string& runID, const std::function<bool()>& shouldCancel,
                      const std::function<void(const SpeedTest::Progress&)>& onProgress, const Clock& clock,
                      std::optional<std::uint64_t> seed) {
    Result result;
    result.target = target;
    result.startedAt = Moment(std::chrono::system_clock::now());
    result.plannedBytesPerDirection = plan.bytesPerDirection;
    result.length = plan.length;
    const auto folder = scratchDirectory(target.volumePath);
    const auto file = scratchFile(target.volumePath, runID);

    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError) {
        result.completion = Completion::failed;
        result.failureMessage = app("The scratch folder could not be created on “%@”: %@. Nothing was written.",
                                    {Bidi::isolated(target.volumeName), folderError.message()});
    } else {
        const DirectionOutcome written =
            writePhase(file.string(), plan, io, seed ? *seed : randomSeed(), shouldCancel, onProgress, clock);
        result.write = written.curve;
        if (written.failure) {
            result.completion = Completion::failed;
            result.failureMessage = written.failure;
        } else if (written.canceled) {
            result.completion = Completion::canceled;
        } else {
            result.writeStop = written.stop;
            const DirectionOutcome read = readPhase(file.string(), written.curve ? written.curve->bytesMoved : 0, plan, io,
                                                    shouldCancel, onProgress, clock);
            result.read = read.curve;
            result.completion = read.failure ? Completion::failed : read.canceled ? Completion::canceled : Completion::completed;
            result.failureMessage = read.failure;
        }
        std::error_code removal;
        if (std::filesystem::exists(std::filesystem::symlink_status(file, removal))) {
            std::filesystem::remove(file, removal);
            if (removal) result.scratchRemovalFailure = removal.message();
        }
        ::rmdir(folder.c_str());  // only when empty: another run's file keeps it
    }
    result.finishedAt = Moment(std::chrono::system_clock::now());
    return result;
}

std::vector<std::string> sweep(const std::filesystem::path& volumePath, const std::function<bool()>& stillIdle) {
    std::vector<std::string> removed;
    if (stillIdle && !stillIdle()) return removed;
    // Each entry goes without following a link planted on the card: a link is removed, not its target.
    const auto remove = [&](const std::string& name) {
        if (!CardCheckRun::removeEntry(volumePath, name)) removed.push_back((volumePath / name).string());
    };
    std::error_code ec;
    const auto folder = scratchDirectory(volumePath);
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) remove(folder.filename().string());
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(volumePath, ec), end; !ec && it != end; it.increment(ec))
        if (isScratchName(it->path().filename().string())) names.push_back(it->path().filename().string());
    for (const auto& name : names) {
        if (stillIdle && !stillIdle()) break;
        remove(name);
    }
    return removed;
}

std::vector<std::string> sweepAll(const std::vector<Volume>& volumes) {
    std::vector<std::string> removed;
    for (const Volume& v : volumes) {
        if (v.isReadOnly || v.kind == VolumeKind::network) continue;
        for (auto& path : sweep(v.path, nullptr)) removed.push_back(std::move(path));
    }
    return removed;
}

}  // namespace SpeedTestRunner
}  // namespace marlox
