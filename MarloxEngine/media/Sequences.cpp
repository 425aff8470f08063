#include "media/Sequences.h"

#include "base/AsciiText.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace marlox::Sequences {

namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();

using UnicodeText::nfc;

bool equalText(const std::string& a, const std::string& b) { return UnicodeText::canonicallyEqual(a, b); }

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// A key with its texts in NFC, so byte equality is canonical equivalence.
struct NormalKey {
    std::string directory, prefix, ext;
    int digits = 0;
    explicit NormalKey(const Key& k) : directory(nfc(k.directory)), prefix(nfc(k.prefix)), ext(nfc(k.ext)), digits(k.digits) {}
    friend bool operator==(const NormalKey&, const NormalKey&) = default;
};

struct NormalKeyHash {
    std::size_t operator()(const NormalKey& k) const {
        std::size_t h = std::hash<std::string>{}(k.directory);
        combine(h, std::hash<std::string>{}(k.prefix));
        combine(h, std::hash<int>{}(k.digits));
        combine(h, std::hash<std::string>{}(k.ext));
        return h;
    }
};

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? kMaxInt64 : kMinInt64;
}

// Where the name's last component starts, so "a/b/c.dpx" splits into "a/b" and "c.dpx".
std::pair<std::string_view, std::string_view> splitRel(std::string_view rel) {
    const std::size_t slash = rel.rfind('/');
    if (slash == std::string_view::npos) return {std::string_view(), rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

std::string decimal(std::uint64_t magnitude) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    return std::string(buffer, end);
}

}  // namespace

bool operator==(const Key& a, const Key& b) {
    return a.digits == b.digits && equalText(a.ext, b.ext) && equalText(a.prefix, b.prefix) &&
           equalText(a.directory, b.directory);
}

std::size_t Key::hash() const { return NormalKeyHash{}(NormalKey(*this)); }

std::optional<Member> member(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Only ASCII letters can lower-case into one of the extensions, so ASCII folding suffices.
    const std::string ext = AsciiText::lowercased(name.substr(dot + 1));
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) return std::nullopt;

    const std::string_view stem = name.substr(0, dot);
    std::size_t start = stem.size();
    while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9') --start;
    // A prepended mark (such as U+0600) joins the digit after it into one character, which is
    // then no digit.
    if (start > 0 && start < stem.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(stem.data());
        auto before = static_cast<std::int32_t>(start);
        UChar32 c;
        U8_PREV(bytes, 0, before, c);
        if (c >= 0 && u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) ++start;
    }
    const std::string_view digits = stem.substr(start);
    if (digits.size() < static_cast<std::size_t>(minimumDigits)) return std::nullopt;

    std::int64_t frame = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), frame);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return Member{std::string(stem.substr(0, start)), frame, static_cast<int>(digits.size()), std::move(ext)};
}

std::optional<Key> key(std::string_view name, std::string_view directory) {
    auto m = member(name);
    if (!m) return std::nullopt;
    return Key{std::string(directory), std::move(m->prefix), m->digits, std::move(m->ext)};
}

std::optional<Key> key(std::string_view rel) {
    const auto [directory, name] = splitRel(rel);
    return key(name, directory);
}

Grouping group(const std::vector<File>& files) {
    // Paths are compared as text, so canonically equivalent spellings are one path.
    std::unordered_map<std::string, std::size_t> positions;
    positions.reserve(files.size());
    std::vector<std::string> normalPaths;
    normalPaths.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        normalPaths.push_back(nfc(files[i].rel));
        positions[normalPaths.back()] = i;
    }
    const auto positionOf = [&](std::size_t index) { return positions.at(normalPaths[index]); };

    struct Run {
        Key key;
        std::vector<std::int64_t> frames;
        std::int64_t bytes = 0;
        std::vector<std::size_t> files;  // indices into the input
    };
    std::vector<Run> runs;  // in the order their keys were first met
    std::unordered_map<NormalKey, std::size_t, NormalKeyHash> runIndex;
    std::vector<std::pair<std::size_t, std::size_t>> loose;  // (position, input index)

    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto [directory, name] = splitRel(files[i].rel);
        auto m = member(name);
        if (!m) {
            loose.emplace_back(positionOf(i), i);
            continue;
        }
        Key k{std::string(directory), std::move(m->prefix), m->digits, std::move(m->ext)};
        auto [it, inserted] = runIndex.try_emplace(NormalKey(k), runs.size());
        if (inserted) runs.push_back(Run{std::move(k), {}, 0, {}});
        Run& run = runs[it->second];
        run.frames.push_back(m->frame);
        run.bytes = saturatingAdd(run.bytes, files[i].size);
        run.files.push_back(i);
    }

    Grouping out;
    for (Run& run : runs) {
        // Entries count per file, so one frame number met twice counts twice toward the minimum.
        if (run.frames.size() >= static_cast<std::size_t>(minimumFrames)) {
            out.sequences.emplace_back(std::move(run.key), std::move(run.frames), run.bytes);
        } else {
            for (std::size_t i : run.files) loose.emplace_back(positionOf(i), i);
        }
    }
    std::stable_sort(loose.begin(), loose.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.loose.reserve(loose.size());
    for (const auto& [position, index] : loose) out.loose.push_back(files[index].rel);
    return out;
}

FrameSequence::FrameSequence(Key key, std::vector<std::int64_t> frames, std::int64_t totalBytes)
    : key(std::move(key)), frames(std::move(frames)), totalBytes(totalBytes) {
    std::sort(this->frames.begin(), this->frames.end());
    this->frames.erase(std::unique(this->frames.begin(), this->frames.end()), this->frames.end());
}

std::int64_t FrameSequence::expectedCount() const {
    if (frames.empty()) return 0;
    std::int64_t span;
    if (__builtin_sub_overflow(last(), first(), &span) || span == kMaxInt64) return kMaxInt64;
    return span + 1;
}

std::string FrameSequence::padded(std::int64_t frame) const {
    const bool negative = frame < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(frame) : static_cast<std::uint64_t>(frame);
    const std::string written = decimal(magnitude);
    const std::size_t width = key.digits > 0 ? static_cast<std::size_t>(key.digits) : 0;
    std::string out = negative ? "-" : "";
    if (written.size() < width) out.append(width - written.size(), '0');
    return out + written;
}

std::string FrameSequence::displayName() const {
    return key.prefix + "[" + padded(first()) + "-" + padded(last()) + "]." + key.ext;
}

std::vector<FrameRange> FrameSequence::gaps(const std::set<std::int64_t>& delivered) const {
    std::vector<FrameRange> out;
    if (frames.empty()) return out;
    const std::int64_t lo = first(), hi = last();
    // `next` is the lowest number not yet accounted for; `covered` once `hi` itself is delivered.
    std::int64_t next = lo;
    bool covered = false;
    for (auto it = delivered.lower_bound(lo); it != delivered.end() && *it <= hi; ++it) {
        if (*it > next) out.push_back({next, *it - 1});
        if (*it == hi) {
            covered = true;
            break;
        }
        next = *it + 1;
    }
    if (!covered && next <= hi) out.push_back({next, hi});
    return out;
}

std::vector<FrameRange> FrameSequence::gaps() const { return gaps(frameSet()); }

EngineText FrameSequence::coverageText(const std::set<std::int64_t>& delivered) const {
    std::int64_t deliveredCount = 0;
    if (!frames.empty())
        for (auto it = delivered.lower_bound(first()); it != delivered.end() && *it <= last(); ++it) ++deliveredCount;

    const std::vector<FrameRange> missing = gaps(delivered);
    if (missing.empty()) return EngineText("%lld frames, complete", {deliveredCount});

    std::string list;
    for (const FrameRange& gap : missing) {
        if (!list.empty()) list += ", ";
        list += padded(gap.lower);
        if (gap.upper != gap.lower) list += "\u2013" + padded(gap.upper);
    }
    const std::uint64_t expected = static_cast<std::uint64_t>(expectedCount());
    return EngineText("%lld of %@ frames, missing %@", {deliveredCount, decimal(expected), list});
}

std::string FrameSequence::coverageSentence() const { return coverageText(frameSet()).english(); }

std::string FrameSequence::coverageSentence(const std::set<std::int64_t>& delivered) const {
    return coverageText(delivered).english();
}

std::string FrameSequence::coverageSentence(const std::set<std::int64_t>& delivered, ReportLanguage language) const {
    return coverageText(delivered).text(language);
}

}  // namespace marlox::Sequences
