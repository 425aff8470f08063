#pragma once
// One still picture of a clip: 8-bit RGBA pixels, rows tightly packed, top row first. A plain
// value; any thread.
#include <cstdint>
#include <vector>

namespace marlox {

struct ClipPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width × height × 4 bytes

    bool isValid() const {
        return width > 0 && height > 0 &&
               rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    }
    friend bool operator==(const ClipPicture&, const ClipPicture&) = default;
};

}  // namespace marlox
