#pragma once
// Stand-in footage for tests: bytes that look like compressed video to every check we make.
#include <cstdint>
#include <string>

namespace marlox::test {

// `size` bytes that differ from one position to the next and from one seed to the next.
inline std::string footage(std::size_t size, std::uint32_t seed = 1) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace marlox::test
