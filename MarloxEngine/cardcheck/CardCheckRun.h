#pragma once
// One Card Check on a mounted volume from start to end: plan the blocks in the free space, fill
// it file by file with block patterns through a device, flush each file to the medium, re-read
// the start of everything written at intervals (check-backs), read every written block back and
// classify it, remove the scratch files and build the result. Blocks the calling thread until it
// returns; the cancel questions and the progress callback are called on that thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cardcheck/CardCheckDevice.h"
#include "cardcheck/CardCheckLayout.h"
#include "cardcheck/CardCheckResult.h"

namespace marlox::CardCheckRun {

struct Tuning {
    std::int64_t blockSize = CardCheck::defaultBlockSize;
    std::int64_t blocksPerFile = CardCheck::defaultBlocksPerFile;
    std::int64_t reserve = CardCheck::scratchReserveBytes;
    std::optional<std::int64_t> checkBackEvery;  // none: CardCheck::checkBackInterval of the free space
    std::int64_t probeBytes = CardCheck::checkBackProbeBytes;

    static Tuning standard() { return {}; }
    bool operator==(const Tuning&) const = default;
};

inline constexpr std::size_t findingsCap = 200;

struct Progress {
    enum class Phase { preparing, writing, checkingBack, reading, cleaningUp };
    struct CheckBack {
        std::int64_t writtenAt = 0;
        bool clean = false;
        std::int64_t regions = 0;
        bool unreadable = false;
        bool operator==(const CheckBack&) const = default;
    };

    Phase phase = Phase::preparing;
    std::int64_t bytesWritten = 0;
    std::int64_t bytesReadBack = 0;
    std::int64_t testSpaceBytes = 0;
    bool writePassOver = false;
    std::optional<double> writeRate;
    std::optional<double> readRate;
    std::optional<double> etaSeconds;
    std::int64_t findingsSoFar = 0;
    std::vector<CardCheck::BlockState> cells;
    std::optional<CheckBack> lastCheckBack;
    std::int64_t freeBytesAtStart = 0;
    std::int64_t totalBytes = 0;

    // Writing is the first half, reading the second.
    double fraction() const;
    bool operator==(const Progress&) const = default;
};
std::string_view rawValue(Progress::Phase phase);
std::string label(Progress::Phase phase);  // application language

// A fresh run identifier: 12 hex digits of a random UUID.
std::string newRunID();

// `device` none: scratch files on `volume` with a fresh run identifier.
CardCheck::Result run(const std::filesystem::path& volume, std::uint64_t nonce, std::shared_ptr<CardCheckDevice> device,
                      const Tuning& tuning, const std::function<bool()>& shouldCancel,
                      const std::function<bool()>& shouldAbandonReadBack,
                      const std::function<void(const Progress&)>& onProgress);

}  // namespace marlox::CardCheckRun
