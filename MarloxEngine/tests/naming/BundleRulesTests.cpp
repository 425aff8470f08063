#include "naming/BundleRules.h"

#include <gtest/gtest.h>

namespace CE = marlox::CopyEngine;
using Op = CE::BundleRule::Op;

TEST(BundleRules, ParsesSettingText) {
    struct Case {
        std::string text;
        std::vector<CE::BundleRule> rules;
    };
    const Case cases[] = {
        {"", {}},
        {" ; ;;\t", {}},
        {"AVCHD<2MB;PRIVATE<1MB", {{"avchd", Op::lessThan, 2'000'000}, {"private", Op::lessThan, 1'000'000}}},
        {"AVCHD;<2MB;AVCHD<;AVCHD<2XB;AVCHD<<2MB;PRIVATE<1MB", {{"private", Op::lessThan, 1'000'000}}},
        {"PRIVATE < 1 MB", {{"private", Op::lessThan, 1'000'000}}},
        {"\u3000PRIVATE\u00a0<\t1 MB ", {{"private", Op::lessThan, 1'000'000}}},
        {"AVCHD<2MB;\nPRIVATE<1MB", {{"avchd", Op::lessThan, 2'000'000}, {"\nprivate", Op::lessThan, 1'000'000}}},
        {".APP>0", {{"app", Op::greaterThan, 0}}},
        {"..app>1.5GB", {{".app", Op::greaterThan, 1'500'000'000}}},
        {".<1MB", {}},
        {"app>-1MB;app>2 mb;app>2M;app>512;app>1MiB", {{"app", Op::greaterThan, 2'000'000},
                                                     {"app", Op::greaterThan, 2'000'000},
                                                     {"app", Op::greaterThan, 512}}},
        {"a>1;a>1", {{"a", Op::greaterThan, 1}, {"a", Op::greaterThan, 1}}},
        {"ÉCLAIR<1K", {{"éclair", Op::lessThan, 1000}}},
    };
    for (const Case& c : cases) EXPECT_EQ(CE::BundleRules::parse(c.text), c.rules) << c.text;
}

TEST(BundleRules, OperatorRawValues) {
    EXPECT_EQ(CE::BundleRule::opFromRaw("<"), Op::lessThan);
    EXPECT_EQ(CE::BundleRule::opFromRaw(">"), Op::greaterThan);
    for (const char* raw : {"", "=", "<<", " <", "≤"}) EXPECT_FALSE(CE::BundleRule::opFromRaw(raw)) << raw;
    EXPECT_EQ(CE::BundleRule::rawValue(Op::lessThan), "<");
    EXPECT_EQ(CE::BundleRule::rawValue(Op::greaterThan), ">");
}

TEST(BundleRules, TargetsByNameOrExtensionWithoutCase) {
    const CE::BundleRule avchd{"avchd", Op::lessThan, 2'000'000};
    const CE::BundleRule app{"app", Op::greaterThan, 0};
    struct Case {
        const CE::BundleRule& rule;
        const char* dirName;
        bool targeted;
    };
    const Case cases[] = {
        {avchd, "AVCHD", true}, {avchd, "Avchd", true}, {avchd, "avchd", true}, {avchd, "AVCHD2", false},
        {avchd, "clip.AVCHD", true}, {app, "Tool.app", true}, {app, "TOOL.APP", true}, {app, "app", true},
        {app, ".app", false},  // a leading dot starts no extension
        {app, "Tool.app.zip", false}, {app, "Tool.", false}, {app, "application", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rule.targets(c.dirName), c.targeted) << c.dirName;
}

TEST(BundleRules, StrictComparisonAndAlternatives) {
    const CE::BundleRule below{"avchd", Op::lessThan, 2'000'000};
    const CE::BundleRule above{"avchd", Op::greaterThan, 2'000'000};
    EXPECT_TRUE(below.satisfied(1'999'999));
    EXPECT_FALSE(below.satisfied(2'000'000));
    EXPECT_TRUE(above.satisfied(2'000'001));
    EXPECT_FALSE(above.satisfied(2'000'000));

    const auto rules = CE::BundleRules::parse("avchd<2MB;avchd>100GB;private<1MB");
    EXPECT_TRUE(CE::BundleRules::anyTargets("AVCHD", rules));
    EXPECT_FALSE(CE::BundleRules::anyTargets("DCIM", rules));
    EXPECT_FALSE(CE::BundleRules::anyTargets("AVCHD", {}));
    EXPECT_TRUE(CE::BundleRules::shouldSkip("AVCHD", 1'999'999, rules));
    EXPECT_FALSE(CE::BundleRules::shouldSkip("AVCHD", 2'000'000, rules));
    EXPECT_FALSE(CE::BundleRules::shouldSkip("AVCHD", 100'000'000'000, rules));
    EXPECT_TRUE(CE::BundleRules::shouldSkip("AVCHD", 100'000'000'001, rules));
    EXPECT_FALSE(CE::BundleRules::shouldSkip("PRIVATE", 1'999'999, rules));  // another target's size rule
    EXPECT_TRUE(CE::BundleRules::shouldSkip("PRIVATE", 999'999, rules));
}

TEST(BundleRules, DisplaysRules) {
    EXPECT_EQ(CE::BundleRules::parse("AVCHD<2MB").front().display(), "AVCHD < 2 MB");
    EXPECT_EQ((CE::BundleRule{"app", Op::greaterThan, 1'500'000'000}).display(), "APP > 1.5 GB");
    const std::pair<std::int64_t, const char*> thresholds[] = {
        {999, "999 B"}, {1000, "1 KB"}, {1234, "1.2 KB"}, {2'000'000, "2 MB"}, {-5, "0 B"}, {64'000'000'000, "64 GB"}};
    for (const auto& [bytes, text] : thresholds) EXPECT_EQ(CE::BundleRules::formatBytes(bytes), text) << bytes;
}
