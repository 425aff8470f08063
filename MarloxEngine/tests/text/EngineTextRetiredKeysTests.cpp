#include "text/EngineTextRetiredKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace rk = marlox::EngineTextRetiredKeys;

namespace {

// The British spellings that retired keys used where current keys are American, as lower-case stems.
constexpr std::array<std::string_view, 10> kBritish{
    "cancelled", "cancelling", "recognis", "authoris", "colour",
    "labelled",  "standardis", "normalis", "centre",   "re-organis"};

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool hasBritishSpelling(std::string_view key) {
    const std::string lower = asciiLower(key);
    for (std::string_view stem : kBritish)
        if (lower.find(stem) != std::string::npos) return true;
    return false;
}

bool hasSpacedDash(std::string_view key) {
    return key.find(" \u2014 ") != std::string_view::npos;
}

// The key's '%' sequences in order: "%@", "%lld", "%d", "%%", their positioned forms ("%2$@"), or a
// lone "%" before ")" or at the end (a literal percent sign, as in "(~5–15%)"). Nothing when a
// '%' starts anything else.
std::optional<std::vector<std::string>> percentSequences(std::string_view s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        size_t j = i + 1;
        if (j < s.size() && s[j] == '%') {
            out.emplace_back("%%");
            i = j;
            continue;
        }
        size_t k = j;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
        if (k > j) {
            if (k >= s.size() || s[k] != '$') return std::nullopt;
            ++k;
        }
        const std::string_view rest = s.substr(k);
        size_t length = 0;
        if (rest.starts_with("@")) length = 1;
        else if (rest.starts_with("lld")) length = 3;
        else if (rest.starts_with("d")) length = 1;
        if (length > 0) {
            out.emplace_back(s.substr(i, k + length - i));
            i = k + length - 1;
        } else if (k == j && (j == s.size() || s[j] == ')')) {
            out.emplace_back("%");
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

TEST(EngineTextRetiredKeys, TellingPairsOfPart1104) {
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"%@ is read-only — it can only be a source.", "%@ is read-only. It can only be a source."},
        {"#%lld of this card — CONTINUED into “%@”", "#%lld of this card: CONTINUED into “%@”"},
        {"%@ — eject not offered: %@.", "%@: eject not offered (%@)."},
        {"%@ downloaded — the server did not say how large the update is",
         "%@ downloaded (the server did not say how large the update is)"},
        {"%@: overlaps the card itself, so the card would be verified against its own files — it proves nothing",
         "%@: overlaps the card itself, so the card would be verified against its own files, which proves nothing"},
        {"cancelled part-way", "canceled part-way"},
        {"Colour Space", "Color Space"},
        {"%@ — this build does not recognise that result and will not describe it. Read that destination's own receipt.",
         "%@. This build does not recognize that result and will not describe it. Read that destination's own receipt."},
        {"Marlox Vudoduz — Transfer Log", "Marlox Vudoduz: Transfer Log"},
    };
    for (const auto& [retired, current] : pairs) {
        EXPECT_EQ(rk::current(retired), current) << retired;
        const auto it = rk::table().find(std::string(retired));
        ASSERT_NE(it, rk::table().end()) << retired;
        EXPECT_EQ(it->second, current);
    }
}

TEST(EngineTextRetiredKeys, KeysWithLineBreaksQuotesAndSpecialCharacters) {
    EXPECT_EQ(rk::current("Checksum mode confirms content\n— each card file's hash must be in a backup manifest; "
                          "name+size mode is a faster, weaker fallback."),
              "Checksum mode confirms content:\neach card file's hash must be in a backup manifest; "
              "name+size mode is a faster, weaker fallback.");
    EXPECT_EQ(rk::current("SCAN INCOMPLETE — part of the source could not be read. The counts above\ncover only what "
                          "the scan could SEE; how much was hidden is unknowable.\nThis is NOT a complete offload. "
                          "Do not erase the source."),
              "SCAN INCOMPLETE: part of the source could not be read. The counts above\ncover only what the scan "
              "could SEE; how much was hidden is unknowable.\nThis is NOT a complete offload. Do not erase the source.");
    EXPECT_EQ(rk::current("%lld copied of %lld  (SCAN INCOMPLETE — see warnings)"),
              "%lld copied of %lld  (SCAN INCOMPLETE: see warnings)");
    EXPECT_EQ(rk::current("%@ Settings ▸ Verification ▸ PRO Algorithm has been set to %@ to match — change it there "
                          "if you want a different one."),
              "%@ Settings ▸ Verification ▸ PRO Algorithm has been set to %@ to match. Change it there if you want "
              "a different one.");
    EXPECT_EQ(rk::current("Aborted — %@"), "Aborted: %@");
    EXPECT_EQ(rk::current("Full · cancelled at %@ of %@ · the top was not reached · %@"),
              "Full · canceled at %@ of %@ · the top was not reached · %@");
    EXPECT_EQ(rk::current("Copies only. Nothing is moved, renamed, re-organised or deleted, and nothing is written to "
                          "the drive the originals are read from."),
              "Copies only. Nothing is moved, renamed, reorganized or deleted, and nothing is written to the drive "
              "the originals are read from.");
    EXPECT_EQ(rk::current("CANCELLED"), "CANCELED");
}

TEST(EngineTextRetiredKeys, TableSize) {
    // 395 retired keys; the updater's refusal of an update signed by another developer is not in
    // the table (its wording is not settled yet). The keys are distinct exactly when none of the
    // 395 pairs collapsed in the map.
    EXPECT_EQ(rk::table().size(), 395u);
}

TEST(EngineTextRetiredKeys, CurrentKeysAreWellFormed) {
    for (const auto& [retired, current] : rk::table()) {
        SCOPED_TRACE(retired);
        EXPECT_FALSE(current.empty());
        const bool selfMapped = retired == current;
        if (!selfMapped) {
            EXPECT_FALSE(hasSpacedDash(current)) << current;
            EXPECT_FALSE(hasBritishSpelling(current)) << current;
        }
        const auto retiredPercents = percentSequences(retired);
        const auto currentPercents = percentSequences(current);
        ASSERT_TRUE(retiredPercents.has_value());
        ASSERT_TRUE(currentPercents.has_value()) << current;
        EXPECT_EQ(*currentPercents, *retiredPercents) << current;
    }
}

TEST(EngineTextRetiredKeys, OneLookupReachesACurrentKey) {
    for (const auto& [retired, current] : rk::table()) {
        if (retired == current) continue;
        EXPECT_EQ(rk::table().count(current), 0u) << current;
        EXPECT_EQ(rk::current(rk::current(retired)), current);
    }
}

TEST(EngineTextRetiredKeys, KindsOfDifference) {
    // 328 pairs differ by dashes only (one of them the updater's key, which is not in the table,
    // and two kept unchanged because no current wording exists for them), 54 by spelling only and
    // 14 by both.
    int dashOnly = 0, spellingOnly = 0, both = 0, unchanged = 0;
    for (const auto& [retired, current] : rk::table()) {
        const bool dash = retired.find("\u2014") != std::string::npos;
        const bool spelling = hasBritishSpelling(retired);
        EXPECT_TRUE(dash || spelling) << retired;
        if (retired == current) ++unchanged;
        else if (dash && spelling) ++both;
        else if (dash) ++dashOnly;
        else ++spellingOnly;
    }
    EXPECT_EQ(dashOnly, 325);
    EXPECT_EQ(unchanged, 2);
    EXPECT_EQ(spellingOnly, 54);
    EXPECT_EQ(both, 14);
}

TEST(EngineTextRetiredKeys, OtherKeysComeBackUnchanged) {
    for (std::string_view key :
         {std::string_view(""), std::string_view("Color Space"), std::string_view("%@ is read-only. It can only be a source."),
          std::string_view("cancelled part-way "), std::string_view("CANCELLED part-way"),
          std::string_view("Marlox Vudoduz — Transfer log"), std::string_view("No such key — at all")})
        EXPECT_EQ(rk::current(key), key);
}

TEST(EngineTextRetiredKeys, ConcurrentFirstUseSeesOneTable) {
    std::vector<const void*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            seen[i] = &rk::table();
            (void)rk::current("Colour Space");
        });
    for (auto& t : threads) t.join();
    for (const void* p : seen) EXPECT_EQ(p, &rk::table());
}
