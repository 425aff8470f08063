#include "base/JsonWriter.h"

#include <gtest/gtest.h>
#include <limits>

using marlox::JsonStyle;
using marlox::writeJson;
using nlohmann::json;
using nlohmann::ordered_json;

TEST(JsonWriter, PrettySortedLayout) {
    ordered_json v;
    v["zeta"] = 1;
    v["alpha"] = {{"path", "/Volumes/A001"}, {"list", {1, 2.5, true, nullptr}}, {"empty", json::array()}};
    v["mid"] = json::object();
    const char* expected =
        "{\n"
        "  \"alpha\" : {\n"
        "    \"empty\" : [],\n"
        "    \"list\" : [\n"
        "      1,\n"
        "      2.5,\n"
        "      true,\n"
        "      null\n"
        "    ],\n"
        "    \"path\" : \"\\/Volumes\\/A001\"\n"
        "  },\n"
        "  \"mid\" : {},\n"
        "  \"zeta\" : 1\n"
        "}";
    EXPECT_EQ(writeJson(v).value(), expected);
}

TEST(JsonWriter, UnsortedKeepsInsertionOrderAndCompactForm) {
    ordered_json v;
    v["b"] = "x/y";
    v["a"] = {1, 2};
    EXPECT_EQ(writeJson(v, {false, false, true}).value(), R"({"b":"x\/y","a":[1,2]})");
    EXPECT_EQ(writeJson(v, {false, true, false}).value(), R"({"a":[1,2],"b":"x/y"})");
}

TEST(JsonWriter, StringEscapes) {
    const json v = std::string("q\"b\\n\n t\t c\x01 é\x7f");
    EXPECT_EQ(writeJson(v).value(), "\"q\\\"b\\\\n\\n t\\t c\\u0001 é\x7f\"");
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharacter) {
    // A lone continuation byte, a truncated sequence, an overlong form and a surrogate.
    const json v = std::string("a\x80" "b\xE2\x82" "c\xC0\xAF" "d\xED\xA0\x80");
    const auto out = writeJson(v).value();
    EXPECT_EQ(out, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD"
                   "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_TRUE(json::accept(out));
}

TEST(JsonWriter, Numbers) {
    EXPECT_EQ(writeJson(json(-42)).value(), "-42");
    EXPECT_EQ(writeJson(json(std::numeric_limits<std::uint64_t>::max())).value(), "18446744073709551615");
    EXPECT_EQ(writeJson(json(3.0)).value(), "3");
    EXPECT_EQ(writeJson(json(0.1)).value(), "0.1");
    EXPECT_EQ(writeJson(json(1e300)).value(), "1e+300");
    EXPECT_FALSE(writeJson(json(std::numeric_limits<double>::quiet_NaN())).has_value());
    EXPECT_FALSE(writeJson(json{{"a", {std::numeric_limits<double>::infinity()}}}).has_value());
}

TEST(JsonWriter, RoundTripsThroughReader) {
    const json v = {{"k/1", {{"x", "ü\u2068n\u2069"}, {"y", -0.25}}}, {"n", nullptr}};
    EXPECT_EQ(json::parse(writeJson(v).value()), v);
}
