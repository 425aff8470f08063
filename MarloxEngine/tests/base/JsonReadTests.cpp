#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "base/JsonRead.h"

namespace {

using marlox::JsonRead::Refusal;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonRead, RefusesBeforeParsingWhatIsTooLargeOrTooDeep) {
    struct Case {
        std::string text;
        marlox::JsonRead::Limits limits;
        std::optional<Refusal::Kind> refused;
    };
    const Case cases[] = {
        {R"({"a":[1,2,{"b":null}]})", {100, 3}, std::nullopt},
        {R"({"a":[1,2,{"b":null}]})", {100, 2}, Refusal::Kind::tooDeep},
        {R"({"a":1})", {6, 64}, Refusal::Kind::tooLarge},
        {nested(64), {1000, 64}, std::nullopt},
        {nested(65), {1000, 64}, Refusal::Kind::tooDeep},
        // A hostile record of a million brackets is refused by the scan, never handed to the parser.
        {nested(1'000'000), {4'000'000, 64}, Refusal::Kind::tooDeep},
        // Brackets inside strings, escaped quotes included, do not count.
        {R"({"a":"[[[[\"[[[["})", {100, 1}, std::nullopt},
        {R"("x)", {100, 64}, Refusal::Kind::notJson},
        {"", {100, 64}, Refusal::Kind::notJson},
    };
    for (const auto& c : cases) {
        const auto parsed = marlox::JsonRead::parse(c.text, c.limits);
        const auto* refusal = std::get_if<Refusal>(&parsed);
        if (c.refused) {
            ASSERT_NE(refusal, nullptr) << c.text.substr(0, 40);
            EXPECT_EQ(refusal->kind, *c.refused) << c.text.substr(0, 40);
        } else {
            EXPECT_EQ(refusal, nullptr) << c.text.substr(0, 40);
        }
    }
}

TEST(JsonRead, SaysWhereTheTextGoesWrong) {
    const auto parsed = marlox::JsonRead::parse(R"({"a": tru})", {100, 64});
    const auto* refusal = std::get_if<Refusal>(&parsed);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->kind, Refusal::Kind::notJson);
    EXPECT_EQ(refusal->position, 10u);
    EXPECT_EQ(marlox::JsonRead::describe(*refusal),
              "the document is not well-formed JSON (the text goes wrong at byte 10)");
    EXPECT_FALSE(marlox::JsonRead::document(R"({"a": tru})", {100, 64}));
}

TEST(JsonRead, MembersRememberAnyMemberThatFailed) {
    const auto json = marlox::JsonRead::document(R"({"name":"A001","size":12.0,"tags":["x"],"bad":3})", {1000, 8});
    ASSERT_TRUE(json);
    marlox::JsonRead::Members in(*json);
    EXPECT_EQ(in.string("name"), "A001");
    EXPECT_EQ(in.int64("size"), 12);  // a whole-number double reads as the integer
    EXPECT_EQ(in.optStrings("tags"), std::vector<std::string>{"x"});
    EXPECT_EQ(in.optString("missing"), std::nullopt);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.optString("bad"), std::nullopt);
    EXPECT_FALSE(in.ok());
}

}  // namespace
