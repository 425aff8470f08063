#include "proxies/ProxyPreset.h"
#include "proxies/ProxyRecipe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using marlox::ProxyMeasuredRate;
using marlox::ProxyPreset;
using marlox::ProxyRecipe;
using json = nlohmann::json;

TEST(ProxyRecipe, CodecNamesRoundTripAndUnknownNamesReadAsNone) {
    for (ProxyRecipe::Codec codec : ProxyRecipe::Codec::allCases())
        EXPECT_EQ(ProxyRecipe::Codec::fromRawValue(codec.rawValue()), codec);
    EXPECT_EQ(ProxyRecipe::Codec(ProxyRecipe::Codec::h264).displayName(), "H.264");
    EXPECT_FALSE(ProxyRecipe::Codec::fromRawValue("prores"));
    EXPECT_FALSE(ProxyRecipe::Codec::fromRawValue("ProResProxy"));
}

TEST(ProxyRecipe, JsonFormLeavesNativeSizeOut) {
    const ProxyRecipe sized{ProxyRecipe::Codec::proresProxy, 1920, true};
    EXPECT_EQ(sized.toJson().dump(), R"({"codec":"proresProxy","longestEdge":1920,"bakeLook":true})");
    const ProxyRecipe native{ProxyRecipe::Codec::hevc, std::nullopt, false};
    EXPECT_EQ(native.toJson().dump(), R"({"codec":"hevc","bakeLook":false})");
    EXPECT_EQ(ProxyRecipe::fromJson(json::parse(sized.toJson().dump())), sized);
    EXPECT_EQ(ProxyRecipe::fromJson(json::parse(native.toJson().dump())), native);
}

TEST(ProxyRecipe, ReadingTakesOnlyWhatItCanTrust) {
    struct Case {
        const char* json;
        std::optional<ProxyRecipe> expected;
    };
    const Case cases[] = {
        {R"({"codec":"h264","longestEdge":null,"bakeLook":true})",
         ProxyRecipe{ProxyRecipe::Codec::h264, std::nullopt, true}},
        {R"({"codec":"h264","longestEdge":1280.0,"bakeLook":true})", ProxyRecipe{ProxyRecipe::Codec::h264, 1280, true}},
        {R"({"codec":"prores","bakeLook":true})", std::nullopt},
        {R"({"codec":"h264"})", std::nullopt},
        {R"({"bakeLook":true})", std::nullopt},
        {R"({"codec":"h264","longestEdge":"1920","bakeLook":true})", std::nullopt},
        {R"({"codec":"h264","longestEdge":19.5,"bakeLook":true})", std::nullopt},
        {R"({"codec":"h264","bakeLook":"yes"})", std::nullopt},
        {R"(["h264"])", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ProxyRecipe::fromJson(json::parse(c.json)), c.expected) << c.json;
}

TEST(ProxyPreset, AllThreeKeysAreRequired) {
    const ProxyPreset preset{
        "5B0C1D7E-0000-4000-8000-000000000001", "Dailies", {ProxyRecipe::Codec::proresLT, 1280, false}};
    EXPECT_EQ(ProxyPreset::fromJson(json::parse(preset.toJson().dump())), preset);
    for (const char* key : {"id", "name", "recipe"}) {
        json damaged = json::parse(preset.toJson().dump());
        damaged.erase(key);
        EXPECT_FALSE(ProxyPreset::fromJson(damaged)) << key;
    }
    EXPECT_FALSE(ProxyPreset::fromJson(json::parse(R"({"id":"a","name":"b","recipe":{"codec":"x","bakeLook":true}})")));
}

TEST(ProxyMeasuredRate, UsableOnlyWithPositiveTimesAndAClip) {
    EXPECT_FALSE((ProxyMeasuredRate{0, 10, 1}.speed()));
    EXPECT_FALSE((ProxyMeasuredRate{10, 10, 0}.speed()));
    EXPECT_EQ((ProxyMeasuredRate{30, 10, 3}.speed()), 3.0);
    const ProxyMeasuredRate rate{3600.5, 1800.25, 12};
    EXPECT_EQ(ProxyMeasuredRate::fromJson(json::parse(rate.toJson().dump())), rate);
    EXPECT_EQ(ProxyMeasuredRate::fromJson(json::parse(R"({"sourceSeconds":30,"wallSeconds":10,"clips":3.0})")),
              (ProxyMeasuredRate{30, 10, 3}));
    EXPECT_FALSE(ProxyMeasuredRate::fromJson(json::parse(R"({"sourceSeconds":30,"wallSeconds":10})")));
    EXPECT_FALSE(ProxyMeasuredRate::fromJson(json::parse(R"({"sourceSeconds":"30","wallSeconds":10,"clips":1})")));
}
