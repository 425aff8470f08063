#include "model/Volume.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"

using marlox::CameraInfo;
using marlox::DestinationVolume;
using marlox::Language;
using marlox::ReportLanguage;
using marlox::Volume;
using marlox::VolumeKind;
using nlohmann::json;
using Tables = marlox::test::ScopedStrings::Tables;

namespace {

Volume card() {
    return Volume{.name = "A001",
                  .path = "/media/dit/A001",
                  .totalBytes = 256'000'000'000,
                  .freeBytes = 6'000'000'000,
                  .usedBytes = 250'000'000'000,
                  .kind = VolumeKind::sdcard,
                  .isRemovable = true,
                  .isEjectable = true,
                  .camera = CameraInfo{"ARRI", "ALEXA 35"},
                  .volumeUUID = "0F3C-11AA",
                  .mediaName = "SanDisk Extreme PRO",
                  .bsdName = "sdb1",
                  .isInternal = false,
                  .isReadOnly = true};
}

}  // namespace

TEST(VolumeKind, StoredNamesBadgesAndPhrases) {
    marlox::test::ScopedStrings strings(Tables{{"en", {}}});
    struct Row {
        VolumeKind kind;
        const char *raw, *badge, *phrase;
    };
    const Row rows[] = {
        {VolumeKind::sdcard, "sdcard", "SD", "SD card"},       {VolumeKind::usb, "usb", "USB", "USB drive"},
        {VolumeKind::ssd, "ssd", "SSD", "SSD"},                {VolumeKind::external, "external", "EXT", "external drive"},
        {VolumeKind::network, "network", "NET", "NAS"},        {VolumeKind::system, "system", "SYS", "internal drive"},
        {VolumeKind::cloud, "cloud", "S3", "S3 bucket"},
    };
    ASSERT_EQ(VolumeKind::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(VolumeKind::allCases()[i], r.kind);
        EXPECT_EQ(r.kind.rawValue(), r.raw);
        EXPECT_EQ(r.kind.badge(), r.badge);
        EXPECT_EQ(r.kind.phrase(), r.phrase);
        EXPECT_EQ(VolumeKind::fromRawValue(r.raw), r.kind);
        std::string upper = r.raw;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_FALSE(VolumeKind::fromRawValue(upper)) << upper;
    }
}

TEST(VolumeKind, OnlySomeWordsAreTranslated) {
    marlox::test::ScopedStrings strings(
        Tables{{"en", {}},
               {"fr", {{"SD card", "carte SD"}, {"SSD", "DISQUE"}, {"NAS", "SERVEUR"}, {"EXT", "EXTERNE"}, {"SD", "XX"}}}},
        "fr");
    const ReportLanguage french(Language::fr);
    EXPECT_EQ(VolumeKind(VolumeKind::sdcard).phrase(french), "carte SD");
    EXPECT_EQ(VolumeKind(VolumeKind::sdcard).phrase(), "SD card");
    EXPECT_EQ(VolumeKind(VolumeKind::ssd).phrase(french), "SSD");
    EXPECT_EQ(VolumeKind(VolumeKind::network).phrase(french), "NAS");
    if (marlox::EngineLocalization::appLanguage() != Language::fr)
        GTEST_SKIP() << "the application language could not be set to French here";
    EXPECT_EQ(VolumeKind(VolumeKind::external).badge(), "EXTERNE");
    EXPECT_EQ(VolumeKind(VolumeKind::sdcard).badge(), "SD");
}

TEST(CameraInfo, DisplayLabel) {
    struct Case {
        const char *brand, *model, *label;
    };
    const Case cases[] = {
        {"  Sony\t", "Sony FX6", "Sony FX6"}, {"ARRI", "ALEXA 35", "ARRI ALEXA 35"},
        {"ARRI", "", "ARRI"},                 {"", "FX6", "FX6"},
        {"sony", "SONY FX3", "SONY FX3"},     {"", "", ""},
        {"RED", " \t", "RED"},                {"Canon", "C70", "Canon C70"},
        // Line breaks are not trimmed.
        {"ARRI\n", "ALEXA", "ARRI\n ALEXA"},
    };
    for (const Case& c : cases) EXPECT_EQ((CameraInfo{c.brand, c.model}.displayLabel()), c.label) << c.brand << "|" << c.model;
}

TEST(Volume, JsonRoundTripInFieldOrder) {
    const Volume v = card();
    EXPECT_EQ(v.id(), "/media/dit/A001");
    const auto written = v.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "totalBytes", "freeBytes", "usedBytes", "kind",
                                              "isRemovable", "isEjectable", "camera", "volumeUUID", "mediaName",
                                              "bsdName", "isInternal", "isReadOnly"}));
    EXPECT_EQ(written["kind"], "sdcard");
    EXPECT_EQ(written["camera"], (nlohmann::ordered_json{{"brand", "ARRI"}, {"model", "ALEXA 35"}}));
    EXPECT_EQ(Volume::fromJson(json::parse(written.dump())), v);

    Volume bare = v;
    bare.camera.reset();
    bare.volumeUUID.reset();
    bare.mediaName.reset();
    bare.bsdName.reset();
    const auto bareJson = bare.toJson();
    EXPECT_EQ(bareJson.size(), 10u);
    EXPECT_FALSE(bareJson.contains("camera"));
    EXPECT_EQ(Volume::fromJson(json::parse(bareJson.dump())), bare);

    Volume other = v;
    other.isReadOnly = false;
    EXPECT_NE(other, v);
}

TEST(Volume, ReadingDefaultsAndRefusals) {
    json doc = json::parse(card().toJson().dump());
    doc.erase("isInternal");
    doc.erase("isReadOnly");
    doc.erase("camera");
    doc["totalBytes"] = 256e9;  // a whole number written as a double
    const auto read = Volume::fromJson(doc);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isInternal);
    EXPECT_FALSE(read->isReadOnly);
    EXPECT_FALSE(read->camera);
    EXPECT_EQ(read->totalBytes, 256'000'000'000);

    const auto without = [&](const char* key) {
        json d = doc;
        d.erase(key);
        return d;
    };
    const auto with = [&](const char* key, json value) {
        json d = doc;
        d[key] = std::move(value);
        return d;
    };
    for (const json& bad : {without("isRemovable"), without("name"), without("kind"), without("usedBytes"),
                            with("kind", "SDCARD"), with("freeBytes", 1.5), with("freeBytes", "12"),
                            with("isInternal", "yes"), with("camera", json{{"brand", "ARRI"}}),
                            with("volumeUUID", 7), json::array(), json("A001")})
        EXPECT_FALSE(Volume::fromJson(bad)) << bad;
    // Null stands for absent.
    EXPECT_TRUE(Volume::fromJson(with("camera", nullptr)));
    EXPECT_TRUE(Volume::fromJson(with("bsdName", nullptr)));
}

TEST(DestinationVolume, DisplayNameFallsBackToTheKindsPhrase) {
    marlox::test::ScopedStrings strings(Tables{{"en", {}}, {"de", {{"USB drive", "USB-Laufwerk"}, {"NAS", "Netz"}}}});
    const ReportLanguage german(Language::de);
    EXPECT_EQ((DestinationVolume{" \t", VolumeKind::usb}.displayName()), "USB drive");
    EXPECT_EQ((DestinationVolume{"", VolumeKind::usb}.displayName(german)), "USB-Laufwerk");
    EXPECT_EQ((DestinationVolume{"", VolumeKind::network}.displayName(german)), "NAS");
    EXPECT_EQ((DestinationVolume{"", VolumeKind::network}.displayName()), "NAS");
    EXPECT_EQ((DestinationVolume{"  RAID-A ", VolumeKind::network}.displayName(german)), "RAID-A");

    const DestinationVolume d{"Shuttle 1", VolumeKind::ssd};
    EXPECT_EQ(d.toJson().dump(), R"({"name":"Shuttle 1","kind":"ssd"})");
    EXPECT_EQ(DestinationVolume::fromJson(json::parse(d.toJson().dump())), d);
    EXPECT_FALSE(DestinationVolume::fromJson(json{{"name", "x"}}));
    EXPECT_FALSE(DestinationVolume::fromJson(json{{"name", "x"}, {"kind", "tape"}}));
    EXPECT_FALSE(DestinationVolume::fromJson(json{{"kind", "usb"}}));
    EXPECT_EQ(CameraInfo::fromJson(json{{"brand", "RED"}, {"model", "V-RAPTOR"}}), (CameraInfo{"RED", "V-RAPTOR"}));
    EXPECT_FALSE(CameraInfo::fromJson(json{{"model", "V-RAPTOR"}}));
}
