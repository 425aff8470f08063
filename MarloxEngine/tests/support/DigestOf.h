#pragma once
// The hex digest of bytes in memory, from the engine's own hashers: what a list or a read-back
// of those bytes must show.
#include <string>
#include <string_view>

#include "hashing/Hashing.h"
#include "model/HashAlgorithm.h"

namespace marlox::test {

inline std::string digestOf(ChecksumKind kind, std::string_view bytes) {
    const auto hasher = Hashing::makeHasher(kind);
    hasher->update(bytes);
    return hasher->finalizeHex();
}

inline std::string digestOf(HashAlgorithm algorithm, std::string_view bytes) {
    const auto hasher = Hashing::makeHasher(algorithm);
    hasher->update(bytes);
    return hasher->finalizeHex();
}

}  // namespace marlox::test
