#pragma once
// The words a camera crew uses for a frame size: its aspect ratio (16:9, 2.39:1, 17:9 …) and
// resolution texts such as 3840×2160 (16:9). The labels are the same in every language. Pure;
// any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace marlox::AspectRatio {

// The named ratio within 1 % of width / height (the earlier of equally near ones), else the
// ratio as "%.2f:1" when it lies in 1.2 … 3.0; none for other ratios and sizes not above 0.
std::optional<std::string> label(std::int64_t width, std::int64_t height);
// "3840×2160 (16:9)", or the bare size when no label fits.
std::string resolution(std::int64_t width, std::int64_t height);

}  // namespace marlox::AspectRatio
