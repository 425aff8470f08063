#include "cardcheck/CardCheckLayout.h"

#include <algorithm>
#include <cmath>

#include "base/JsonRead.h"
#include "cardcheck/CardCheckPattern.h"

namespace marlox::CardCheck {
namespace {

std::int64_t effectiveBlockSize(std::int64_t blockSize) { return blockSize > minimumBlockSize ? blockSize : minimumBlockSize; }

void observe(std::optional<double>& rate, std::int64_t& totalBytes, double& totalSeconds, std::int64_t bytes,
             double seconds) {
    if (bytes <= 0 || !(seconds > 0) || !std::isfinite(seconds)) return;
    totalBytes += bytes;
    totalSeconds += seconds;
    const double x = static_cast<double>(bytes) / seconds;
    if (!rate || !(*rate > 0)) {
        rate = x;
        return;
    }
    const double alpha = x < *rate ? EstimateModel::fallAlpha : EstimateModel::riseAlpha;
    rate = *rate + (x - *rate) * alpha;
}

}  // namespace

Layout Layout::make(std::int64_t blockSize, std::int64_t blocksPerFile, std::int64_t blockCount) {
    return Layout{std::max<std::int64_t>(blockSize, minimumBlockSize), std::max<std::int64_t>(blocksPerFile, 1),
                  std::max<std::int64_t>(blockCount, 0)};
}

std::pair<std::int64_t, std::int64_t> Layout::blocksInFile(std::int64_t f) const {
    const std::int64_t first = std::min(f * blocksPerFile, blockCount);
    return {first, std::min(first + blocksPerFile, blockCount)};
}

nlohmann::ordered_json Layout::toJson() const {
    return {{"blockSize", blockSize}, {"blocksPerFile", blocksPerFile}, {"blockCount", blockCount}};
}

std::optional<Layout> Layout::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    Layout l;
    l.blockSize = in.int64("blockSize");
    l.blocksPerFile = in.int64("blocksPerFile");
    l.blockCount = in.int64("blockCount");
    if (!in.ok()) return std::nullopt;
    return l;
}

std::int64_t usableBytes(std::int64_t freeBytes, std::int64_t blockSize, std::int64_t reserve) {
    const std::int64_t s = effectiveBlockSize(blockSize);
    const std::int64_t u = freeBytes - reserve;
    return u < s ? 0 : u / s * s;
}

Layout layout(std::int64_t freeBytes, std::int64_t blockSize, std::int64_t blocksPerFile, std::int64_t reserve) {
    const std::int64_t s = effectiveBlockSize(blockSize);
    const std::int64_t perFile = std::max<std::int64_t>(std::min(blocksPerFile, fat32MaxFileBytes / s), 1);
    return Layout::make(s, perFile, usableBytes(freeBytes, s, reserve) / s);
}

std::int64_t checkBackInterval(std::int64_t freeBytes) {
    return freeBytes < 200'000'000'000 ? checkBackMinimumBytes : freeBytes / 50;
}

std::int64_t checkBackBytes(const Layout& layout, std::int64_t interval, std::int64_t probe) {
    if (layout.isEmpty() || layout.fileCount() < 2 || interval < 1) return 0;
    const std::int64_t fileBytes = layout.fileBytes();
    const std::int64_t k = std::max<std::int64_t>(1, (interval + fileBytes - 1) / fileBytes);
    const std::int64_t q = std::min(layout.blockSize, probe);
    std::int64_t total = 0;
    for (std::int64_t j = k; j < layout.fileCount(); j += k) total += j * q;
    return total;
}

std::optional<double> projectedSeconds(const Layout& layout, std::int64_t freeBytes, std::optional<double> writeRate,
                                       std::optional<double> readRate) {
    if (!writeRate || !readRate || !(*writeRate > 0) || !(*readRate > 0) || layout.isEmpty()) return std::nullopt;
    const auto t = static_cast<double>(layout.testSpaceBytes());
    const auto c = static_cast<double>(checkBackBytes(layout, checkBackInterval(freeBytes), checkBackProbeBytes));
    return t / *writeRate + (t + c) / *readRate;
}

void EstimateModel::observeWrite(std::int64_t bytes, double seconds) {
    observe(writeRate, totalWriteBytes, totalWriteSeconds, bytes, seconds);
}
void EstimateModel::observeRead(std::int64_t bytes, double seconds) {
    observe(readRate, totalReadBytes, totalReadSeconds, bytes, seconds);
}
std::optional<double> EstimateModel::averageWriteRate() const {
    if (!(totalWriteSeconds > 0)) return std::nullopt;
    return static_cast<double>(totalWriteBytes) / totalWriteSeconds;
}
std::optional<double> EstimateModel::averageReadRate() const {
    if (!(totalReadSeconds > 0)) return std::nullopt;
    return static_cast<double>(totalReadBytes) / totalReadSeconds;
}
std::optional<double> EstimateModel::projectedSeconds(std::int64_t writeBytes, std::int64_t readBytes) const {
    const auto w = writeRate ? writeRate : readRate;
    const auto r = readRate ? readRate : writeRate;
    if (!w || !r || !(*w > 0) || !(*r > 0)) return std::nullopt;
    return static_cast<double>(std::max<std::int64_t>(writeBytes, 0)) / *w +
           static_cast<double>(std::max<std::int64_t>(readBytes, 0)) / *r;
}

}  // namespace marlox::CardCheck
