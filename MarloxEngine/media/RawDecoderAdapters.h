#pragma once
// The RAW decoders over the flat SDK functions of rawshims/: Blackmagic RAW through the SDK's
// library found in a folder, RED R3D through its runtime once initialised. The functions come in
// a table so that their contract with the decoders can be held to; the linked table is the
// program's own, which refuses every clip in a build without the makers' SDKs. Immutable after
// construction; any thread, several calls at once.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "media/ClipProbe.h"

extern "C" {
struct marlox_raw_info;
}

namespace marlox {

struct RawShimTable {
    int (*brawProbe)(const char*, const char*, marlox_raw_info*, char*, std::int32_t, char*, std::int32_t, char*,
                     std::int32_t) = nullptr;
    int (*r3dInit)(const char*) = nullptr;
    int (*r3dProbe)(const char*, marlox_raw_info*, char*, std::int32_t, char*, std::int32_t, char*,
                    std::int32_t) = nullptr;

    // The functions this program was linked with.
    static RawShimTable linked();
};

class BrawDecoder final : public RawDecoder {
public:
    // `frameworkFolder`: the folder holding libBlackmagicRawAPI.so.
    BrawDecoder(RawShimTable shims, std::string frameworkFolder);
    std::set<std::string> extensions() const override { return {"braw"}; }
    std::optional<ClipMetadata> metadata(const std::filesystem::path& clip) const override;

private:
    RawShimTable shims_;
    std::string frameworkFolder_;
};

class R3DDecoder final : public RawDecoder {
public:
    // None when the runtime in `redistFolder` does not initialise.
    static std::optional<R3DDecoder> make(RawShimTable shims, const std::string& redistFolder);
    std::set<std::string> extensions() const override { return {"r3d"}; }
    std::optional<ClipMetadata> metadata(const std::filesystem::path& clip) const override;

private:
    explicit R3DDecoder(RawShimTable shims) : shims_(shims) {}
    RawShimTable shims_;
};

}  // namespace marlox
