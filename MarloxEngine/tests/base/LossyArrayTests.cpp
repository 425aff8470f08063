#include "base/LossyArray.h"

#include <gtest/gtest.h>

using marlox::LossyArray;
using nlohmann::json;

namespace lossytest {

// A preset as this version reads it: a name and a mode from a closed set.
struct Preset {
    std::string name;
    std::string mode;
    friend bool operator==(const Preset&, const Preset&) = default;
};

void from_json(const json& j, Preset& p) {
    j.at("name").get_to(p.name);
    j.at("mode").get_to(p.mode);
    if (p.mode != "verified" && p.mode != "source" && p.mode != "pro")
        throw std::invalid_argument("unknown mode " + p.mode);
}

}  // namespace lossytest

using lossytest::Preset;

TEST(LossyArray, Cases) {
    struct Case {
        const char* title;
        const char* input;
        std::vector<Preset> elements;
        int dropped;
        std::vector<std::string> droppedNames;
    };
    const Case cases[] = {
        {"empty array", "[]", {}, 0, {}},
        {"all readable", R"([{"name":"A","mode":"pro"},{"name":"B","mode":"source"}])",
         {{"A", "pro"}, {"B", "source"}}, 0, {}},
        {"middle preset with a rejected member value",
         R"([{"name":"Day","mode":"pro"},{"name":"Old preset","mode":"turbo"},{"name":"Night","mode":"verified"}])",
         {{"Day", "pro"}, {"Night", "verified"}}, 1, {"Old preset"}},
        {"bare number and text dropped without a name", R"([7,{"name":"A","mode":"pro"},"text",null,true,[1]])",
         {{"A", "pro"}}, 5, {}},
        {"object with empty, missing or non-text name", R"([{"name":"","mode":"x"},{"mode":"x"},{"name":5},{"name":null}])",
         {}, 4, {}},
        {"names kept in order, even when the name is odd",
         R"([{"name":"Z"},{"name":" "},{"name":"A","mode":1},{"name":"Ünï","mode":"pro"}])",
         {{"Ünï", "pro"}}, 3, {"Z", " ", "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto decoded = LossyArray<Preset>::decode(json::parse(c.input));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->elements, c.elements);
        EXPECT_EQ(decoded->dropped, c.dropped);
        EXPECT_EQ(decoded->droppedNames, c.droppedNames);
    }
}

TEST(LossyArray, NotAnArrayFailsTheWholeDecoding) {
    for (const char* input : {"{}", R"({"name":"A","mode":"pro"})", "3", "\"[]\"", "null", "true"}) {
        EXPECT_FALSE(LossyArray<Preset>::decode(json::parse(input))) << input;
        EXPECT_FALSE(LossyArray<int>::decode(json::parse(input))) << input;
    }
}

TEST(LossyArray, BuiltInElementTypes) {
    const auto ints = LossyArray<int>::decode(json::parse(R"([1,"2",3.5,{"name":"n"},4])"));
    ASSERT_TRUE(ints);
    // nlohmann reads 3.5 as an int by truncation; a text is refused.
    EXPECT_EQ(*ints, (LossyArray<int>{{1, 3, 4}, 2, {"n"}}));
    const auto strings = LossyArray<std::string>::decode(json::parse(R"(["a",1,"b"])"));
    EXPECT_EQ(*strings, (LossyArray<std::string>{{"a", "b"}, 1, {}}));
}

TEST(LossyArray, CallerDecoders) {
    const json input = json::parse(R"([1,-2,3,{"name":"neg"},-5])");
    // Returning an optional: nullopt drops.
    const auto positives = LossyArray<int>::decode(input, [](const json& j) -> std::optional<int> {
        if (!j.is_number_integer() || j.get<int>() < 0) return std::nullopt;
        return j.get<int>();
    });
    EXPECT_EQ(*positives, (LossyArray<int>{{1, 3}, 3, {"neg"}}));
    // Returning the element: any exception drops, whatever its type.
    const auto thrown = LossyArray<int>::decode(input, [](const json& j) {
        if (j.is_object()) throw 42;
        const int v = j.get<int>();
        if (v < 0) throw std::runtime_error("negative");
        return v * 10;
    });
    EXPECT_EQ(*thrown, (LossyArray<int>{{10, 30}, 3, {"neg"}}));
}

TEST(LossyArray, OutOfMemoryIsNotADroppedElement) {
    EXPECT_THROW(LossyArray<int>::decode(json::parse("[1]"), [](const json&) -> int { throw std::bad_alloc(); }),
                 std::bad_alloc);
}

TEST(LossyArray, MemberwiseConstruction) {
    const LossyArray<int> a{{1, 2}, 3, {"x"}};
    EXPECT_EQ(a.elements, (std::vector<int>{1, 2}));
    EXPECT_EQ(a.dropped, 3);
    EXPECT_EQ(a.droppedNames, std::vector<std::string>{"x"});
    EXPECT_EQ(LossyArray<int>{}.dropped, 0);
}
