#include "model/ZidodevGroup.h"

#include <gtest/gtest.h>

#include "model/Volume.h"

using namespace marlox;
using nlohmann::json;

TEST(ZidodevDestination, BuildingTrimsAndKeepsNameAndKindTogether) {
    struct Case {
        std::optional<std::string> name, kind, uuid;
        std::optional<std::string> wantName, wantKind, wantUUID;
    };
    const Case cases[] = {
        {"  T7\t ", "ssd", " ABC \t", "T7", "ssd", "ABC"},
        {"   ", "ssd", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"T7", "", "   ", std::nullopt, std::nullopt, std::nullopt},
        {"T7", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "ssd", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"\u3000Tape\u00A0", "tape", std::nullopt, "Tape", "tape", std::nullopt},  // kind not checked here
        {"Line\n", "usb", std::nullopt, "Line\n", "usb", std::nullopt},           // line breaks stay
    };
    for (const auto& c : cases) {
        const auto d = ZidodevDestination::make("ID", "/media/t7", "/media/t7/Day1", c.name, c.kind, c.uuid, "done");
        EXPECT_EQ(d.volumeName, c.wantName) << c.name.value_or("<none>");
        EXPECT_EQ(d.volumeKind, c.wantKind) << c.name.value_or("<none>");
        EXPECT_EQ(d.volumeUUID, c.wantUUID) << c.name.value_or("<none>");
        EXPECT_EQ(d.state, "done");
    }
}

TEST(ZidodevDestination, DisplayName) {
    const auto built = ZidodevDestination::make("ID", "/media/t7", "/media/t7/Day1", "   ", "ssd");
    EXPECT_EQ(built.displayName(), "/media/t7");

    // A blank name read from a file falls back to the kind's phrase.
    const auto read = ZidodevDestination::fromJson(
        json::parse(R"({"transferId":"ID","root":"/r","path":"/r/p","volumeName":"  ","volumeKind":"sdcard"})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->displayName(), VolumeKind(VolumeKind::sdcard).phrase());
    const ReportLanguage german(Language::de);
    EXPECT_EQ(read->displayName(german), VolumeKind(VolumeKind::sdcard).phrase(german));

    const ZidodevDestination tape{"ID", "/r", "/r/p", "LTO", "tape", std::nullopt, std::nullopt};
    EXPECT_EQ(tape.displayName(), "/r");
    const ZidodevDestination named{"ID", "/r", "/r/p", " T7 ", "ssd", std::nullopt, std::nullopt};
    EXPECT_EQ(named.displayName(), "T7");
}

TEST(ZidodevGroup, JsonRoundTripAndStrictReading) {
    const ZidodevGroup group{"G", {ZidodevDestination::make("A", "/a", "/a/x", "T7", "ssd", "U", "done"),
                                   ZidodevDestination::make("B", "/b", "/b/x")}};
    EXPECT_EQ(ZidodevGroup::fromJson(json::parse(group.toJson().dump())), group);

    const char* refused[] = {
        R"({"destinations":[]})",
        R"({"id":"G"})",
        R"({"id":"G","destinations":{}})",
        R"({"id":"G","destinations":[{"transferId":"A","root":"/a"}]})",
        R"({"id":"G","destinations":[{"transferId":"A","root":"/a","path":"/a/x","state":3}]})",
        R"([])",
    };
    for (const char* text : refused) EXPECT_FALSE(ZidodevGroup::fromJson(json::parse(text))) << text;

    const auto lenient = ZidodevGroup::fromJson(json::parse(
        R"({"id":"G","extra":1,"destinations":[{"transferId":"A","root":"/a","path":"/a/x","state":null,"x":2}]})"));
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->destinations[0].state);
}

TEST(ZidodevGroup, AdmitsOnlyGroupsOfTwoOrMoreNamingTheRecord) {
    const auto a = ZidodevDestination::make("AAAA", "/a", "/a/x");
    const auto b = ZidodevDestination::make("BBBB", "/b", "/b/x");
    const auto c = ZidodevDestination::make("CCCC", "/c", "/c/x");
    EXPECT_FALSE((ZidodevGroup{"G", {a}}.admits("AAAA")));
    EXPECT_FALSE((ZidodevGroup{"G", {b, c}}.admits("AAAA")));
    EXPECT_FALSE((ZidodevGroup{"G", {a, b}}.admits("aaaa")));
    EXPECT_TRUE((ZidodevGroup{"G", {b, a, c}}.admits("AAAA")));
}
