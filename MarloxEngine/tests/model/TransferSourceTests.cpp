#include "model/TransferSource.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"

using marlox::Language;
using marlox::ReportLanguage;
using marlox::TransferSource;
namespace SourceLabel = marlox::SourceLabel;
using nlohmann::json;
using Tables = marlox::test::ScopedStrings::Tables;

namespace {
const std::string fsi = "\u2068", pdi = "\u2069";
}

TEST(SourceLabel, Sanitize) {
    struct Case {
        std::string typed, cleaned;
    };
    const Case cases[] = {
        {"  Roll\nA002  ", "Roll A002"},
        {" \t\x01\x7f\r\n", ""},
        {"A\t\t  B", "A B"},
        {"Day\u200b2", "Day 2"},             // zero-width space is a format character
        {"\u202eEVIL\u202c", "EVIL"},         // bidi controls too
        {"A\u00a0\u2028B", "A B"},           // no-break space and line separator
        {"Caf\u00e9 \U0001F3AC", "Caf\u00e9 \U0001F3AC"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SourceLabel::sanitize(c.typed), c.cleaned) << c.typed;

    const std::string seventy(70, 'x');
    EXPECT_EQ(SourceLabel::sanitize(seventy), std::string(64, 'x'));
    // Cut just after a space: the space stays.
    const std::string spaced = std::string(63, 'a') + " bcd";
    EXPECT_EQ(SourceLabel::sanitize(spaced), std::string(63, 'a') + " ");
    // Characters, not bytes: 70 accented letters keep 64 of them.
    std::string accented;
    for (int i = 0; i < 70; ++i) accented += "e\u0301";
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += "e\u0301";
    EXPECT_EQ(SourceLabel::sanitize(accented), expected);
    // Invalid bytes never yield invalid text.
    EXPECT_EQ(SourceLabel::sanitize("A\xff" "B"), "A\uFFFD" "B");
}

TEST(SourceLabel, DisplayAndRenaming) {
    EXPECT_EQ(SourceLabel::display("A001", std::nullopt), "A001");
    EXPECT_EQ(SourceLabel::display("A001", " \t\x02"), "A001");
    EXPECT_EQ(SourceLabel::display("A001", " Roll 1 "), "Roll 1");
    EXPECT_FALSE(SourceLabel::isRenaming("A001", " \t\x02"));
    EXPECT_FALSE(SourceLabel::isRenaming("A001", std::nullopt));
    EXPECT_FALSE(SourceLabel::isRenaming("A001", "A001"));
    EXPECT_FALSE(SourceLabel::isRenaming("A001", "  A001\n"));
    EXPECT_FALSE(SourceLabel::isRenaming("Caf\u00e9", "Cafe\u0301"));  // equal as text
    EXPECT_TRUE(SourceLabel::isRenaming("A001", "a001"));
    EXPECT_TRUE(SourceLabel::isRenaming("A001", "Roll 1"));
    // The name is not cleaned before the comparison.
    EXPECT_TRUE(SourceLabel::isRenaming("A001 ", "A001"));
}

TEST(SourceLabel, Disclosure) {
    marlox::test::ScopedStrings strings(
        Tables{{"en", {}}, {"fr", {{"volume \u201c%@\u201d at %@", "volume \u00ab %@ \u00bb sur %@"}}}});
    const std::string lead = SourceLabel::disclosureLead("A001", ReportLanguage::english());
    EXPECT_EQ(lead, "volume \u201c" + fsi + "A001" + pdi + "\u201d at " + fsi);
    EXPECT_EQ(SourceLabel::disclosure("A001", "/media/A001", ReportLanguage::english()),
              "volume \u201c" + fsi + "A001" + pdi + "\u201d at " + fsi + "/media/A001" + pdi);
    EXPECT_EQ(SourceLabel::disclosureText("A001", "/media/A001").english(), "volume \u201cA001\u201d at /media/A001");
    const ReportLanguage french(Language::fr);
    EXPECT_EQ(SourceLabel::disclosure("A001", "/m", french), "volume \u00ab " + fsi + "A001" + pdi + " \u00bb sur " + fsi + "/m" + pdi);
    EXPECT_EQ(SourceLabel::disclosureLead("A001", french), "volume \u00ab " + fsi + "A001" + pdi + " \u00bb sur " + fsi);
}

TEST(TransferSource, ConstructorOrderJsonAndDisplayName) {
    const TransferSource s("A001", "/media/dit/A001", "ARRI", "ALEXA 35", " Roll\t1 ", "0F3C-11AA");
    EXPECT_EQ(s.cameraBrand, "ARRI");
    EXPECT_EQ(s.cameraModel, "ALEXA 35");
    EXPECT_EQ(s.label, " Roll\t1 ");
    EXPECT_EQ(s.displayName(), "Roll 1");

    const auto written = s.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "label", "cameraBrand", "cameraModel", "volumeUUID"}));
    EXPECT_EQ(TransferSource::fromJson(json::parse(written.dump())), s);

    const TransferSource folder("Day 1", "/footage/Day 1");
    EXPECT_EQ(folder.toJson().dump(), R"({"name":"Day 1","path":"/footage/Day 1"})");
    EXPECT_EQ(folder.displayName(), "Day 1");
    EXPECT_EQ(TransferSource::fromJson(json{{"name", "Day 1"}, {"path", "/footage/Day 1"}, {"label", nullptr}}), folder);
    EXPECT_NE(folder, s);

    for (const json& bad : {json{{"name", "x"}}, json{{"path", "/x"}}, json{{"name", "x"}, {"path", "/x"}, {"label", 3}},
                            json::array()})
        EXPECT_FALSE(TransferSource::fromJson(bad)) << bad;
}

TEST(TransferSource, FromAMountedVolume) {
    const marlox::Volume v{.name = "A002",
                           .path = "/media/dit/A002",
                           .totalBytes = 1,
                           .freeBytes = 0,
                           .usedBytes = 1,
                           .kind = marlox::VolumeKind::sdcard,
                           .isRemovable = true,
                           .isEjectable = true,
                           .camera = marlox::CameraInfo{"Sony", "FX6"},
                           .volumeUUID = "UUID-2"};
    EXPECT_EQ(TransferSource::fromVolume(v, "Roll 2"),
              TransferSource("A002", "/media/dit/A002", "Sony", "FX6", "Roll 2", "UUID-2"));
    marlox::Volume plain = v;
    plain.camera.reset();
    plain.volumeUUID.reset();
    EXPECT_EQ(TransferSource::fromVolume(plain), TransferSource("A002", "/media/dit/A002"));
}
