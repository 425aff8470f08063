#include "media/RawDecoderAdapters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <marlox_raw_shims.h>

namespace marlox {

namespace {

// Text a shim left in a buffer, read no further than the buffer even when its end is unmarked.
template <std::size_t N> std::optional<std::string> bufferText(const std::array<char, N>& buffer) {
    const std::size_t length = ::strnlen(buffer.data(), N - 1);
    if (length == 0) return std::nullopt;
    return std::string(buffer.data(), length);
}

template <typename T> std::optional<T> positive(T value) {
    if (value > 0) return value;
    return std::nullopt;
}

struct Buffers {
    std::array<char, 32> timecode{};
    std::array<char, 128> camera{};
    std::array<char, 128> manufacturer{};
};

ClipMetadata fromShim(const marlox_raw_info& info, const Buffers& texts, const char* codec) {
    ClipMetadata meta;
    meta.width = info.width;
    meta.height = info.height;
    if (info.frame_rate > 0 && std::isfinite(info.frame_rate)) meta.frameRate = info.frame_rate;
    meta.frameCount = positive<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(info.frame_count, static_cast<std::uint64_t>(INT64_MAX))));
    if (info.duration_seconds > 0 && std::isfinite(info.duration_seconds)) meta.durationSec = info.duration_seconds;
    meta.startTimecode = bufferText(texts.timecode);
    meta.cameraModel = bufferText(texts.camera);
    meta.cameraMake = bufferText(texts.manufacturer);
    meta.iso = positive<std::int64_t>(info.iso);
    meta.whiteBalanceKelvin = positive<std::int64_t>(info.white_balance_kelvin);
    meta.codec = codec;
    return meta;
}

}  // namespace

RawShimTable RawShimTable::linked() {
    RawShimTable table;
    table.brawProbe = &marlox_braw_probe;
    table.r3dInit = &marlox_r3d_init;
    table.r3dProbe = &marlox_r3d_probe;
    return table;
}

BrawDecoder::BrawDecoder(RawShimTable shims, std::string frameworkFolder)
    : shims_(shims), frameworkFolder_(std::move(frameworkFolder)) {}

std::optional<ClipMetadata> BrawDecoder::metadata(const std::filesystem::path& clip) const {
    if (!shims_.brawProbe) return std::nullopt;
    marlox_raw_info info{};
    Buffers texts;
    const int ok = shims_.brawProbe(clip.c_str(), frameworkFolder_.c_str(), &info, texts.timecode.data(),
                                    static_cast<std::int32_t>(texts.timecode.size()), texts.camera.data(),
                                    static_cast<std::int32_t>(texts.camera.size()), texts.manufacturer.data(),
                                    static_cast<std::int32_t>(texts.manufacturer.size()));
    if (ok != 1 || info.width == 0 || info.height == 0) return std::nullopt;
    return fromShim(info, texts, "braw");
}

std::optional<R3DDecoder> R3DDecoder::make(RawShimTable shims, const std::string& redistFolder) {
    if (!shims.r3dInit || !shims.r3dProbe || shims.r3dInit(redistFolder.c_str()) != 1) return std::nullopt;
    return R3DDecoder(shims);
}

std::optional<ClipMetadata> R3DDecoder::metadata(const std::filesystem::path& clip) const {
    marlox_raw_info info{};
    Buffers texts;
    const int ok = shims_.r3dProbe(clip.c_str(), &info, texts.timecode.data(),
                                   static_cast<std::int32_t>(texts.timecode.size()), texts.camera.data(),
                                   static_cast<std::int32_t>(texts.camera.size()), texts.manufacturer.data(),
                                   static_cast<std::int32_t>(texts.manufacturer.size()));
    if (ok != 1 || info.width == 0 || info.height == 0) return std::nullopt;
    return fromShim(info, texts, "r3d");
}

}  // namespace marlox
