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

int severity(BlockState state) {
    static constexpr int ranks[] = {2, 1, 0, 6, 5, 4, 5, 3, 3};
    return ranks[static_cast<int>(state)];
}

bool isLost(BlockState state) {
    return state == BlockState::overwritten || state == BlockState::blank || state == BlockState::bitErrors ||
           state == BlockState::foreign;
}

bool isUnchecked(BlockState state) { return state == BlockState::unreadable || state == BlockState::writeFailed; }

BlockMap BlockMap::joining(const std::vector<Run>& runs) {
    BlockMap map;
    for (const Run& r : runs) {
        if (r.count <= 0) continue;
        if (!map.runs.empty() && map.runs.back().state == r.state) map.runs.back().count += r.count;
        else map.runs.push_back(r);
    }
    return map;
}

std::int64_t BlockMap::blockCount() const {
    std::int64_t total = 0;
    for (const Run& r : runs) total += r.count;
    return total;
}

std::vector<BlockState> BlockMap::states() const {
    std::vector<BlockState> out;
    out.reserve(static_cast<std::size_t>(blockCount()));
    for (const Run& r : runs) out.insert(out.end(), static_cast<std::size_t>(r.count), r.state);
    return out;
}

std::int64_t BlockMap::count(BlockState state) const {
    std::int64_t total = 0;
    for (const Run& r : runs)
        if (r.state == state) total += r.count;
    return total;
}

bool BlockMap::hasLostData() const {
    return std::any_of(runs.begin(), runs.end(), [](const Run& r) { return isLost(r.state); });
}

bool BlockMap::hasUnchecked() const {
    return std::any_of(runs.begin(), runs.end(), [](const Run& r) { return isUnchecked(r.state); });
}

namespace {

// Cell j of n over t blocks covers [first, end), at least one block.
std::pair<std::int64_t, std::int64_t> cellSpan(std::int64_t j, std::int64_t n, std::int64_t t) {
    // 128-bit products: j × t overflows 64 bits only for absurd maps, but costs nothing to avoid.
    const auto first = static_cast<std::int64_t>(static_cast<__int128>(j) * t / n);
    auto end = static_cast<std::int64_t>(static_cast<__int128>(j + 1) * t / n);
    if (end <= first) end = first + 1;
    return {first, end};
}

}  // namespace

std::vector<BlockState> BlockMap::cells(std::int64_t n) const {
    const std::int64_t t = blockCount();
    if (n <= 0 || t <= 0) return {};
    std::vector<std::int64_t> starts;
    starts.reserve(runs.size());
    std::int64_t at = 0;
    for (const Run& r : runs) {
        starts.push_back(at);
        at += r.count;
    }
    std::vector<BlockState> out;
    out.reserve(static_cast<std::size_t>(n));
    std::size_t run = 0;
    for (std::int64_t j = 0; j < n; ++j) {
        const auto [first, end] = cellSpan(j, n, t);
        while (run + 1 < runs.size() && starts[run + 1] <= first) ++run;
        BlockState worst = runs[run].state;
        for (std::size_t k = run + 1; k < runs.size() && starts[k] < end; ++k)
            if (severity(runs[k].state) > severity(worst)) worst = runs[k].state;
        out.push_back(worst);
    }
    return out;
}

std::vector<BlockState> BlockMap::cells(const std::vector<BlockState>& states, std::int64_t n) {
    const auto t = static_cast<std::int64_t>(states.size());
    if (n <= 0 || t <= 0) return {};
    std::vector<BlockState> out;
    out.reserve(static_cast<std::size_t>(n));
    for (std::int64_t j = 0; j < n; ++j) {
        const auto [first, end] = cellSpan(j, n, t);
        BlockState worst = states[static_cast<std::size_t>(first)];
        for (std::int64_t k = first + 1; k < std::min(end, t); ++k)
            if (severity(states[static_cast<std::size_t>(k)]) > severity(worst)) worst = states[static_cast<std::size_t>(k)];
        out.push_back(worst);
    }
    return out;
}

std::string BlockMap::encode() const {
    std::string text;
    for (const Run& r : runs) {
        if (!text.empty()) text += ' ';
        text += std::to_string(static_cast<int>(r.state));
        text += '*';
        text += std::to_string(r.count);
    }
    return text;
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
