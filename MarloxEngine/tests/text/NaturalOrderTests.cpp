#include "text/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace NaturalOrder = marlox::NaturalOrder;

namespace {

TEST(NaturalOrder, StandardOrderComparesDigitRunsByValue) {
    std::vector<std::string> names{"A001C010.mov", "a001c2.mov", "A001C9.mov", "B1.mov", "A001C1.mov"};
    std::stable_sort(names.begin(), names.end(), NaturalOrder::standardLess);
    EXPECT_EQ(names, (std::vector<std::string>{"A001C1.mov", "a001c2.mov", "A001C9.mov", "A001C010.mov", "B1.mov"}));
    EXPECT_EQ(NaturalOrder::standardCompare("same", "same"), 0);
    EXPECT_NE(NaturalOrder::standardCompare("clip", "Clip"), 0);  // case decides when nothing else does
    EXPECT_LT(NaturalOrder::standardCompare("e\u0301", "f"), 0);
    EXPECT_EQ(NaturalOrder::standardCompare("\u00e9", "e\u0301"), 0);  // canonically equal
}

TEST(NaturalOrder, SortKeysOrderAsTheComparisonDoes) {
    const std::vector<std::string> names{"A001C010.mov", "a001c2.mov", "A001C9.mov", "B1.mov", "clip",  "Clip",
                                         "\u00e9",        "e\u0301",     "f",          "",       "\xff\xfe", "Z"};
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& a : names)
        for (const auto& b : names)
            EXPECT_EQ(sign(NaturalOrder::standardSortKey(a).compare(NaturalOrder::standardSortKey(b))),
                      sign(NaturalOrder::standardCompare(a, b)))
                << a << " / " << b;
}

TEST(NaturalOrder, CaseInsensitiveOrder) {
    EXPECT_EQ(NaturalOrder::caseInsensitiveCompare("Alpha", "alpha"), 0);
    EXPECT_LT(NaturalOrder::caseInsensitiveCompare("alpha", "Beta"), 0);
    EXPECT_LT(NaturalOrder::caseInsensitiveCompare("item10", "item9"), 0);  // digit by digit
    EXPECT_NE(NaturalOrder::caseInsensitiveCompare("resume", "r\u00e9sum\u00e9"), 0);
}

}  // namespace
