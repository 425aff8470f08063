#include "presets/Preset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <variant>

#include "TempDir.h"
#include "base/LossyArray.h"
#include "platform/EngineInfo.h"

using marlox::CopyMode;
using marlox::HashAlgorithm;
using marlox::IgnoreRules;
using marlox::Preset;
using marlox::PresetFile;
using marlox::PresetFileError;
using marlox::ReportDeliveryOverride;
using marlox::ReportFormat;
using marlox::RetiredCopyMode;
using marlox::TransferElement;
using nlohmann::json;
namespace PresetNaming = marlox::PresetNaming;

namespace {

const std::filesystem::path kData = std::filesystem::path(MARLOX_TEST_DATA) / "presets";

json minimal() { return {{"id", "P1"}, {"name", "Day"}}; }

json with(json object, const char* key, json value) {
    object[key] = std::move(value);
    return object;
}

Preset read(const json& object) {
    auto preset = Preset::fromJson(object);
    EXPECT_TRUE(preset.has_value()) << object.dump();
    return preset.value_or(Preset("unreadable", "unreadable"));
}

std::string fixture(const std::string& relative) { return marlox::test::readFile(kData / relative); }

}  // namespace

TEST(Preset, MinimalObjectReadsDefaults) {
    const Preset preset = read(minimal());
    EXPECT_EQ(preset.id, "P1");
    EXPECT_EQ(preset.name, "Day");
    EXPECT_EQ(preset.folderFormat, "{Source Name}");
    EXPECT_EQ(preset.renameFormat, "");
    EXPECT_TRUE(preset.elements.empty());
    EXPECT_EQ(preset.ignore, IgnoreRules::none);
    EXPECT_EQ(preset.mode, CopyMode::verified);
    EXPECT_EQ(preset.queueMode, "singleSource");
    EXPECT_EQ(preset.cameraMatch, "");
    EXPECT_EQ(preset.volumeNameMatch, "");
    EXPECT_EQ(preset.cardName, "");
    EXPECT_FALSE(preset.reportOverride().has_value());
    EXPECT_FALSE(preset.modeMigrationNotice().has_value());
    EXPECT_EQ(preset, Preset("P1", "Day"));
}

TEST(Preset, NullCountsAsAbsentExceptForIdAndName) {
    json object = minimal();
    for (const char* key : {"folderFormat", "renameFormat", "elements", "ignore", "mode", "queueMode", "cameraMatch",
                            "volumeNameMatch", "cardName", "reports"})
        object[key] = nullptr;
    EXPECT_EQ(read(object), Preset("P1", "Day"));
    EXPECT_FALSE(Preset::fromJson(with(minimal(), "id", nullptr)));
    EXPECT_FALSE(Preset::fromJson(with(minimal(), "name", nullptr)));
}

TEST(Preset, UnreadableObjects) {
    json noId = minimal();
    noId.erase("id");
    json noName = minimal();
    noName.erase("name");
    const struct {
        const char* what;
        json object;
    } cases[] = {
        {"not an object", json::array({minimal()})},
        {"no id", noId},
        {"no name", noName},
        {"id a number", with(minimal(), "id", 7)},
        {"name an array", with(minimal(), "name", json::array({"Day"}))},
        {"folder format a number", with(minimal(), "folderFormat", 1)},
        {"rename format a bool", with(minimal(), "renameFormat", false)},
        {"elements an object", with(minimal(), "elements", json::object())},
        {"an element missing keys", with(minimal(), "elements", json::array({{{"id", "E1"}}}))},
        {"an element of unknown kind",
         with(minimal(), "elements",
              json::array({{{"id", "E"}, {"name", "N"}, {"defaultValue", ""}, {"kind", "colour"}, {"choices", json::array()},
                            {"hidden", false}}}))},
        {"ignore a string", with(minimal(), "ignore", "xml")},
        {"ignore missing keys", with(minimal(), "ignore", {{"skipExtensions", json::array()}})},
        {"mode a number", with(minimal(), "mode", 3)},
        {"queue mode a number", with(minimal(), "queueMode", 1)},
        {"camera rule an array", with(minimal(), "cameraMatch", json::array({"FX6"}))},
        {"volume rule a bool", with(minimal(), "volumeNameMatch", true)},
        {"card name a number", with(minimal(), "cardName", 5)},
    };
    for (const auto& c : cases) {
        const auto decoded = Preset::decodeJson(c.object);
        ASSERT_TRUE(std::holds_alternative<marlox::ReadFailure>(decoded)) << c.what;
        EXPECT_FALSE(std::get<marlox::ReadFailure>(decoded).reason.english().empty()) << c.what;
    }
    const auto mode = Preset::decodeJson(with(minimal(), "mode", 3));
    EXPECT_EQ(std::get<marlox::ReadFailure>(mode).reason.english(),
              "The preset's \u201cmode\u201d value has the wrong type.");
}

TEST(Preset, StoredModes) {
    struct Case {
        json stored;
        CopyMode mode;
        std::optional<RetiredCopyMode> migratedFrom;
        std::optional<HashAlgorithm> pin;
    };
    const Case cases[] = {
        {"verified", CopyMode::verified, std::nullopt, std::nullopt},
        {"source", CopyMode::source, std::nullopt, std::nullopt},
        {"pro", CopyMode::pro, std::nullopt, std::nullopt},
        {" Pro\n", CopyMode::pro, std::nullopt, std::nullopt},
        {"  SECURE  ", CopyMode::pro, RetiredCopyMode::secure, HashAlgorithm::xxh64},
        {"fast", CopyMode::verified, RetiredCopyMode::fast, std::nullopt},
        {"turbo", CopyMode::verified, std::nullopt, std::nullopt},
        {"", CopyMode::verified, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Preset preset = read(with(minimal(), "mode", c.stored));
        EXPECT_EQ(preset.mode, c.mode) << c.stored;
        EXPECT_EQ(preset.modeMigratedFrom, c.migratedFrom) << c.stored;
        EXPECT_EQ(preset.modeAlgorithmPin, c.pin) << c.stored;
        EXPECT_EQ(preset.modeMigrationNotice().has_value(), c.migratedFrom.has_value()) << c.stored;
    }
}

TEST(Preset, MigrationIsNeverWrittenBack) {
    const Preset migrated = read(with(minimal(), "mode", " SECURE "));
    const json written = migrated.toJson();
    EXPECT_EQ(written.at("mode"), "pro");
    EXPECT_EQ(written.size(), 12u);
    for (const char* key : {"id", "name", "folderFormat", "renameFormat", "elements", "ignore", "mode", "queueMode",
                            "cameraMatch", "volumeNameMatch", "cardName", "reports"})
        EXPECT_TRUE(written.contains(key)) << key;

    const Preset again = read(written);
    EXPECT_EQ(again.mode, CopyMode::pro);
    EXPECT_FALSE(again.modeMigratedFrom.has_value());
    EXPECT_FALSE(again.modeAlgorithmPin.has_value());
    EXPECT_FALSE(again.modeMigrationNotice().has_value());
    // Equality covers the migration fields too.
    EXPECT_NE(again, migrated);
}

TEST(Preset, MigrationNotice) {
    Preset preset = read(with(with(minimal(), "name", "Night"), "mode", "secure"));
    EXPECT_EQ(preset.modeMigrationNotice(),
              "Preset \u201c\u2068Night\u2069\u201d: " +
                  RetiredCopyMode(RetiredCopyMode::secure).settingMigrationNotice(CopyMode::pro));
}

TEST(Preset, CardNameCandidates) {
    struct Case {
        const char* what;
        json extra;
        std::string cardName;
    };
    const Case cases[] = {
        {"older volume label before automatic label", {{"volumeLabel", "A_CAM"}, {"autoLabel", "B_CAM"}}, "A_CAM"},
        {"blank card name, token pattern discarded", {{"cardName", "   "}, {"autoLabel", "{Source Name}_X"}}, ""},
        {"automatic label alone", {{"autoLabel", "B_CAM"}}, "B_CAM"},
        {"card name first", {{"cardName", "C CAM"}, {"volumeLabel", "A_CAM"}}, "C CAM"},
        {"blank card name passes to the volume label", {{"cardName", " \t"}, {"volumeLabel", "A_CAM"}}, "A_CAM"},
        {"legacy key of another type is missing", {{"volumeLabel", 12}, {"autoLabel", "B_CAM"}}, "B_CAM"},
        {"null legacy key is missing", {{"volumeLabel", nullptr}}, ""},
        {"cleaned", {{"cardName", "A\tCAM\n"}}, "A CAM"},
        {"a line break alone is not blank and cleans to nothing", {{"cardName", "\n"}, {"volumeLabel", "A_CAM"}}, ""},
        {"cut to 64 characters", {{"cardName", std::string(70, 'x')}}, std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        json object = minimal();
        object.update(c.extra);
        EXPECT_EQ(read(object).cardName, c.cardName) << c.what;
    }
}

TEST(Preset, ConstructorCleansOnlyTheCardName) {
    const Preset preset("P", " Name\t", " {Source Name} ", "x", {}, IgnoreRules::none, CopyMode::pro, "bogus", "", "",
                        "  two\twords\n");
    EXPECT_EQ(preset.cardName, "two words");
    EXPECT_EQ(preset.name, " Name\t");
    EXPECT_EQ(preset.folderFormat, " {Source Name} ");
    EXPECT_EQ(preset.queueMode, "bogus");
    EXPECT_FALSE(preset.modeMigratedFrom.has_value());
}

TEST(Preset, Reports) {
    EXPECT_FALSE(read(with(minimal(), "reports", json::array({1}))).reportOverride().has_value());
    EXPECT_FALSE(read(with(minimal(), "reports", "pdf")).reportOverride().has_value());
    EXPECT_FALSE(read(with(minimal(), "reports", json::object())).reportOverride().has_value());

    const Preset partial =
        read(with(minimal(), "reports", {{"transferReportFormat", "html"}, {"transferReportLocation", "Moon"}}));
    ReportDeliveryOverride expected;
    expected.transferReportFormat = ReportFormat::html;
    EXPECT_EQ(partial.reports, expected);
    EXPECT_EQ(partial.reportOverride(), expected);
}

TEST(Preset, OtherKeysAreDisregarded) {
    json object = minimal();
    object["futureOption"] = {{"nested", json::array({1, 2})}};
    object["modeMigratedFrom"] = "fast";
    object["modeAlgorithmPin"] = "md5";
    const Preset preset = read(object);
    EXPECT_EQ(preset, Preset("P1", "Day"));
}

TEST(Preset, UnreadablePresetsInAListAreCounted) {
    const json list = json::array({minimal(), with(minimal(), "mode", 1), with(minimal(), "id", "P2")});
    const auto decoded = marlox::LossyArray<Preset>::decode(list, &Preset::fromJson);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->elements.size(), 2u);
    EXPECT_EQ(decoded->elements[1].id, "P2");
    EXPECT_EQ(decoded->dropped, 1);
    EXPECT_EQ(decoded->droppedNames, std::vector<std::string>{"Day"});
}

TEST(PresetNaming, UniqueName) {
    struct Case {
        const char* what;
        std::string name;
        std::set<std::string> taken;
        std::string expected;
    };
    const Case cases[] = {
        {"free name", "Day", {"Night"}, "Day"},
        {"next free number", "Day", {"Day", "Day 2"}, "Day 3"},
        {"gaps are filled", "Day", {"Day", "Day 3"}, "Day 2"},
        {"blank name", "  \t", {}, "New Preset"},
        {"blank name, default taken", "", {"New Preset"}, "New Preset 2"},
        {"trailing space kept", "Day ", {}, "Day "},
        {"trailing space kept when numbered", "Day ", {"Day "}, "Day  2"},
        {"names compare exactly", "day", {"Day"}, "day"},
    };
    for (const Case& c : cases) EXPECT_EQ(PresetNaming::uniqueName(c.name, c.taken), c.expected) << c.what;
}

TEST(PresetFile, NewDocumentIsTaggedWithThisVersion) {
    const PresetFile file(Preset("P", "Day"));
    EXPECT_EQ(file.format, "marlox-offload-preset");
    EXPECT_EQ(file.version, marlox::EngineInfo::version);
    EXPECT_EQ(PresetFile::suggestedFileName(file.preset), "Day.marlox");
    const json document = file.toJson();
    EXPECT_EQ(document.size(), 3u);
    EXPECT_EQ(document.at("format"), "marlox-offload-preset");
}

TEST(PresetFile, FixtureRoundTripsByteForByte) {
    const std::string bytes = fixture("commercial.marlox");
    ASSERT_FALSE(bytes.empty());
    const auto decoded = PresetFile::decode(bytes);
    ASSERT_TRUE(std::holds_alternative<PresetFile>(decoded));
    const PresetFile& file = std::get<PresetFile>(decoded);
    EXPECT_EQ(file.encoded(), bytes);

    const Preset& preset = file.preset;
    EXPECT_EQ(preset.mode, CopyMode::pro);
    EXPECT_EQ(preset.queueMode, "singleDestination");
    ASSERT_EQ(preset.elements.size(), 3u);
    EXPECT_EQ(preset.elements[1].kind, TransferElement::Kind::dropdown);
    EXPECT_EQ(preset.elements[1].choices.at(1), "Second / Splinter");
    EXPECT_EQ(preset.ignore.skipExtensions.at(1), " .BIN");
    EXPECT_TRUE(preset.ignore.skipEmptyFolders);
    EXPECT_EQ(preset.cardName, "A CAM");
    ASSERT_TRUE(preset.reportOverride().has_value());
    EXPECT_EQ(preset.reports.customFolder, "/Volumes/Shuttle/Reports");
    EXPECT_TRUE(preset.autoApplies(std::nullopt, std::nullopt, "b002_x"));
}

TEST(PresetFile, WriteReadWriteGivesTheSameBytes) {
    const marlox::test::TempDir dir;
    const auto original = std::get<PresetFile>(PresetFile::decode(fixture("commercial.marlox")));
    PresetFile file(original.preset);
    file.preset.name = "Jour \u00E9t\u00E9 / \u05D9\u05D5\u05DD";
    const auto path = dir / PresetFile::suggestedFileName(Preset("x", "Export"));
    ASSERT_FALSE(file.write(path));
    const std::string first = dir.read("Export.marlox");

    const auto back = PresetFile::read(path);
    ASSERT_TRUE(std::holds_alternative<PresetFile>(back));
    EXPECT_EQ(std::get<PresetFile>(back), file);
    ASSERT_FALSE(std::get<PresetFile>(back).write(path));
    EXPECT_EQ(dir.read("Export.marlox"), first);
}

TEST(PresetFile, OlderDocumentIsMigratedAndSavedInTheCurrentForm) {
    const auto decoded = PresetFile::read(kData / "legacy.marlox");
    ASSERT_TRUE(std::holds_alternative<PresetFile>(decoded));
    const PresetFile& file = std::get<PresetFile>(decoded);
    // Neither the tag nor a far newer version stops the import.
    EXPECT_EQ(file.format, "some-other-offload-tool");
    EXPECT_EQ(file.version, "123.4 (build 99)");
    EXPECT_EQ(file.preset.mode, CopyMode::pro);
    EXPECT_EQ(file.preset.modeMigratedFrom, RetiredCopyMode::secure);
    EXPECT_EQ(file.preset.modeAlgorithmPin, HashAlgorithm::xxh64);
    EXPECT_TRUE(file.preset.modeMigrationNotice().has_value());
    EXPECT_EQ(file.preset.cardName, "A_CAM");
    EXPECT_FALSE(file.preset.reportOverride().has_value());

    EXPECT_EQ(file.encoded(), fixture("legacy-resaved.marlox"));
    const auto resaved = std::get<PresetFile>(PresetFile::decode(file.encoded()));
    EXPECT_FALSE(resaved.preset.modeMigrationNotice().has_value());
}

TEST(PresetFile, MalformedFilesAreRefused) {
    using Kind = PresetFileError::Kind;
    const struct {
        const char* file;
        Kind kind;
    } cases[] = {
        {"empty.marlox", Kind::notJson},
        {"not-json.marlox", Kind::notJson},
        {"truncated.marlox", Kind::notJson},
        {"trailing-garbage.marlox", Kind::notJson},
        {"invalid-utf8.marlox", Kind::notJson},
        {"deep-nesting.marlox", Kind::tooDeep},
        {"top-level-array.marlox", Kind::notPresetFile},
        {"no-preset.marlox", Kind::notPresetFile},
        {"version-number.marlox", Kind::notPresetFile},
        {"preset-string.marlox", Kind::badPreset},
        {"preset-without-id.marlox", Kind::badPreset},
        {"preset-null-name.marlox", Kind::badPreset},
        {"mode-number.marlox", Kind::badPreset},
        {"bad-element.marlox", Kind::badPreset},
        {"ignore-string.marlox", Kind::badPreset},
    };
    for (const auto& c : cases) {
        const auto decoded = PresetFile::read(kData / "malformed" / c.file);
        ASSERT_TRUE(std::holds_alternative<PresetFileError>(decoded)) << c.file;
        const auto& error = std::get<PresetFileError>(decoded);
        EXPECT_EQ(error.kind, c.kind) << c.file << ": " << error.reason.english();
        EXPECT_FALSE(error.reason.english().empty()) << c.file;
    }
    const auto mode = std::get<PresetFileError>(PresetFile::read(kData / "malformed" / "mode-number.marlox"));
    EXPECT_EQ(mode.reason.english(),
              "The preset in the file cannot be read: The preset's \u201cmode\u201d value has the wrong type.");
}

TEST(PresetFile, SizeIsCappedBeforeReading) {
    const marlox::test::TempDir dir;
    // Valid JSON all the way, but past the cap: the size alone refuses it.
    std::string big = R"({"format":"x","version":"1","preset":{"id":"P","name":"N","pad":")";
    big.append(PresetFile::maxBytes, 'x');
    big += "\"}}";
    const auto path = dir.write("big.marlox", big);
    const auto read = PresetFile::read(path);
    ASSERT_TRUE(std::holds_alternative<PresetFileError>(read));
    EXPECT_EQ(std::get<PresetFileError>(read).kind, PresetFileError::Kind::tooLarge);
    EXPECT_EQ(std::get<PresetFileError>(PresetFile::decode(big)).kind, PresetFileError::Kind::tooLarge);
}

TEST(PresetFile, UnreadablePaths) {
    const marlox::test::TempDir dir;
    for (const auto& path : {dir / "missing.marlox", dir.path(), std::filesystem::path("/dev/zero")}) {
        const auto read = PresetFile::read(path);
        ASSERT_TRUE(std::holds_alternative<PresetFileError>(read)) << path;
        EXPECT_EQ(std::get<PresetFileError>(read).kind, PresetFileError::Kind::unreadable) << path;
    }
}
