#include "media/ReelLookKeying.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace marlox {
namespace {

ReportReel reel(std::string name, std::vector<std::pair<std::string, std::int64_t>> clips) {
    ReportReel r{std::move(name), {}};
    for (auto& [clipName, size] : clips) {
        ReportClip clip;
        clip.name = clipName;
        clip.rel = "CARD/" + clipName;
        clip.absPath = "/media/u/CARD/" + clipName;
        clip.sizeBytes = size;
        r.clips.push_back(clip);
    }
    return r;
}

TEST(ReelLookKeying, TokensOfKnownReels) {
    EXPECT_EQ(ReelLookKeying::scope(reel("A001", {})).token, "8e803dc8e6b006c8");
    EXPECT_EQ(ReelLookKeying::key(reel("A001", {})), "reel2:8e803dc8e6b006c8:A001");
    const auto two = reel("A001", {{"A001C001.mov", 1024}, {"A001C002.mov", 2048}});
    EXPECT_EQ(ReelLookKeying::scope(two).token, "15207b586539049a");
    // Order and sizes count; paths do not.
    EXPECT_NE(ReelLookKeying::scope(reel("A001", {{"A001C002.mov", 2048}, {"A001C001.mov", 1024}})), ReelLookKeying::scope(two));
    EXPECT_NE(ReelLookKeying::scope(reel("A001", {{"A001C001.mov", 1025}, {"A001C002.mov", 2048}})), ReelLookKeying::scope(two));
    auto moved = two;
    for (auto& clip : moved.clips) clip.absPath = "/mnt/elsewhere/" + clip.name;
    EXPECT_EQ(ReelLookKeying::scope(moved), ReelLookKeying::scope(two));
    EXPECT_EQ(ReelLookKeying::scope(reel("A001", {{"x", -5}})).token.size(), 16u);
}

TEST(ReelLookKeying, AnOverrideAppliesToItsOwnReelOnly) {
    const auto first = reel("A001", {{"A001C001.mov", 1024}});
    const auto second = reel("A001", {{"A001C001.mov", 4096}});
    const std::map<std::string, std::string> overrides{
        {ReelLookKeying::key(first), "aces"}, {"A001", "none"}, {ReelLookKeying::key(reel("B001", {})), ""}};
    EXPECT_EQ(ReelLookKeying::resolve(first, overrides, "auto"), "aces");
    // A bare reel name is an earlier version's key and never applies.
    EXPECT_EQ(ReelLookKeying::resolve(second, overrides, "auto"), "auto");
    EXPECT_EQ(ReelLookKeying::resolve(reel("B001", {}), overrides, "auto"), "auto");
}

// The published FNV-1a 64-bit vectors, so the token is the standard hash and not a near miss.
TEST(ReelLookKeying, Fnv1aMatchesThePublishedVectors) {
    const std::pair<std::string_view, std::uint64_t> vectors[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"b", 0xaf63df4c8601f1a5ull},
        {"foobar", 0x85944171f73967e8ull},
        {"chongo was here!\n", 0x46810940eff5f915ull},
    };
    for (const auto& [text, hash] : vectors) EXPECT_EQ(ReelLookKeying::fnv1a64(text), hash) << text;
    // Continuing from a running value is the same as hashing the joined bytes.
    EXPECT_EQ(ReelLookKeying::fnv1a64("bar", ReelLookKeying::fnv1a64("foo")), 0x85944171f73967e8ull);
    // The token of a reel named A001 with no clips: the name and then one separator byte.
    EXPECT_EQ(fmt::format("{:016x}", ReelLookKeying::fnv1a64("A001\x1F")), "8e803dc8e6b006c8");
}

TEST(ReelLookKeying, TokensTakeNamesAsTheirBytesAndAnySize) {
    // Not UTF-8, and the composed and decomposed forms of one name: each its own token.
    const auto latin1 = ReelLookKeying::scope(reel("R\xE9" "el", {}));
    const auto composed = ReelLookKeying::scope(reel("R\u00e9el", {}));
    const auto decomposed = ReelLookKeying::scope(reel("Re\u0301el", {}));
    EXPECT_NE(latin1, composed);
    EXPECT_NE(composed, decomposed);
    // Separators keep the parts apart.
    EXPECT_NE(ReelLookKeying::scope(reel("A0", {{"01", 1}})), ReelLookKeying::scope(reel("A001", {{"", 1}})));
    const auto huge = ReelLookKeying::scope(reel("A001", {{"x", INT64_MIN}, {"y", INT64_MAX}}));
    std::uint64_t h = ReelLookKeying::fnv1a64Basis;
    for (const std::string_view part : {"A001", "x", "-9223372036854775808", "y", "9223372036854775807"})
        h = ReelLookKeying::fnv1a64("\x1F", ReelLookKeying::fnv1a64(part, h));
    EXPECT_EQ(huge.token, fmt::format("{:016x}", h));
    EXPECT_EQ(ReelLookKeying::key("A:1", {"0000000000000000"}), "reel2:0000000000000000:A:1");
}

TEST(ReelLookKeying, ScopeJson) {
    const ReelScope scope{"15207b586539049a"};
    EXPECT_EQ(scope.toJson().dump(), R"({"token":"15207b586539049a"})");
    EXPECT_EQ(ReelScope::fromJson(nlohmann::json::parse(scope.toJson().dump())), scope);
    for (const char* bad : {R"({})", R"({"token":5})", R"([])", R"("x")"})
        EXPECT_EQ(ReelScope::fromJson(nlohmann::json::parse(bad)), std::nullopt) << bad;
}

TEST(ReelLookKeying, LegacyKeys) {
    const std::pair<std::string, bool> cases[] = {
        {"A001", true}, {"", true}, {"Reel2:x", true}, {"reel2", true}, {"reel2:anything", false}, {"reel2:", false}};
    for (const auto& [key, legacy] : cases) EXPECT_EQ(ReelLookKeying::isLegacyKey(key), legacy) << key;

    const std::map<std::string, std::string> overrides{
        {"B002", "aces"}, {"A001", "none"}, {"reel2:0000000000000000:C003", "auto"}};
    EXPECT_EQ(ReelLookKeying::legacyKeys(overrides), (std::vector<std::string>{"A001", "B002"}));
    const auto notice = ReelLookKeying::legacyOverrideNotice(overrides);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->starts_with("2 per-reel look overrides saved by an earlier version (\u2068A001\u2069, "
                                    "\u2068B002\u2069) no longer apply."))
        << *notice;
    EXPECT_EQ(ReelLookKeying::legacyOverrideNotice({{"reel2:0000000000000000:C003", "auto"}}), std::nullopt);
    EXPECT_EQ(ReelLookKeying::legacyOverrideNotice({}), std::nullopt);
    // Scalar order, not byte order of differently composed forms: é (composed) sorts after "f".
    EXPECT_EQ(ReelLookKeying::legacyKeys({{"f", "x"}, {"e\u0301", "x"}, {"", "x"}}),
              (std::vector<std::string>{"", "f", "e\u0301"}));
}

TEST(ReelLookKeying, ModelKeysAndDisplayNames) {
    const auto a1 = reel("A001", {{"A001C001.mov", 1}});
    const auto a1Again = reel("A001", {{"A001C001.mov", 2}});
    const auto b1 = reel("B001", {{"B001C001.mov", 1}});
    const auto c1 = reel("C001", {});
    const auto d1 = reel("D001", {});
    CameraReportModel model;
    model.days = {{"2024-05-01", {a1, b1, c1, d1}}, {"2024-05-02", {a1Again}}};

    const auto pairs = ReelLookKeying::keys(model);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].first, a1);
    EXPECT_EQ(pairs[0].second, ReelLookKeying::key(a1));
    EXPECT_NE(pairs[4].second, pairs[0].second);

    const std::map<std::string, std::string> overrides{
        {ReelLookKeying::key(a1), "sonySLog3"},   {ReelLookKeying::key(b1), "auto"},
        {ReelLookKeying::key(c1), "unnamed"},     {ReelLookKeying::key(d1), ""},
        {ReelLookKeying::key(a1Again), "aces"}};
    const auto names = ReelLookKeying::displayNames(model, overrides, "auto", [](const std::string& id) {
        return id == "unnamed" ? std::optional<std::string>("") : std::optional<std::string>("look " + id);
    });
    // B001 repeats the global look, C001's name is empty, D001's override is empty; the later
    // A001 replaces the earlier one.
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"A001", "look aces"}}));
    EXPECT_EQ(ReelLookKeying::resolve(b1, overrides, "auto"), "auto");
    EXPECT_EQ(ReelLookKeying::resolve(d1, overrides, "none"), "none");
    EXPECT_EQ(ReelLookKeying::resolve(c1, overrides, "none"), "unnamed");
}

}  // namespace
}  // namespace marlox
