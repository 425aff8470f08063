#include "naming/IgnoreRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marlox::IgnoreRules;

namespace {

IgnoreRules extensions(std::vector<std::string> list, bool invert = false) {
    IgnoreRules rules;
    rules.skipExtensions = std::move(list);
    rules.invertExtensions = invert;
    return rules;
}

IgnoreRules fragments(std::vector<std::string> list) {
    IgnoreRules rules;
    rules.skipFragments = std::move(list);
    return rules;
}

}  // namespace

TEST(IgnoreRules, ShouldCopy) {
    struct Case {
        const char* what;
        IgnoreRules rules;
        const char* name;
        bool copied;
    };
    const Case cases[] = {
        {"listed extension", extensions({"MOV"}), "A001C002.mov", false},
        {"last extension only", extensions({"MOV"}), "A001C002.MOV.xml", true},
        {"no dot, no extension", extensions({"MOV"}), "MOV", true},
        {"entry trimmed, dot dropped, lower-cased", extensions({" .R3D "}), "clip.r3d", false},
        {"tabs trimmed too", extensions({"\twav\t"}), "a.WAV", false},
        {"only one dot dropped", extensions({"..mov"}), "a.mov", true},
        {"two dots keep one", extensions({"..mov"}), "a..mov", true},
        {"line breaks are not trimmed", extensions({"mov\n"}), "a.mov", true},
        {"leading-dot name has no extension", extensions({"DS_Store"}), ".DS_Store", true},
        {"non-ASCII extension, any case", extensions({"\u00C9XT"}), "a.\u00E9xt", false},
        {"invert: listed copied", extensions({".mov", "wav"}, true), "take.wav", true},
        {"invert: unlisted left", extensions({".mov", "wav"}, true), "notes.txt", false},
        {"invert: no extension left", extensions({".mov", "wav"}, true), "README", false},
        {"invert with empty list", extensions({}, true), "README", true},
        {"invert with blank entries only", extensions({" ", "", "."}, true), "notes.txt", true},
        {"fragment, any case", fragments({"thumb"}), "THUMB.JPG", false},
        {"fragment inside", fragments({"thumb"}), "clip_Thumbnail.png", false},
        {"fragment absent", fragments({"thumb"}), "clip.png", true},
        {"empty fragment passed over", fragments({""}), "clip.png", true},
        {"fragment with space used as stored", fragments({" proxy"}), "clip_proxy.mov", true},
        {"fragment with space matches a space", fragments({" proxy"}), "clip proxy.mov", false},
        {"fragment under full case folding", fragments({"strasse"}), "Stra\u00DFe.mov", false},
        {"non-UTF-8 name", extensions({"mov"}), "\xff\xfe.MOV", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rules.shouldCopy(c.name), c.copied) << c.what;

    // Extensions are tested first; fragments can still exclude what the extensions let through.
    IgnoreRules both = extensions({"mov"}, true);
    both.skipFragments = {"proxy"};
    EXPECT_TRUE(both.shouldCopy("a.mov"));
    EXPECT_FALSE(both.shouldCopy("a_proxy.mov"));
}

TEST(IgnoreRules, Activity) {
    EXPECT_FALSE(IgnoreRules::none.isActive());
    EXPECT_EQ(IgnoreRules::none, IgnoreRules{});

    // Blank entries still make the rules active, though no extension test runs.
    IgnoreRules blank = extensions({" ", ""});
    blank.skipFragments = {"x"};
    EXPECT_TRUE(blank.isActive());
    EXPECT_TRUE(blank.shouldCopy("a.mov"));
    EXPECT_FALSE(blank.shouldCopy("x.mov"));

    IgnoreRules flags;
    flags.flatten = true;
    flags.skipEmptyFolders = true;
    flags.invertExtensions = true;
    EXPECT_FALSE(flags.isActive());
    EXPECT_TRUE(flags.shouldCopy("anything"));
    EXPECT_NE(flags, IgnoreRules::none);
}

TEST(IgnoreRules, Json) {
    IgnoreRules rules{{" .MOV", "wav"}, true, {"thumb", " "}, true, false};
    const nlohmann::json json = rules.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"skipExtensions": [" .MOV", "wav"], "invertExtensions": true,
        "skipFragments": ["thumb", " "], "skipEmptyFolders": true, "flatten": false})"));
    EXPECT_EQ(IgnoreRules::fromJson(json), rules);
    EXPECT_EQ(IgnoreRules::fromJson(IgnoreRules::none.toJson()), IgnoreRules::none);

    nlohmann::json extra = json;
    extra["future"] = 1;
    EXPECT_EQ(IgnoreRules::fromJson(extra), rules);

    for (const char* key : {"skipExtensions", "invertExtensions", "skipFragments", "skipEmptyFolders", "flatten"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_EQ(IgnoreRules::fromJson(missing), std::nullopt) << key;
        nlohmann::json null = json;
        null[key] = nullptr;
        EXPECT_EQ(IgnoreRules::fromJson(null), std::nullopt) << key;
    }
    nlohmann::json wrong = json;
    wrong["flatten"] = 0;
    EXPECT_EQ(IgnoreRules::fromJson(wrong), std::nullopt);
    wrong = json;
    wrong["skipFragments"] = {"a", 1};
    EXPECT_EQ(IgnoreRules::fromJson(wrong), std::nullopt);
    wrong = json;
    wrong["skipExtensions"] = "mov";
    EXPECT_EQ(IgnoreRules::fromJson(wrong), std::nullopt);
    EXPECT_EQ(IgnoreRules::fromJson(nlohmann::json::array()), std::nullopt);
}
