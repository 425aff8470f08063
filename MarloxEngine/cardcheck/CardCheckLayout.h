#pragma once
// The plan of a Card Check run: test blocks laid out file after file in the free space, the
// check-backs made while writing, and the rate model that projects how long a run takes. Plain
// values and pure functions; any thread.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace marlox::CardCheck {

// Block i covers test-data offsets [i × blockSize, (i + 1) × blockSize) and lies in scratch file
// i ÷ blocksPerFile.
struct Layout {
    std::int64_t blockSize = 32;
    std::int64_t blocksPerFile = 1;
    std::int64_t blockCount = 0;

    // Raises the block size to at least 32, blocks per file to at least 1, the count to at least 0.
    static Layout make(std::int64_t blockSize, std::int64_t blocksPerFile, std::int64_t blockCount);

    std::int64_t testSpaceBytes() const { return blockSize * blockCount; }
    std::int64_t fileBytes() const { return blockSize * blocksPerFile; }
    std::int64_t fileCount() const { return blockCount == 0 ? 0 : (blockCount + blocksPerFile - 1) / blocksPerFile; }
    bool isEmpty() const { return blockCount == 0; }
    std::int64_t offset(std::int64_t block) const { return block * blockSize; }
    std::int64_t file(std::int64_t block) const { return block / blocksPerFile; }
    std::int64_t offsetInFile(std::int64_t block) const { return (block % blocksPerFile) * blockSize; }
    // Blocks [first, end) of file f; empty past the last file.
    std::pair<std::int64_t, std::int64_t> blocksInFile(std::int64_t f) const;

    bool operator==(const Layout&) const = default;
    // {"blockSize", "blocksPerFile", "blockCount"}, read back as stored (not raised).
    nlohmann::ordered_json toJson() const;
    static std::optional<Layout> fromJson(const nlohmann::json& json);
};

inline constexpr std::int64_t scratchReserveBytes = 256'000'000;

Layout layout(std::int64_t freeBytes, std::int64_t blockSize, std::int64_t blocksPerFile, std::int64_t reserve);
// The bytes a test would cover: free bytes less the reserve, in whole blocks.
std::int64_t usableBytes(std::int64_t freeBytes, std::int64_t blockSize, std::int64_t reserve);
// Bytes written between check-backs: 4 GB on cards under 200 GB free, else a fiftieth.
std::int64_t checkBackInterval(std::int64_t freeBytes);
// Bytes read by all check-backs of a run.
std::int64_t checkBackBytes(const Layout& layout, std::int64_t interval, std::int64_t probe);
std::optional<double> projectedSeconds(const Layout& layout, std::int64_t freeBytes, std::optional<double> writeRate,
                                       std::optional<double> readRate);

// The rates a run has seen: a slowdown is followed quickly, a speed-up slowly.
struct EstimateModel {
    static constexpr double riseAlpha = 0.2;
    static constexpr double fallAlpha = 0.6;

    std::optional<double> writeRate;
    std::optional<double> readRate;
    std::int64_t totalWriteBytes = 0;
    double totalWriteSeconds = 0;
    std::int64_t totalReadBytes = 0;
    double totalReadSeconds = 0;

    void observeWrite(std::int64_t bytes, double seconds);
    void observeRead(std::int64_t bytes, double seconds);
    std::optional<double> averageWriteRate() const;
    std::optional<double> averageReadRate() const;
    std::optional<double> projectedSeconds(std::int64_t writeBytes, std::int64_t readBytes) const;

    bool operator==(const EstimateModel&) const = default;
};

}  // namespace marlox::CardCheck
