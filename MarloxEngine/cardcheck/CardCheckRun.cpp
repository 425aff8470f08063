#include "cardcheck/CardCheckRun.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

#include "base/RandomId.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox::CardCheckRun {
namespace {

using namespace CardCheck;
using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
std::int64_t msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count() / 1'000'000;
}

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

class Runner {
public:
    Runner(const std::filesystem::path& volume, std::uint64_t nonce, std::shared_ptr<CardCheckDevice> device,
           const Tuning& tuning, const std::function<bool()>& shouldCancel,
           const std::function<bool()>& shouldAbandonReadBack, const std::function<void(const Progress&)>& onProgress)
        : volume_(volume), nonce_(nonce), device_(std::move(device)), tuning_(tuning), shouldCancel_(shouldCancel),
          shouldAbandon_(shouldAbandonReadBack), onProgress_(onProgress) {}

    Result run() {
        start_ = Clock::now();
        if (!device_) device_ = std::make_shared<CardCheckPosixDevice>(volume_, newRunID());
        space_ = device_->space();
        const std::int64_t free = space_ ? space_->free : 0;
        const std::int64_t total = space_ ? space_->total : 0;
        layout_ = layout(free, tuning_.blockSize, tuning_.blocksPerFile, tuning_.reserve);
        used_ = space_ ? std::max<std::int64_t>(total - free, 0) : 0;
        states_.assign(static_cast<std::size_t>(layout_.blockCount), BlockState::notReached);

        if (!space_)
            return setupFailed(appText("the free space on %@ could not be read", {Bidi::isolated(volumeName())}));
        if (layout_.isEmpty())
            return setupFailed(appText("only %@ is free, which leaves no room for a test block beyond the filesystem's "
                                       "reserve",
                                       {ByteFormat::human(free)}));
        report(Progress::Phase::preparing);
        if (const auto error = device_->prepare()) return setupFailed(*error);

        writePhase();
        if (!flushFailed_) readBack();
        readEnd_ = Clock::now();
        if (!readStarted_) readStart_ = readEnd_;

        writePassOver_ = true;
        report(Progress::Phase::cleaningUp);
        const auto cleanup = device_->cleanUp();
        std::vector<BlockState> final = states_;
        for (BlockState& s : final)
            if (s == BlockState::awaitingRead) s = BlockState::notReached;
        const BlockMap map = BlockMap::of(final);
        const std::int64_t verified = map.count(BlockState::ok);
        Result r = base();
        r.blocksPlanned = layout_.blockCount;
        r.blocksVerified = verified;
        r.bytesCovered = verified * layout_.blockSize;
        r.cancelled = cancelled_;
        r.writeRate = rate(bytesWritten_, writeStart_, writeEnd_);
        r.readRate = rate(bytesReadBack_, readStart_, readEnd_);
        r.map = map;
        r.stop = stop_;
        r.overwriteRuns = overwriteRuns_;
        r.writeCurve = downsample(curve_, 400);
        r.bytesWritten = bytesWritten_;
        r.bytesReadBack = bytesReadBack_;
        r.writeMs = msBetween(writeStart_, writeEnd_);
        r.readMs = msBetween(readStart_, readEnd_);
        r.checkBacks = checkBacks_;
        r.cleanupFailure = cleanup;
        r.readsBypassedCache = device_->readsBypassCache();
        r.durationMs = msBetween(start_, Clock::now());
        return verdict(std::move(r));
    }

private:
    std::string volumeName() const {
        const auto name = volume_.filename().empty() ? volume_.parent_path().filename() : volume_.filename();
        return name.string();
    }

    Result base() const {
        Result r;
        r.mode = Mode::full;
        r.blockSize = layout_.blockSize;
        r.claimedFreeBytes = layout_.testSpaceBytes();
        r.claimedTotalBytes = space_ ? space_->total : 0;
        r.usedBytes = used_;
        r.findings = findings_;
        r.nonce = nonce_;
        r.seed = nonce_;
        r.reserveBytes = tuning_.reserve;
        if (space_) r.filesystem = space_->filesystem;
        return r;
    }

    Result setupFailed(std::string reason) {
        findings_ = {Findings::SetupFailed{std::move(reason)}};
        Result r = base();
        r.blocksPlanned = layout_.blockCount;
        r.stop = Stops::SetupFailed{};
        r.durationMs = msBetween(start_, Clock::now());
        return verdict(std::move(r));
    }

    static std::optional<double> rate(std::int64_t bytes, Clock::time_point a, Clock::time_point b) {
        const double s = secondsBetween(a, b);
        if (bytes <= 0 || !(s > 0)) return std::nullopt;
        return static_cast<double>(bytes) / s;
    }

    void addFinding(Finding f) {
        if (findings_.size() < findingsCap) findings_.push_back(std::move(f));
    }
    void bad(std::int64_t block, BlockState state) {
        states_[static_cast<std::size_t>(block)] = state;
        ++badBlocks_;
    }

    void report(Progress::Phase phase) {
        Progress p;
        p.phase = phase;
        p.bytesWritten = bytesWritten_;
        p.bytesReadBack = bytesReadBack_;
        p.testSpaceBytes = layout_.testSpaceBytes();
        p.writePassOver = writePassOver_;
        p.writeRate = model_.writeRate;
        p.readRate = model_.readRate;
        const bool writing = phase == Progress::Phase::preparing || phase == Progress::Phase::writing ||
                             phase == Progress::Phase::checkingBack;
        p.etaSeconds = writing ? model_.projectedSeconds(layout_.testSpaceBytes() - bytesWritten_, layout_.testSpaceBytes())
                               : model_.projectedSeconds(0, bytesWritten_ - bytesReadBack_);
        p.findingsSoFar = badBlocks_;
        p.cells = BlockMap::cells(states_, mapCells);
        p.lastCheckBack = lastCheckBack_;
        p.freeBytesAtStart = space_ ? space_->free : 0;
        p.totalBytes = space_ ? space_->total : 0;
        lastReport_ = Clock::now();
        if (onProgress_) onProgress_(p);
    }
    void throttled(Progress::Phase phase) {
        if (Clock::now() - lastReport_ >= std::chrono::milliseconds(200)) report(phase);
    }

    bool cancelAsked() { return shouldCancel_ && shouldCancel_(); }

    void writePhase() {
        std::uint8_t* raw = nullptr;
        if (::posix_memalign(reinterpret_cast<void**>(&raw), ioAlignment, static_cast<std::size_t>(layout_.blockSize)) != 0)
            raw = nullptr;
        buffer_.reset(raw);
        probe_ = tuning_.probeBytes < 1 ? 1 : std::min(layout_.blockSize, tuning_.probeBytes);
        const std::int64_t interval = tuning_.checkBackEvery ? *tuning_.checkBackEvery : checkBackInterval(space_->free);
        attributes_.reserve(static_cast<std::size_t>(layout_.blockCount));
        writeStart_ = Clock::now();
        writeEnd_ = writeStart_;
        std::span<std::uint8_t> block(buffer_.get(), static_cast<std::size_t>(layout_.blockSize));
        bool stopped = false;
        for (std::int64_t f = 0; f < layout_.fileCount() && !stopped; ++f) {
            if (!buffer_) {
                addFinding(Findings::SetupFailed{appText("no memory for the test block")});
                stop_ = Stops::SetupFailed{};
                break;
            }
            if (cancelAsked()) {
                cancelled_ = true;
                stop_ = Stops::Cancelled{bytesWritten_};
                break;
            }
            const auto [first, end] = layout_.blocksInFile(f);
            const auto opened = device_->create(f);
            if (opened.handle < 0) {
                addFinding(Findings::WriteFailed{
                    layout_.offset(first),
                    appText("the scratch file could not be created (errno %lld)", {opened.error})});
                bad(first, BlockState::writeFailed);
                stop_ = Stops::WriteFailed{bytesWritten_};
                break;
            }
            writtenFiles_ = f + 1;
            const auto fileStart = Clock::now();
            std::int64_t fileBytes = 0;
            for (std::int64_t i = first; i < end; ++i) {
                if (cancelAsked()) {
                    cancelled_ = true;
                    stop_ = Stops::Cancelled{bytesWritten_};
                    stopped = true;
                    break;
                }
                const auto before = Clock::now();
                const std::int64_t offset = layout_.offset(i);
                fillPattern(block, offset, nonce_);
                const auto wrote = device_->write(opened.handle, block, layout_.offsetInFile(i));
                if (wrote.bytes != layout_.blockSize) {
                    if (wrote.error == ENOSPC) {
                        stop_ = Stops::NoSpace{bytesWritten_};
                    } else {
                        addFinding(Findings::WriteFailed{
                            offset, appText("errno %lld, wrote %lld of %lld bytes",
                                            {wrote.error, std::max<std::int64_t>(wrote.bytes, 0), layout_.blockSize})});
                        bad(i, BlockState::writeFailed);
                        stop_ = Stops::WriteFailed{bytesWritten_};
                    }
                    stopped = true;
                    // Bytes of a short write sit in the file; the barrier still flushes them.
                    if (wrote.bytes > 0) fileBytes += wrote.bytes;
                    break;
                }
                model_.observeWrite(layout_.blockSize, secondsBetween(before, Clock::now()));
                attributes_.emplace(firstDerivedWord(offset, nonce_), offset);
                states_[static_cast<std::size_t>(i)] = BlockState::awaitingRead;
                bytesWritten_ += layout_.blockSize;
                fileBytes += layout_.blockSize;
                throttled(Progress::Phase::writing);
            }
            if (fileBytes > 0) {
                if (const auto error = device_->barrier(opened.handle)) {
                    device_->close(opened.handle);
                    addFinding(Findings::SetupFailed{*error});
                    stop_ = Stops::FlushFailed{};
                    flushFailed_ = true;
                    break;
                }
                const double s = secondsBetween(fileStart, Clock::now());
                if (s > 0) curve_.push_back({bytesWritten_, static_cast<double>(fileBytes) / s});
            }
            device_->close(opened.handle);
            if (stopped) break;
            const bool last = f + 1 == layout_.fileCount();
            if (last) {
                stop_ = Stops::ReachedTop{};
            } else if (bytesWritten_ - lastCleanMark_ >= interval) {
                if (!checkBack(f)) break;
            }
        }
        writeEnd_ = Clock::now();
        writePassOver_ = true;
    }

    // Whether writing may go on.
    bool checkBack(std::int64_t current) {
        report(Progress::Phase::checkingBack);
        std::span<std::uint8_t> probe(buffer_.get(), static_cast<std::size_t>(probe_));
        bool unreadable = false, failed = false;
        for (std::int64_t f = 0; f <= current; ++f) {
            const std::int64_t firstOffset = layout_.offset(layout_.blocksInFile(f).first);
            const auto opened = device_->openForReadBack(f);
            bool readable = opened.handle >= 0;
            if (readable) {
                const auto got = device_->read(opened.handle, probe, 0);
                device_->close(opened.handle);
                readable = got.bytes == probe_;
                if (readable && firstMismatch(probe, firstOffset, nonce_)) {
                    failed = true;
                    break;
                }
            }
            if (!readable) {
                unreadable = true;
                if (f == current) break;
            }
        }
        ++checkBacks_;
        lastCheckBack_ = Progress::CheckBack{bytesWritten_, !failed && !unreadable, current + 1, unreadable};
        const auto lastClean = lastCleanMark_ > 0 ? std::optional<std::int64_t>(lastCleanMark_) : std::nullopt;
        if (failed) {
            stop_ = Stops::CheckBackFailed{bytesWritten_, lastClean};
            return false;
        }
        if (unreadable) {
            stop_ = Stops::CheckBackUnreadable{bytesWritten_, lastClean};
            return false;
        }
        lastCleanMark_ = bytesWritten_;
        report(Progress::Phase::writing);
        return true;
    }

    bool readCancelAsked() {
        const bool writingCancelled = stop_ && std::holds_alternative<Stops::Cancelled>(*stop_);
        const auto& question = writingCancelled ? shouldAbandon_ : shouldCancel_;
        return question && question();
    }

    void readBack() {
        readStart_ = Clock::now();
        readStarted_ = true;
        if (!buffer_) return;
        std::span<std::uint8_t> block(buffer_.get(), static_cast<std::size_t>(layout_.blockSize));
        const Attribute lookup = [this](std::uint64_t word) -> std::optional<std::int64_t> {
            const auto it = attributes_.find(word);
            return it == attributes_.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
        };
        for (std::int64_t f = 0; f < writtenFiles_; ++f) {
            std::vector<std::int64_t> blocks;
            const auto [first, end] = layout_.blocksInFile(f);
            for (std::int64_t i = first; i < end; ++i)
                if (states_[static_cast<std::size_t>(i)] == BlockState::awaitingRead) blocks.push_back(i);
            if (blocks.empty()) continue;
            if (readCancelAsked()) {
                cancelled_ = true;
                return;
            }
            const auto opened = device_->openForReadBack(f);
            if (opened.handle < 0) {
                for (const std::int64_t i : blocks) bad(i, BlockState::unreadable);
                addFinding(Findings::Unreadable{
                    layout_.offset(blocks.front()),
                    appText("the scratch file could not be reopened for read-back (errno %lld)", {opened.error})});
                continue;
            }
            for (const std::int64_t i : blocks) {
                if (readCancelAsked()) {
                    device_->close(opened.handle);
                    cancelled_ = true;
                    return;
                }
                const auto before = Clock::now();
                const std::int64_t offset = layout_.offset(i);
                const auto got = device_->read(opened.handle, block, layout_.offsetInFile(i));
                if (got.bytes < 0) {
                    bad(i, BlockState::unreadable);
                    addFinding(Findings::Unreadable{offset, "errno " + std::to_string(got.error)});
                    continue;
                }
                if (got.bytes != layout_.blockSize) {
                    bad(i, BlockState::unreadable);
                    addFinding(Findings::ShortRead{offset, layout_.blockSize, got.bytes});
                    continue;
                }
                const Reading reading = classify(block, offset, nonce_, lookup);
                model_.observeRead(layout_.blockSize, secondsBetween(before, Clock::now()));
                bytesReadBack_ += layout_.blockSize;
                states_[static_cast<std::size_t>(i)] = reading.state;
                switch (reading.state) {
                case BlockState::overwritten:
                    appendOverwrite(overwriteRuns_, offset, reading.foundOffset.value_or(0), layout_.blockSize);
                    addFinding(Findings::Mismatch{offset, reading.foundOffset, reading.firstDifferingByte.value_or(0)});
                    ++badBlocks_;
                    break;
                case BlockState::blank:
                    addFinding(Findings::Blank{offset, reading.blankByte.value_or(0)});
                    ++badBlocks_;
                    break;
                case BlockState::bitErrors:
                    addFinding(Findings::BitErrors{offset, reading.differingBits});
                    ++badBlocks_;
                    break;
                case BlockState::foreign:
                    addFinding(Findings::Mismatch{offset, std::nullopt, reading.firstDifferingByte.value_or(0)});
                    ++badBlocks_;
                    break;
                default: break;
                }
                throttled(Progress::Phase::reading);
            }
            device_->close(opened.handle);
        }
    }

    std::filesystem::path volume_;
    std::uint64_t nonce_;
    std::shared_ptr<CardCheckDevice> device_;
    Tuning tuning_;
    const std::function<bool()>& shouldCancel_;
    const std::function<bool()>& shouldAbandon_;
    const std::function<void(const Progress&)>& onProgress_;

    std::optional<Space> space_;
    Layout layout_;
    std::int64_t used_ = 0;
    std::vector<BlockState> states_;
    std::unordered_map<std::uint64_t, std::int64_t> attributes_;
    std::vector<Finding> findings_;
    std::vector<OverwriteRun> overwriteRuns_;
    std::vector<CurvePoint> curve_;
    EstimateModel model_;
    std::int64_t bytesWritten_ = 0, bytesReadBack_ = 0, badBlocks_ = 0, checkBacks_ = 0, writtenFiles_ = 0;
    std::int64_t lastCleanMark_ = 0, probe_ = 1;
    std::optional<Stop> stop_;
    bool cancelled_ = false, flushFailed_ = false, writePassOver_ = false, readStarted_ = false;
    std::optional<Progress::CheckBack> lastCheckBack_;
    Clock::time_point start_, writeStart_, writeEnd_, readStart_, readEnd_, lastReport_;
    std::unique_ptr<std::uint8_t, FreeDeleter> buffer_;
};

}  // namespace

double Progress::fraction() const {
    const std::int64_t d = writePassOver ? bytesWritten : testSpaceBytes;
    if (d <= 0) return 0;
    return std::min(static_cast<double>(bytesWritten + bytesReadBack) / (2.0 * static_cast<double>(d)), 1.0);
}

std::string_view rawValue(Progress::Phase phase) {
    switch (phase) {
    case Progress::Phase::preparing: return "preparing";
    case Progress::Phase::writing: return "writing";
    case Progress::Phase::checkingBack: return "checkingBack";
    case Progress::Phase::reading: return "reading";
    case Progress::Phase::cleaningUp: break;
    }
    return "cleaningUp";
}

std::string label(Progress::Phase phase) {
    switch (phase) {
    case Progress::Phase::preparing: return appText("Preparing");
    case Progress::Phase::writing: return appText("Writing patterns");
    case Progress::Phase::checkingBack: return appText("Checking back");
    case Progress::Phase::reading: return appText("Reading back");
    case Progress::Phase::cleaningUp: break;
    }
    return appText("Cleaning up");
}

std::string newRunID() {
    std::string id;
    for (const char c : randomUUID())
        if (c != '-' && id.size() < 12) id += c;
    return id;
}

Result run(const std::filesystem::path& volume, std::uint64_t nonce, std::shared_ptr<CardCheckDevice> device,
           const Tuning& tuning, const std::function<bool()>& shouldCancel,
           const std::function<bool()>& shouldAbandonReadBack, const std::function<void(const Progress&)>& onProgress) {
    return Runner(volume, nonce, std::move(device), tuning, shouldCancel, shouldAbandonReadBack, onProgress).run();
}

}  // namespace marlox::CardCheckRun
