#include "model/Prefs.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "MemoryApiTokenKeyring.h"
#include "PrefsSamples.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/Language.h"

using marlox::CopyMode;
using marlox::Preset;
using marlox::PresetFile;
using marlox::QueueStrategy;
using marlox::ReportLanguage;
using marlox::TransferElement;
using marlox::UserDefaults;
using marlox::test::MemoryApiTokenKeyring;
using marlox::test::TempDir;
using marlox::zidodev::OrganizePrefs;
using marlox::zidodev::Prefs;
using json = nlohmann::json;

namespace {

const std::string key(OrganizePrefs::defaultsKey);
const std::string unreadableKey(OrganizePrefs::unreadableDefaultsKey);

// A user-defaults file of its own in a private folder, read through a second store as another
// process would.
class PrefsTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return temp / "marlox-zidodev" / "defaults.json"; }
    std::optional<json> stored(const std::string& name) const { return UserDefaults(file()).value(name); }
    void store(const std::string& name, const json& value) { ASSERT_TRUE(UserDefaults(file()).set(name, value)); }
    std::optional<OrganizePrefs> storedRecord() const {
        const auto value = stored(key);
        if (!value || !value->is_string()) return std::nullopt;
        return OrganizePrefs::decode(value->get<std::string>());
    }

    TempDir temp;
    UserDefaults defaults{file()};
    MemoryApiTokenKeyring keyring;
};

const std::string unreadableNotice =
    "The saved settings could not be read at all, so this launch uses the defaults. The unreadable copy is kept "
    "unchanged in this app's preferences under organizePrefs.v1.unreadable.";

}  // namespace

TEST_F(PrefsTest, AFirstLaunchUsesTheDefaultsAndWritesNothingUntilAChange) {
    Prefs prefs(false, defaults, &keyring);
    EXPECT_EQ(prefs.data(), OrganizePrefs());
    EXPECT_TRUE(prefs.decodeNotices().empty());
    EXPECT_TRUE(prefs.persists());
    EXPECT_FALSE(std::filesystem::exists(file()));

    prefs.update([](OrganizePrefs& d) { d.doubleReadback = true; });
    ASSERT_TRUE(storedRecord());
    EXPECT_TRUE(storedRecord()->doubleReadback);
}

TEST_F(PrefsTest, EveryChangeWritesTheWholeDocumentAndTellsObservers) {
    Prefs prefs(false, defaults, &keyring);
    QSignalSpy spy(&prefs, &Prefs::changed);
    const OrganizePrefs sample = marlox::test::everyFieldSet();
    prefs.setData(sample);
    prefs.update([](OrganizePrefs& d) { d.hiddenDisks.push_back("Backup"); });
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<OrganizePrefs>(), OrganizePrefs());
    EXPECT_EQ(spy.at(1).at(0).value<OrganizePrefs>(), sample);

    // A later launch reads every field back; the token comes from the keyring, never the file.
    EXPECT_EQ(stored(key)->get<std::string>(), *prefs.data().encode());
    Prefs relaunched(false, defaults, &keyring);
    EXPECT_EQ(relaunched.data(), prefs.data());
    EXPECT_TRUE(relaunched.decodeNotices().empty());
}

TEST_F(PrefsTest, TheStandardStoreLivesInTheUserSettingsFolder) {
    marlox::test::ScopedEnv config("XDG_CONFIG_HOME", temp.path().string());
    ASSERT_EQ(UserDefaults::standardPath(), file());
    if (UserDefaults::standard().path() != file())
        GTEST_SKIP() << "the standard store was fixed by an earlier test in this process; run this test alone";
    Prefs prefs(false, UserDefaults::standard(), nullptr);
    prefs.update([](OrganizePrefs& d) { d.bundleIgnore = "AVCHD<2MB"; });
    EXPECT_EQ(storedRecord()->bundleIgnore, "AVCHD<2MB");
}

TEST_F(PrefsTest, AnUnreadableDocumentIsKeptAsideByteForByte) {
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    const json values[] = {
        json("not json"),
        json("{"),
        json("[1,2]"),
        json("\"text\""),
        json(deep),
        json(std::string(OrganizePrefs::maxDocumentBytes + 1, ' ') + "{}"),
        json::object({{"folderFormat", "{Source Name}"}}),
        json(42),
    };
    for (const json& value : values) {
        store(key, value);
        {
            Prefs prefs(false, defaults, &keyring);
            EXPECT_EQ(prefs.data(), OrganizePrefs());
            EXPECT_EQ(prefs.decodeNotices(), std::vector<std::string>{unreadableNotice});
            EXPECT_EQ(stored(unreadableKey), value);
            EXPECT_EQ(stored(key), value);  // until the first change
            prefs.update([](OrganizePrefs& d) { d.reuseManifest = false; });
            EXPECT_TRUE(storedRecord());
            EXPECT_EQ(stored(unreadableKey), value);
        }
        UserDefaults(file()).remove(unreadableKey);
    }
}

// Where the copy cannot be kept (here: it would make the preferences file too large to read
// back), nothing is written this run, so the unreadable document is not replaced either.
TEST_F(PrefsTest, AnUnreadableDocumentThatCannotBeKeptAsideIsNeverReplaced) {
    const json huge(std::string(5u << 20, 'x'));
    store(key, huge);
    const std::string before = marlox::test::readFile(file());
    Prefs prefs(false, defaults, &keyring);
    EXPECT_FALSE(prefs.persists());
    ASSERT_EQ(prefs.decodeNotices().size(), 1u);
    EXPECT_TRUE(prefs.decodeNotices()[0].ends_with("under organizePrefs.v1."));
    prefs.update([](OrganizePrefs& d) { d.reuseManifest = false; });
    EXPECT_EQ(marlox::test::readFile(file()), before);
}

TEST_F(PrefsTest, ADemoRunReadsButNeverWrites) {
    store(key, json("{"));
    const std::string before = marlox::test::readFile(file());
    Prefs prefs(true, defaults, &keyring);
    EXPECT_FALSE(prefs.persists());
    EXPECT_EQ(prefs.decodeNotices(),
              std::vector<std::string>{"The saved settings could not be read at all, so this launch uses the "
                                       "defaults. The unreadable copy is kept unchanged in this app's preferences "
                                       "under organizePrefs.v1."});
    prefs.update([](OrganizePrefs& d) { d.httpApiToken = "abc"; });
    prefs.save();
    EXPECT_EQ(marlox::test::readFile(file()), before);
    EXPECT_TRUE(keyring.calls.empty());

    store(key, json(R"({"folderFormat":"{YYYY}{MM}"})"));
    const std::string readable = marlox::test::readFile(file());
    Prefs demo(true, defaults, &keyring);
    EXPECT_EQ(demo.data().folderFormat, "{YYYY}-{MM}");
    EXPECT_EQ(marlox::test::readFile(file()), readable);
}

TEST_F(PrefsTest, ADamagedPreferencesFileIsLeftAloneAndSaidSo) {
    std::filesystem::create_directories(file().parent_path());
    temp.write("marlox-zidodev/defaults.json", R"({"organizePrefs.v1": "{}")");
    Prefs prefs(false, defaults, &keyring);
    EXPECT_EQ(prefs.data(), OrganizePrefs());
    ASSERT_EQ(prefs.decodeNotices().size(), 1u);
    EXPECT_NE(prefs.decodeNotices()[0].find(file().string()), std::string::npos);
    prefs.update([](OrganizePrefs& d) { d.writeASCMHL = false; });
    EXPECT_EQ(temp.read("marlox-zidodev/defaults.json"), R"({"organizePrefs.v1": "{}")");
}

TEST_F(PrefsTest, DamagedListsBecomeLaunchNotices) {
    store(key, json(R"({"workspaces":null,"presets":[{"id":"P1","name":"Day"},{"name":"Night"}]})"));
    Prefs prefs(false, defaults, &keyring);
    EXPECT_EQ(prefs.data().presets.size(), 1u);
    EXPECT_EQ(
        prefs.decodeNotices(),
        (std::vector<std::string>{"1 saved presets could not be read and were left out. Names: \u2068Night\u2069.",
                                  "The saved workspaces could not be read at all and were left out."}));
    // Nothing is written until a change, so the damaged list is still there for another look.
    EXPECT_EQ(stored(key)->get<std::string>().find("Night") != std::string::npos, true);
}

TEST_F(PrefsTest, AdjacentDateTokensGetADashAndAreWrittenAtOnce) {
    OrganizePrefs old;
    old.folderFormat = "{YYYY}{MM}{DD}/{Source Name}";
    old.presets = {Preset("P1", "Day", "{YY}{MM}", "{DD}{hh}_{Label}")};
    store(key, json(*old.encode()));
    Prefs prefs(false, defaults, &keyring);
    EXPECT_EQ(prefs.data().folderFormat, "{YYYY}-{MM}-{DD}/{Source Name}");
    EXPECT_EQ(prefs.data().presets[0].folderFormat, "{YY}-{MM}");
    EXPECT_EQ(prefs.data().presets[0].renameFormat, "{DD}{hh}_{Label}");
    EXPECT_EQ(storedRecord(), prefs.data());
}

TEST_F(PrefsTest, TheReportLanguageFollowsItsField) {
    Prefs prefs(false, defaults, &keyring);
    EXPECT_EQ(ReportLanguage::current(), ReportLanguage::english());
    prefs.update([](OrganizePrefs& d) { d.reportLanguage = "de"; });
    EXPECT_EQ(ReportLanguage::current().lproj(), "de");
    ReportLanguage::setCurrent(ReportLanguage::english());
    prefs.update([](OrganizePrefs& d) { d.clockFormat = "twentyFourHour"; });
    EXPECT_EQ(ReportLanguage::current(), ReportLanguage::english());

    Prefs relaunched(false, defaults, &keyring);
    EXPECT_EQ(ReportLanguage::current().lproj(), "de");
}

TEST_F(PrefsTest, ReloadReplacesTheRecordOnlyWithAReadableDocument) {
    Prefs prefs(false, defaults, &keyring);
    EXPECT_TRUE(prefs.reload().empty());  // nothing stored

    prefs.update([](OrganizePrefs& d) { d.bundleIgnore = "PRIVATE<1MB"; });
    const OrganizePrefs inUse = prefs.data();
    store(key, json("{"));
    QSignalSpy spy(&prefs, &Prefs::changed);
    EXPECT_EQ(prefs.reload(), std::vector<std::string>{"The saved settings could not be read at all, so nothing was "
                                                       "reloaded and the settings in use are unchanged."});
    EXPECT_EQ(prefs.data(), inUse);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(stored(unreadableKey));

    store(key, json(R"({"queueMode":"off","s3Configs":[{"name":"Gone"}]})"));
    EXPECT_EQ(prefs.reload(),
              std::vector<std::string>{
                  "1 saved S3 destinations could not be read and were left out. Names: \u2068Gone\u2069."});
    EXPECT_EQ(prefs.data().queueMode, QueueStrategy::off);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(storedRecord(), prefs.data());  // written back whole
    EXPECT_TRUE(prefs.decodeNotices().empty());
}

TEST_F(PrefsTest, ATokenLeftInAnOlderDocumentMovesToTheKeyring) {
    store(key, json(R"({"httpApiEnabled":true,"httpApiToken":"0123456789abcdef0123456789abcdef"})"));
    Prefs prefs(false, defaults, &keyring);
    EXPECT_EQ(prefs.data().httpApiToken, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(keyring.item, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(stored(key)->get<std::string>().find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(json::parse(stored(key)->get<std::string>())["httpApiToken"], "");

    // The next launch takes it from the keyring.
    Prefs relaunched(false, defaults, &keyring);
    EXPECT_EQ(relaunched.data().httpApiToken, "0123456789abcdef0123456789abcdef");
}

TEST_F(PrefsTest, TheTokenIsKeptInStepWithTheKeyringOnly) {
    Prefs prefs(false, defaults, &keyring);
    keyring.calls.clear();
    prefs.update([](OrganizePrefs& d) { d.httpApiToken = "feedfacefeedfacefeedfacefeedface"; });
    prefs.update([](OrganizePrefs& d) { d.httpApiPort = 9000; });
    prefs.update([](OrganizePrefs& d) { d.httpApiToken.clear(); });
    EXPECT_EQ(keyring.calls, (std::vector<std::string>{"save feedfacefeedfacefeedfacefeedface", "remove"}));
    EXPECT_EQ(marlox::test::readFile(file()).find("feedface"), std::string::npos);
}

TEST_F(PrefsTest, ATokenTheKeyringAnswersLateDoesNotOverrideANewOne) {
    keyring.item = "1111111111111111";
    keyring.deferLoads = true;
    Prefs prefs(false, defaults, &keyring);
    EXPECT_EQ(prefs.data().httpApiToken, "");
    QSignalSpy spy(&prefs, &Prefs::changed);
    keyring.answerLoads();
    EXPECT_EQ(prefs.data().httpApiToken, "1111111111111111");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(std::filesystem::exists(file()));  // nothing to write for it

    Prefs second(false, defaults, &keyring);
    second.update([](OrganizePrefs& d) { d.httpApiToken = "2222222222222222"; });
    keyring.answerLoads();
    EXPECT_EQ(second.data().httpApiToken, "2222222222222222");
}

TEST_F(PrefsTest, AcceptingTheAgreementWritesTwice) {
    Prefs prefs(false, defaults, &keyring);
    QSignalSpy spy(&prefs, &Prefs::changed);
    const auto before = std::chrono::system_clock::now();
    prefs.acceptAgreement();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(prefs.data().acceptedAgreementVersion, std::string(marlox::AgreementVersion::shipped));
    ASSERT_TRUE(prefs.data().acceptedAgreementDate);
    EXPECT_GE(*prefs.data().acceptedAgreementDate, marlox::Moment(before));
    EXPECT_EQ(storedRecord()->acceptedAgreementVersion, prefs.data().acceptedAgreementVersion);
}

TEST_F(PrefsTest, ElementValuesForATransfer) {
    Prefs prefs(false, defaults, &keyring);
    prefs.update([](OrganizePrefs& d) {
        d.elements = {TransferElement{"1", "Client", "ACME", TransferElement::Kind::text, {}, true},
                      TransferElement{"2", "Unit", "Main", TransferElement::Kind::text, {}, false},
                      TransferElement{"3", "Roll", "001", TransferElement::Kind::counter, {}, false},
                      TransferElement{"4", "Day", "yyyyMMdd", TransferElement::Kind::date, {}, false},
                      TransferElement{"5", "", "x", TransferElement::Kind::text, {}, false}};
        Preset night("P1", "Night");
        night.elements = {TransferElement{"6", "Stage", "", TransferElement::Kind::text, {}, false},
                          TransferElement{"7", "Grip", "", TransferElement::Kind::text, {}, false},
                          TransferElement{"8", "Unit", "Second", TransferElement::Kind::text, {}, false}};
        d.presets = {night};
    });
    const auto values = prefs.elementValues({{"Client", "Other"}, {"Unit", ""}, {"Stage", "  "}, {"Grip", " Ann \n"}},
                                            marlox::momentFromEpoch(1767268800), 7);
    EXPECT_EQ(values,
              (std::map<std::string, std::string>{
                  {"Client", "ACME"}, {"Unit", "Main"}, {"Roll", "007"}, {"Day", "20260101"}, {"Grip", "Ann"}}));
    EXPECT_EQ(prefs.elementNames(), (std::vector<std::string>{"Client", "Unit", "Roll", "Day"}));
    EXPECT_EQ(prefs.freeTextElementNames(), (std::set<std::string>{"Client", "Unit", "Stage", "Grip"}));

    // Without a date the settings' effective date applies.
    prefs.update([](OrganizePrefs& d) { d.effectiveDate.overrideEpoch = 1767268800; });
    EXPECT_EQ(prefs.elementValues({}, std::nullopt, 1).at("Day"), "20260101");
}

TEST_F(PrefsTest, EditingAPresetThatSharesItsNameKeepsTheName) {
    Prefs prefs(false, defaults, &keyring);
    // Imported presets keep their names, so two may share one.
    prefs.update([](OrganizePrefs& d) { d.presets = {Preset("P1", "Day"), Preset("P2", "Day")}; });
    Preset second = prefs.data().presets[1];
    second.cameraMatch = "FX6";
    prefs.updatePreset(second);
    EXPECT_EQ(prefs.data().presets[1].name, "Day");
    EXPECT_EQ(prefs.data().presets[1].cameraMatch, "FX6");
    // A new name is still made unique.
    Preset first = prefs.data().presets[0];
    first.name = "Night";
    prefs.updatePreset(first);
    Preset renamed = prefs.data().presets[1];
    renamed.name = "Night";
    prefs.updatePreset(renamed);
    EXPECT_EQ(prefs.data().presets[1].name, "Night 2");
}

TEST_F(PrefsTest, PresetListOperations) {
    Prefs prefs(false, defaults, &keyring);
    const Preset day = prefs.addPreset(Preset("ignored", "Day", "{YYYY}{MM}"));
    EXPECT_NE(day.id, "ignored");
    EXPECT_EQ(day.folderFormat, "{YYYY}-{MM}");
    EXPECT_EQ(prefs.addPreset(Preset("x", "Day")).name, "Day 2");
    const Preset night = prefs.addPreset(Preset("x", "Night"));

    const auto copy = prefs.duplicatePreset(day.id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "Day copy");
    ASSERT_EQ(prefs.data().presets.size(), 4u);
    EXPECT_EQ(prefs.data().presets[1], *copy);
    EXPECT_FALSE(prefs.duplicatePreset("no such id"));

    Preset renamed = night;
    renamed.name = "Day";
    renamed.renameFormat = "{DD}{MM}";
    prefs.updatePreset(renamed);
    EXPECT_EQ(prefs.data().presets[3].name, "Day 3");
    EXPECT_EQ(prefs.data().presets[3].renameFormat, "{DD}-{MM}");
    Preset stranger("no such id", "Stranger");
    const OrganizePrefs beforeUpdate = prefs.data();
    prefs.updatePreset(stranger);
    EXPECT_EQ(prefs.data(), beforeUpdate);

    QSignalSpy spy(&prefs, &Prefs::changed);
    std::filesystem::remove(file());
    prefs.deletePreset("no such id");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(storedRecord(), prefs.data());
    prefs.deletePreset(day.id);
    EXPECT_EQ(prefs.data().presets.size(), 3u);
    EXPECT_EQ(prefs.data().presets[0], *copy);
}

TEST_F(PrefsTest, ImportingKeepsTheNameAndRefusesWhatIsNotAPresetFile) {
    Prefs prefs(false, defaults, &keyring);
    prefs.addPreset(Preset("x", "Day"));
    const auto file = temp / "Day.marlox";
    ASSERT_FALSE(PresetFile(Preset("shared", "Day", "{YY}{MM}")).write(file));
    const auto imported = prefs.importPreset(file);
    ASSERT_TRUE(std::holds_alternative<Preset>(imported));
    EXPECT_EQ(std::get<Preset>(imported).name, "Day");
    EXPECT_NE(std::get<Preset>(imported).id, "shared");
    EXPECT_EQ(std::get<Preset>(imported).folderFormat, "{YY}-{MM}");
    EXPECT_EQ(prefs.data().presets.size(), 2u);

    temp.write("broken.marlox", "{");
    EXPECT_TRUE(std::holds_alternative<marlox::PresetFileError>(prefs.importPreset(temp / "broken.marlox")));
    EXPECT_TRUE(std::holds_alternative<marlox::PresetFileError>(prefs.importPreset(temp / "missing.marlox")));
    EXPECT_EQ(prefs.data().presets.size(), 2u);
}

TEST_F(PrefsTest, APresetFromTheSettingsTakesCardNameAndReportsFromItsNamesake) {
    Prefs prefs(false, defaults, &keyring);
    Preset stored("P1", "Day");
    stored.cardName = "A{Roll}";
    stored.reports.transferReportEnabled = false;
    prefs.update([&stored](OrganizePrefs& d) {
        d.folderFormat = "{YYYY}{MM}/{Source Name}";
        d.queueMode = QueueStrategy::off;
        d.presets = {stored};
    });
    const Preset fresh = prefs.presetFromSettings("Day");
    EXPECT_EQ(fresh.cardName, stored.cardName);
    EXPECT_EQ(fresh.reports, stored.reports);
    EXPECT_EQ(fresh.mode, CopyMode::pro);
    EXPECT_EQ(fresh.queueMode, "off");
    EXPECT_EQ(prefs.presetFromSettings("Other").cardName, "");

    prefs.addPresetFromSettings("Day");
    ASSERT_EQ(prefs.data().presets.size(), 2u);
    EXPECT_EQ(prefs.data().presets[1].name, "Day");
    EXPECT_EQ(prefs.data().presets[1].folderFormat, "{YYYY}-{MM}/{Source Name}");
}

TEST_F(PrefsTest, WorkspacesAreSavedDeletedAndKeptAcrossLaunches) {
    Prefs prefs(false, defaults, &keyring);
    prefs.update([](OrganizePrefs& d) { d.queueMode = QueueStrategy::singleTransfer; });
    QSignalSpy spy(&prefs, &Prefs::changed);
    EXPECT_FALSE(prefs.saveWorkspace(" \t\n ", "/media/dit/RAID", CopyMode::pro));
    EXPECT_EQ(spy.count(), 0);

    const auto first = prefs.saveWorkspace("  Stage 4 \n", "/media/dit/RAID", CopyMode::pro);
    const auto second = prefs.saveWorkspace("Stage 4", std::nullopt, CopyMode::verified);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "Stage 4");
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(json::parse(first->actionsJSON)[0]["preferences"],
              json::parse(R"({"mode":"pro","queueMode":"singleTransfer"})"));
    EXPECT_EQ(marlox::zidodev::SavedWorkspace::actionSummary(second->actionsJSON), "setPreferences");
    EXPECT_EQ(prefs.data().workspaces, (std::vector{*first, *second}));

    EXPECT_TRUE(prefs.isWorkspaceRunLink(*marlox::zidodev::SavedWorkspace::runLink(first->actionsJSON)));
    EXPECT_FALSE(prefs.isWorkspaceRunLink(*marlox::zidodev::SavedWorkspace::runLink("[]")));

    Prefs relaunched(false, defaults, &keyring);
    EXPECT_EQ(relaunched.data().workspaces, prefs.data().workspaces);

    prefs.deleteWorkspace(first->id);
    EXPECT_EQ(prefs.data().workspaces, std::vector{*second});
    spy.clear();
    prefs.deleteWorkspace("no such id");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(storedRecord()->workspaces, std::vector{*second});
}

TEST_F(PrefsTest, AWorkspaceStoredWithoutAnIdIsDroppedWithANotice) {
    store(
        key,
        json(
            R"({"workspaces":[{"name":"Stage 4","actionsJSON":"[]"},{"id":"W2","name":"Stage 5","actionsJSON":"[]"}]})"));
    Prefs prefs(false, defaults, &keyring);
    ASSERT_EQ(prefs.data().workspaces.size(), 1u);
    EXPECT_EQ(prefs.data().workspaces[0].id, "W2");
    EXPECT_EQ(prefs.decodeNotices(),
              std::vector<std::string>{
                  "1 saved workspaces could not be read and were left out. Names: \u2068Stage 4\u2069."});
}
