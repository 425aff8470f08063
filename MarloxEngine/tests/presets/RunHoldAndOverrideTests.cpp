// The keep-awake edge and the per-source verification override: two small settings-side values.
#include "base/RunHoldEdge.h"
#include "presets/VerificationOverride.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(RunHoldEdge, OneStepPerChangeOfAnswer) {
    RunHoldEdge edge;
    EXPECT_EQ(edge.update(false), std::nullopt);  // never a release without a take
    EXPECT_EQ(edge.update(true), RunHoldEdge::Step::take);
    EXPECT_EQ(edge.update(true), std::nullopt);
    EXPECT_TRUE(edge.holding());
    EXPECT_NE(edge, RunHoldEdge());
    EXPECT_EQ(edge.update(false), RunHoldEdge::Step::release);
    EXPECT_EQ(edge.update(false), std::nullopt);
    EXPECT_EQ(edge, RunHoldEdge());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(edge.update(true), RunHoldEdge::Step::take);
        EXPECT_EQ(edge.update(false), RunHoldEdge::Step::release);
    }
}

TEST(RunHoldEdge, Busy) {
    EXPECT_FALSE(RunHoldEdge::busy(0, 0, false));
    EXPECT_FALSE(RunHoldEdge::busy(-2, -1, false));
    EXPECT_TRUE(RunHoldEdge::busy(1, 0, false));
    EXPECT_TRUE(RunHoldEdge::busy(0, 1, false));
    EXPECT_TRUE(RunHoldEdge::busy(0, 0, true));
}

TEST(VerificationOverride, MatchingNames) {
    EXPECT_EQ(VerificationOverride::off.override("UNTITLED"), std::nullopt);
    EXPECT_EQ(VerificationOverride::off.resolvedMode("UNTITLED", CopyMode::source), CopyMode::source);

    VerificationOverride on = VerificationOverride::off;
    on.enabled = true;
    struct Case { const char* patterns; const char* name; bool matches; } cases[] = {
        {nullptr, "UNTITLED", true},     {nullptr, "untitled", true},   {nullptr, "UNTITLED 2", false},
        {nullptr, "ARRI UDF", true},     {nullptr, "arri udf", true},   {nullptr, "A001_C002", true},
        {nullptr, "B_", true},           {nullptr, "C001_C002", false}, {nullptr, "AB", false},
        {"A00?", "A001", true},          {"A00?", "A00", false},        {"A00?", "A0012", false},
        {"CARD.1", "CARD.1", true},      {"CARD.1", "CARDX1", false},   {"(A)", "(A)", true},
        {"UNTITLED ; NO NAME", "NO NAME", true}, {"", "UNTITLED", false}, {" ; ;; ", "", false},
    };
    for (const auto& c : cases) {
        VerificationOverride v = on;
        if (c.patterns) v.patterns = c.patterns;
        EXPECT_EQ(v.override(c.name).has_value(), c.matches) << (c.patterns ? c.patterns : "default") << " / " << c.name;
        EXPECT_EQ(v.resolvedMode(c.name, CopyMode::verified), c.matches ? CopyMode::pro : CopyMode::verified);
    }
}

TEST(VerificationOverride, StoredFormIsReadLeniently) {
    auto read = [](const char* text) { return VerificationOverride::fromJson(nlohmann::json::parse(text)); };
    EXPECT_EQ(read("{}"), VerificationOverride::off);
    auto enabledOnly = read(R"({"enabled":true})");
    ASSERT_TRUE(enabledOnly);
    EXPECT_TRUE(enabledOnly->enabled);
    EXPECT_EQ(enabledOnly->patterns, VerificationOverride::off.patterns);
    EXPECT_EQ(read(R"({"mode":"fast"})")->mode, CopyMode::verified);
    EXPECT_EQ(read(R"({"mode":"  SECURE "})")->mode, CopyMode::pro);
    EXPECT_EQ(read(R"({"mode":"turbo"})")->mode, CopyMode::pro);
    EXPECT_FALSE(read(R"({"enabled":"yes"})")->enabled);
    EXPECT_FALSE(read("[]"));
    EXPECT_EQ(VerificationOverride::fromJson(VerificationOverride::off.toJson()), VerificationOverride::off);

    EXPECT_EQ(VerificationOverride::storedMode(std::nullopt), CopyMode::pro);
    EXPECT_EQ(VerificationOverride::storedMode("source"), CopyMode::source);
    EXPECT_EQ(VerificationOverride::storedMode("VERIFIED"), CopyMode::verified);
    EXPECT_EQ(VerificationOverride::storedMode(""), CopyMode::pro);
}
