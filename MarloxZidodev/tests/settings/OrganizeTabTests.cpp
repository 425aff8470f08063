#include "settings/OrganizeTab.h"

#include <filesystem>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/Buttons.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "settings/FormatField.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsTabs.h"
#include "tests/support/Goldens.h"
#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev;
using namespace marlox::zidodev::settings;
using Tab = SettingsView::Tab;

namespace {

// The Organize page in the sheet; the clock is pinned at 2026-01-01 00:00 UTC.
struct Organize : test::SettingsFixture {
    std::unique_ptr<SettingsView> view;
    OrganizeTab* tab = nullptr;
    Organize() { open(); }
    void open() {
        view = std::make_unique<SettingsView>(host, settingsBodies(), Tab::organize);
        test::grabWidget(*view, {900, 640});
        tab = static_cast<OrganizeTab*>(view->body());
    }
};

QStringList chipTokens(const TokenGrid* grid) {
    QStringList out;
    for (const TokenChip* chip : grid->chips()) out << chip->token();
    return out;
}

}  // namespace

TEST(FormatField, ChipsAppendTheirTokenWhateverTheCaret) {
    EXPECT_EQ(FormatField::inserting("{YYYY}", "Label"), "{YYYY}{Label}");
    EXPECT_EQ(FormatField::inserting("{YYYY}{Label}", "Label"), "{YYYY}{Label}{Label}");
    EXPECT_EQ(FormatField::inserting("", "Label"), "{Label}");

    FormatField field("Folder Format", "{YYYY}", {"Source Name", "YYYY"}, "preview", std::nullopt, {});
    test::grabWidget(field, {600, 300});
    EXPECT_EQ(field.caption()->text(), "FOLDER FORMAT");
    EXPECT_EQ(field.help(), nullptr);
    EXPECT_TRUE(field.groupGrids().empty());
    QSignalSpy edited(&field, &FormatField::textEdited);
    field.field()->lineEdit()->setCursorPosition(0);
    QTest::mouseClick(field.palette()->chips()[0], Qt::LeftButton);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toString(), "{YYYY}{Source Name}");
    EXPECT_EQ(field.text(), "{YYYY}{Source Name}");
    EXPECT_EQ(field.palette()->chips()[0]->text(), "{Source Name}");
    // Columns of at least 104 points, 6 apart.
    EXPECT_EQ(field.palette()->columnsFor(600), 5);
    EXPECT_EQ(field.palette()->columnsFor(103), 1);
    EXPECT_EQ(field.palette()->columnsFor(214), 2);
}

TEST(FormatField, GroupCaptionsCarryTheMidShootWarningOnlyForFolders) {
    const QString card =
        "The card's name: what you type on the source card and in the transfer panel, and what the reports and the "
        "transfer log call it. An unnamed card falls back to the volume's own name, so {Label} and {Source Name} then "
        "read the same. Anything that cannot be part of a folder name (a slash, a “..”) is dropped from the path but "
        "kept on the paperwork.";
    EXPECT_EQ(cardNameTokenGroup(false).caption, card);
    EXPECT_EQ(cardNameTokenGroup(true).caption, card + " " + midShootWarning());
    EXPECT_EQ(cardNameTokenGroup(true).tokens, QStringList{"Label"});
    EXPECT_EQ(productionTokenGroup(false).tokens, (QStringList{"Production", "Client", "Director", "DP", "Location"}));
    EXPECT_TRUE(productionTokenGroup(true).caption.endsWith(midShootWarning()));
    EXPECT_TRUE(productionTokenGroup(false).caption.endsWith("its whole segment disappears."));
}

TEST(ReservedElementNameNote, OnlyAnExactProductionFieldNameWarns) {
    const QString isolated = QString::fromUtf8("\u2068Client\u2069");
    EXPECT_EQ(ReservedElementNameNote::message(" Client\t"),
              "“" + isolated + "” is a production field, entered when a transfer starts. {" + isolated +
                  "} always reads that field, so this element is never used in a format and you will not be asked "
                  "for it. Rename it to use it.");
    for (const char* name : {"client", "Clients", "Camera", ""})
        EXPECT_TRUE(ReservedElementNameNote::message(name).isEmpty()) << name;
    ReservedElementNameNote note("DP");
    EXPECT_FALSE(note.isHidden());
    ASSERT_NE(note.note(), nullptr);
    note.setName("Project");
    EXPECT_TRUE(note.isHidden());
    EXPECT_EQ(note.note(), nullptr);
}

TEST(OrganizeTab, FreshInstallShowsTheFormatsAndTheirPreviews) {
    Organize o;
    EXPECT_EQ(o.tab->folderField()->text(), "{Source Name}");
    EXPECT_EQ(o.tab->folderField()->preview()->text(), "SONY A7S III/…");
    EXPECT_EQ(o.tab->renameField()->preview()->text(), "A001_C001.mov (unchanged)");
    EXPECT_EQ(o.tab->liveExample()->text(), "SONY A7S3  →  SONY A7S3/C001.mov");
    EXPECT_EQ(o.tab->shootDateText()->text(), "Shoot date: today (2026-01-01)");
    EXPECT_TRUE(o.tab->backdatedChip()->isHidden());
    EXPECT_FALSE(o.tab->todayDot()->isHidden());
    EXPECT_EQ(o.tab->folderField()->groupGrids().size(), 2u);
    QStringList rename = chipTokens(o.tab->renameField()->palette());
    EXPECT_EQ(rename.back(), "File Counter");
    EXPECT_EQ(rename.size(), 26);
    EXPECT_EQ(chipTokens(o.tab->folderField()->palette()).size(), 25);
    EXPECT_EQ(o.tab->counterText()->text(), "001");
}

TEST(OrganizeTab, TypingAFormatSavesItAndThePreviewsFollow) {
    Organize o;
    o.host.useSampleSelection();
    test::typeInto(o.tab->folderField()->field()->lineEdit(), "Day_{Counter}/{Label}");
    EXPECT_EQ(o.saved().folderFormat, "Day_{Counter}/{Label}");
    EXPECT_EQ(o.tab->folderField()->preview()->text(), "Day_001/A001_C007/…");
    o.host.setLabel("/media/dit/A001_C007", "A_CAM");
    EXPECT_EQ(o.tab->folderField()->preview()->text(), "Day_001/A_CAM/…");
    o.host.setCounter(7);
    EXPECT_EQ(o.tab->folderField()->preview()->text(), "Day_007/A_CAM/…");
    EXPECT_EQ(o.tab->counterText()->text(), "007");

    test::typeInto(o.tab->renameField()->field()->lineEdit(), "   ");
    EXPECT_EQ(o.tab->renameField()->preview()->text(), "A001_C001.mov");  // spaces count as a format
    test::typeInto(o.tab->renameField()->field()->lineEdit(), "{Label}_{Filename}");
    EXPECT_EQ(o.tab->renameField()->preview()->text(), "A_CAM_A001_C001.mov");
    EXPECT_EQ(o.tab->liveExample()->text(), "SONY A7S3  →  Day_007/SONY A7S3/SONY A7S3_C001.mov");
}

TEST(OrganizeTab, ShootDateLineNamesABackdatedDay) {
    struct Case {
        std::optional<double> pinned;
        std::optional<std::int64_t> rollover;
        const char* text;
        bool backdated;
    };
    for (const Case& c : std::vector<Case>{
             {1'766'880'000, std::nullopt, "Shoot date backdated to 2025-12-28", true},  // earlier
             {1'767'400'000, std::nullopt, "Shoot date backdated to 2026-01-03", true},  // later
             {1'767'250'000, std::nullopt, "Shoot date: today (2026-01-01)", false},     // pinned on today
             {std::nullopt, 240, "Shoot date: today (2025-12-31)", false},               // rollover window
         }) {
        Organize o;
        o.change([&](OrganizePrefs& p) { p.effectiveDate = EffectiveDatePrefs{c.pinned, c.rollover}; });
        EXPECT_EQ(o.tab->shootDateText()->text(), c.text);
        EXPECT_EQ(o.tab->backdatedChip()->isHidden(), !c.backdated) << c.text;
        EXPECT_EQ(o.tab->todayDot()->isHidden(), c.backdated) << c.text;
    }
}

TEST(OrganizeTab, ElementsAddSwitchKindAndRemove) {
    Organize o;
    QTest::mouseClick(o.tab->addElementButton(), Qt::LeftButton);
    ASSERT_EQ(o.saved().elements.size(), 1u);
    EXPECT_EQ(o.saved().elements[0].kind, TransferElement::Kind::text);
    EXPECT_EQ(o.saved().elements[0].id.size(), 36u);
    ASSERT_EQ(o.tab->elementRows().size(), 1u);
    ElementRow* row = o.tab->elementRows()[0];
    EXPECT_EQ(row->defaultField()->placeholder(), "Default");
    EXPECT_TRUE(row->choicesField()->isHidden());
    EXPECT_TRUE(row->autoHelp()->isHidden());
    EXPECT_EQ(o.tab->folderField()->groupGrids().size(), 2u);  // no named element yet

    test::typeInto(o.tab->elementRows()[0]->nameField()->lineEdit(), "Project");
    EXPECT_EQ(o.saved().elements[0].name, "Project");
    ASSERT_EQ(o.tab->folderField()->groupGrids().size(), 3u);
    EXPECT_EQ(chipTokens(o.tab->folderField()->groupGrids()[2]), QStringList{"Project"});
    EXPECT_EQ(o.tab->elementRows()[0], row);  // typing keeps the row (and its focus)

    // Hidden, then Date: the switch stays on but is disabled, the help appears.
    QTest::mouseClick(row->hiddenToggle()->control(), Qt::LeftButton);
    QTest::mouseClick(row->kindPills()->pills()[2], Qt::LeftButton);
    EXPECT_EQ(o.saved().elements[0].kind, TransferElement::Kind::date);
    EXPECT_TRUE(o.saved().elements[0].hidden);
    row = o.tab->elementRows()[0];
    EXPECT_EQ(row->defaultField()->placeholder(), "yyyy-MM-dd");
    EXPECT_TRUE(row->hiddenToggle()->isOn());
    EXPECT_FALSE(row->hiddenToggle()->isEnabled());
    EXPECT_EQ(row->autoHelp()->text(),
              "Filled in automatically from the shoot date, never prompted. The field above is a PATTERN (yyyy-MM-dd, "
              "yyMMdd, MMM d); blank means yyyy-MM-dd. Today it expands to “2026-01-01”.");

    QTest::mouseClick(row->kindPills()->pills()[3], Qt::LeftButton);
    row = o.tab->elementRows()[0];
    EXPECT_EQ(row->defaultField()->placeholder(), "001");
    EXPECT_TRUE(row->autoHelp()->text().endsWith("Right now it expands to “001”."));

    QTest::mouseClick(row->kindPills()->pills()[1], Qt::LeftButton);
    row = o.tab->elementRows()[0];
    EXPECT_FALSE(row->choicesField()->isHidden());
    test::typeInto(row->choicesField()->field()->lineEdit(), "Main, Second");
    EXPECT_EQ(o.saved().elements[0].choices, (std::vector<std::string>{"Main", "Second"}));
    QTest::mouseClick(row->kindPills()->pills()[0], Qt::LeftButton);
    row = o.tab->elementRows()[0];
    EXPECT_TRUE(row->choicesField()->isHidden());
    EXPECT_EQ(o.saved().elements[0].choices, (std::vector<std::string>{"Main", "Second"}));  // kept

    // A second row, then removing the first: the rest keeps its order.
    QTest::mouseClick(o.tab->addElementButton(), Qt::LeftButton);
    test::typeInto(o.tab->elementRows()[1]->nameField()->lineEdit(), "Client");
    EXPECT_FALSE(o.tab->elementRows()[1]->reservedNote()->isHidden());
    QTest::mouseClick(o.tab->elementRows()[0]->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(o.saved().elements.size(), 1u);
    EXPECT_EQ(o.saved().elements[0].name, "Client");
    EXPECT_EQ(o.tab->elementRows().size(), 1u);
}

TEST(OrganizeTab, StepperStaysWithinOneTo99999) {
    Organize o;
    EXPECT_FALSE(o.tab->counterStepper()->minusButton()->isEnabled());
    QTest::mouseClick(o.tab->counterStepper()->plusButton(), Qt::LeftButton);
    EXPECT_EQ(o.host.counter(), 2);
    EXPECT_EQ(o.tab->counterText()->text(), "002");
    o.host.setCounter(99'999);
    EXPECT_EQ(o.tab->counterText()->text(), "99999");
    EXPECT_FALSE(o.tab->counterStepper()->plusButton()->isEnabled());
    o.host.setCounter(1234);
    EXPECT_EQ(o.tab->counterText()->text(), "1234");
}

TEST(OrganizeTab, IgnoreRulesAndBundleFeedback) {
    Organize o;
    test::typeInto(o.tab->extensionsField()->field()->lineEdit(), ".THM, xml");
    QTest::mouseClick(o.tab->invertToggle()->control(), Qt::LeftButton);
    test::typeInto(o.tab->fragmentsField()->field()->lineEdit(), "_proxy");
    QTest::mouseClick(o.tab->flattenToggle()->control(), Qt::LeftButton);
    const IgnoreRules rules = o.saved().ignore;
    EXPECT_EQ(rules.skipExtensions, (std::vector<std::string>{".THM", "xml"}));
    EXPECT_TRUE(rules.invertExtensions);
    EXPECT_EQ(rules.skipFragments, std::vector<std::string>{"_proxy"});
    EXPECT_TRUE(rules.flatten);
    EXPECT_FALSE(rules.skipEmptyFolders);

    struct Case {
        const char* text;
        std::optional<QString> shown;  // none: the caution shows
        bool nothing = false;
    };
    for (const Case& c : std::vector<Case>{
             {"", std::nullopt, true},
             {"   ", std::nullopt, true},
             {"AVCHD<2MB;PRIVATE<1MB", QString::fromUtf8("AVCHD < 2 MB   \u00B7   PRIVATE < 1 MB")},
             {"AVCHD<2MB;junk", QStringLiteral("AVCHD < 2 MB")},
             {".app>1.5GB", QStringLiteral("APP > 1.5 GB")},
             {"AVCHD<2000", QStringLiteral("AVCHD < 2 KB")},
             {"AVCHD=2MB", std::nullopt},
             {"<2MB", std::nullopt},
             {"AVCHD<2XB", std::nullopt},
         }) {
        test::typeInto(o.tab->bundleField()->lineEdit(), c.text);
        EXPECT_EQ(o.saved().bundleIgnore, c.text);
        EXPECT_EQ(o.tab->bundleRulesBox()->isHidden(), !c.shown) << c.text;
        EXPECT_EQ(o.tab->bundleCaution()->isHidden(), c.shown.has_value() || c.nothing) << c.text;
        if (c.shown) EXPECT_EQ(o.tab->bundleRulesBox()->text(), *c.shown);
    }
}

TEST(OrganizeTab, ResetPutsTheTabBackAndTheCounterToOne) {
    Organize o;
    o.change([](OrganizePrefs& p) {
        p.folderFormat = "X/{Counter}";
        p.ignore.skipExtensions = {"thm"};
    });
    o.host.setCounter(12);
    test::typeInto(o.tab->extensionsField()->field()->lineEdit(), "thm, ");
    o.view->resetCurrentTab();
    EXPECT_EQ(o.tab->folderField()->text(), "{Source Name}");
    EXPECT_EQ(o.tab->extensionsField()->shownText(), "");  // the draft gives way to the reset list
    EXPECT_EQ(o.tab->counterText()->text(), "001");
}

TEST(OrganizeTab, SeedingSetsTheCounterFromTheHighestNumberedFolderWithoutANoticeWhenComplete) {
    Organize o;
    o.temp.write("RAID/Day_001/a", "");
    o.temp.write("RAID/Day_017/b", "");
    o.temp.write("RAID/Notes/c", "");
    const std::string raid = (o.temp / "RAID").string();
    o.host.setVolumes({Volume{"RAID", raid, 1, 1, 0, VolumeKind::external, true, true}});
    o.host.setSelection({}, {raid});
    o.change([](OrganizePrefs& p) { p.folderFormat = "Day_{Counter}"; });
    QTest::mouseClick(o.tab->seedLink(), Qt::LeftButton);
    EXPECT_FALSE(o.tab->seedLink()->isEnabled());  // one seeding at a time
    QTRY_COMPARE_WITH_TIMEOUT(o.host.counter(), 18, 10'000);
    EXPECT_TRUE(o.host.notices().empty());
    QTRY_COMPARE_WITH_TIMEOUT(o.tab->counterText()->text(), QString("018"), 10'000);
    EXPECT_TRUE(o.tab->seedLink()->isEnabled());
}

TEST(OrganizeTab, SeedingWithoutADestinationGivesOne) {
    Organize o;
    o.host.setCounter(9);
    QTest::mouseClick(o.tab->seedLink(), Qt::LeftButton);
    EXPECT_EQ(o.host.counter(), 1);
    EXPECT_TRUE(o.host.notices().empty());
}
