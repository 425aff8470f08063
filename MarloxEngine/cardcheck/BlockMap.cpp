#include "cardcheck/BlockMap.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace marlox::CardCheck {
namespace {

// The whole of `text` as a decimal number without sign; none for anything else.
std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One run "code*count"; empty pieces around the "*" are ignored, so "2**3" reads as 2*3.
std::optional<BlockMap::Run> run(std::string_view piece) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= piece.size();) {
        const std::size_t star = std::min(piece.find('*', start), piece.size());
        if (star > start) {
            if (parts.size() == 2) return std::nullopt;
            parts.push_back(piece.substr(start, star - start));
        }
        start = star + 1;
    }
    if (parts.size() != 2) return std::nullopt;
    const auto code = decimal(parts[0]);
    const auto count = decimal(parts[1]);
    if (!code || *code > 255 || !count || *count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto state = blockState(*code);
    if (!state) return std::nullopt;
    return BlockMap::Run{*state, static_cast<std::int64_t>(*count)};
}

}  // namespace

std::optional<BlockState> blockState(std::uint64_t code) {
    if (code > static_cast<std::uint64_t>(BlockState::writeFailed)) return std::nullopt;
    return static_cast<BlockState>(code);
}

std::optional<BlockMap> BlockMap::decode(std::string_view text) {
    BlockMap map;
    std::int64_t total = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t space = std::min(text.find(' ', start), text.size());
        if (space > start) {
            const auto next = run(text.substr(start, space - start));
            if (!next) return std::nullopt;
            if (next->count > std::numeric_limits<std::int64_t>::max() - total) return std::nullopt;
            total += next->count;
            if (next->count > 0) {
                if (!map.runs.empty() && map.runs.back().state == next->state) {
                    map.runs.back().count += next->count;
                } else {
                    if (map.runs.size() == maxRuns) return std::nullopt;
                    map.runs.push_back(*next);
                }
            }
        }
        start = space + 1;
    }
    return map;
}

}  // namespace marlox::CardCheck
