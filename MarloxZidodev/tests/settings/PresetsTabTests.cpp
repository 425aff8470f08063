#include "settings/PresetsTab.h"

#include <QTest>

#include <gtest/gtest.h>

#include "kit/Buttons.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsTabs.h"
#include "settings/TemplatePresetForm.h"
#include "tests/support/Goldens.h"
#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev;
using namespace marlox::zidodev::settings;

namespace {

struct Presets : test::SettingsFixture {
    std::unique_ptr<SettingsView> view;
    PresetsTab* tab = nullptr;
    void open() {
        view = std::make_unique<SettingsView>(host, settingsBodies(), SettingsView::Tab::presets);
        test::grabWidget(*view, {900, 640});
        tab = static_cast<PresetsTab*>(view->body());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : saved().presets) out.push_back(p.name);
        return out;
    }
};

struct Template : test::SettingsFixture {
    int dismissed = 0;
    TemplatePresetForm form{host, [this] { ++dismissed; }};
    Template() { test::grabWidget(form, {480, 860}); }
};

}  // namespace

TEST(PresetsTab, EmptyListShowsItsParagraph) {
    Presets p;
    p.open();
    EXPECT_FALSE(p.tab->emptyText()->isHidden());
    EXPECT_TRUE(p.tab->rows().empty());
    EXPECT_EQ(p.tab->importButton()->text(), "Import…");
    QTest::mouseClick(p.tab->importButton(), Qt::LeftButton);
    EXPECT_EQ(p.host.calls(), std::vector<std::string>{"importPreset"});
}

TEST(PresetsTab, SaveCurrentNamesTheNextFreeNumber) {
    Presets p;
    p.change([](OrganizePrefs& d) {
        d.presets = {Preset("1", "Preset 1"), Preset("2", "Preset 2"), Preset("4", "Preset 4")};
        d.folderFormat = "{YYYY}{MM}/{Source Name}";
        d.queueMode = QueueStrategy::singleTransfer;
    });
    p.open();
    QTest::mouseClick(p.tab->saveButton(), Qt::LeftButton);
    const Preset added = p.saved().presets.back();
    EXPECT_EQ(added.name, "Preset 4 2");
    EXPECT_EQ(added.folderFormat, "{YYYY}-{MM}/{Source Name}");  // touching date tokens are separated
    EXPECT_EQ(added.mode, CopyMode::pro);
    EXPECT_EQ(added.queueMode, "singleTransfer");
    EXPECT_TRUE(added.cameraMatch.empty() && added.volumeNameMatch.empty() && added.cardName.empty());
    EXPECT_EQ(p.tab->rows().size(), 4u);

    p.change([](OrganizePrefs& d) { d.presets = {Preset("a", "A"), Preset("b", "B"), Preset("c", "C")}; });
    QTest::mouseClick(p.tab->saveButton(), Qt::LeftButton);
    EXPECT_EQ(p.names().back(), "Preset 4");
}

TEST(PresetsTab, UpdateKeepsTheRowsIdentityRulesCardNameAndMode) {
    Presets p;
    Preset fx6("FX", "A_FX6", "old/{Source Name}", "", {}, IgnoreRules::none, CopyMode::verified, "off", "FX6", "A*_*",
               "A_FX6");
    p.change([&](OrganizePrefs& d) {
        d.presets = {Preset("first", "First"), fx6};
        d.folderFormat = "Day/{Label}";
        d.renameFormat = "{Label}_{Filename}";
        d.ignore.flatten = true;
    });
    p.open();
    QTest::mouseClick(p.tab->rows()[1]->updateLink(), Qt::LeftButton);
    const Preset updated = p.saved().presets[1];
    EXPECT_EQ(updated.id, "FX");
    EXPECT_EQ(updated.name, "A_FX6");
    EXPECT_EQ(updated.mode, CopyMode::verified);
    EXPECT_EQ(updated.cameraMatch, "FX6");
    EXPECT_EQ(updated.volumeNameMatch, "A*_*");
    EXPECT_EQ(updated.cardName, "A_FX6");
    EXPECT_EQ(updated.folderFormat, "Day/{Label}");
    EXPECT_EQ(updated.renameFormat, "{Label}_{Filename}");
    EXPECT_TRUE(updated.ignore.flatten);
    EXPECT_EQ(updated.queueMode, "singleSource");
    EXPECT_EQ(p.tab->rows()[1]->updateLink()->toolTip(),
              QString::fromUtf8("Write your current Organize settings into “\u2068A_FX6\u2069”, keeping its rules, "
                                "card name and copy mode."));
}

TEST(PresetsTab, DuplicateDeleteAndExport) {
    Presets p;
    p.change([](OrganizePrefs& d) { d.presets = {Preset("d", "Day"), Preset("n", "Night")}; });
    p.open();
    QTest::mouseClick(p.tab->rows()[0]->duplicateLink(), Qt::LeftButton);
    QTest::mouseClick(p.tab->rows()[0]->duplicateLink(), Qt::LeftButton);
    EXPECT_EQ(p.names(), (std::vector<std::string>{"Day", "Day copy 2", "Day copy", "Night"}));
    QTest::mouseClick(p.tab->rows()[3]->exportLink(), Qt::LeftButton);
    EXPECT_EQ(p.host.calls(), std::vector<std::string>{"exportPreset Night"});
    QTest::mouseClick(p.tab->rows()[0]->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(p.names(), (std::vector<std::string>{"Day copy 2", "Day copy", "Night"}));
    EXPECT_EQ(p.tab->rows().size(), 3u);
}

TEST(PresetsTab, MatchFieldsSaveEachKeystrokeWithoutRenaming) {
    Presets p;
    // Imported presets may share a name; typing a rule must not rename either.
    p.change([](OrganizePrefs& d) { d.presets = {Preset("1", "Day"), Preset("2", "Day")}; });
    p.open();
    PresetRow* second = p.tab->rows()[1];
    EXPECT_TRUE(second->autoChip()->isHidden());
    test::typeInto(second->cameraField()->lineEdit(), "  ");
    EXPECT_TRUE(second->autoChip()->isHidden());  // spaces are no rule
    test::typeInto(second->cameraField()->lineEdit(), "FX6");
    EXPECT_EQ(p.saved().presets[1].cameraMatch, "FX6");
    EXPECT_EQ(p.names(), (std::vector<std::string>{"Day", "Day"}));
    EXPECT_FALSE(p.tab->rows()[1]->autoChip()->isHidden());
    EXPECT_EQ(p.tab->rows()[1], second);  // the row and its field stay while typing
    test::typeInto(second->volumeField()->lineEdit(), "A*_*");
    EXPECT_EQ(p.saved().presets[1].volumeNameMatch, "A*_*");
}

TEST(PresetsTab, NewFromTemplateOpensTheSheetOverTheSettings) {
    Presets p;
    p.open();
    QTest::mouseClick(p.tab->templateButton(), Qt::LeftButton);
    EXPECT_TRUE(p.view->showTemplateForm());
    auto* form = qobject_cast<TemplatePresetForm*>(p.view->sheetOverlay());
    ASSERT_NE(form, nullptr);
    // 480 × 860, kept within the window it covers.
    EXPECT_EQ(form->chrome()->panelGeometry().size(), QSize(480, 640));
    form->cancel();
    QApplication::processEvents();
    EXPECT_FALSE(p.view->showTemplateForm());
    EXPECT_TRUE(p.saved().presets.empty());
}

TEST(TemplatePresetForm, FreshSheet) {
    Template t;
    EXPECT_EQ(t.form.categoryField()->text(), "01 Footage");
    EXPECT_EQ(t.form.folderBox()->text(), "01 Footage/{YYYY}-{MM}-{DD}");
    EXPECT_EQ(t.form.renameBox()->text(), "{Client}_{YYYY}-{MM}-{DD}_{Filename}");
    EXPECT_EQ(t.form.nameField()->placeholder(), "Preset name");
    EXPECT_FALSE(t.form.createButton()->isEnabled());
    EXPECT_TRUE(t.form.dateSwitch()->isChecked());
    EXPECT_EQ(t.form.exampleBox()->text(), "SONY A7S3  →  01 Footage/2026-01-01/2026-01-01_C001.mov");
}

TEST(TemplatePresetForm, AnswersShapeTheFormats) {
    Template t;
    test::typeInto(t.form.labelField()->lineEdit(), "   ");
    EXPECT_FALSE(t.form.createButton()->isEnabled());
    EXPECT_EQ(t.form.nameField()->placeholder(), "   ");
    test::typeInto(t.form.labelField()->lineEdit(), "A_FX6");
    EXPECT_TRUE(t.form.createButton()->isEnabled());
    EXPECT_EQ(t.form.nameField()->placeholder(), "A_FX6");
    EXPECT_EQ(t.form.folderBox()->text(), "01 Footage/{YYYY}-{MM}-{DD}/A_FX6");
    EXPECT_EQ(t.form.renameBox()->text(), "A_FX6_{Client}_{YYYY}-{MM}-{DD}_{Filename}");
    test::typeInto(t.form.categoryField()->lineEdit(), " 02 Audio ");
    QTest::mouseClick(t.form.dateSwitch(), Qt::LeftButton);
    test::typeInto(t.form.labelField()->lineEdit(), "Mix Pre");
    EXPECT_EQ(t.form.folderBox()->text(), "02 Audio/Mix Pre");
    EXPECT_EQ(t.form.renameBox()->text(), "Mix Pre_{Client}_{Filename}");
    QTest::mouseClick(t.form.categoryChips()[2], Qt::LeftButton);
    EXPECT_EQ(t.form.categoryField()->text(), "03 Stills");

    test::typeInto(t.form.categoryField()->lineEdit(), "");
    test::typeInto(t.form.labelField()->lineEdit(), "");
    EXPECT_EQ(t.form.folderBox()->text(), "—");
    EXPECT_EQ(t.form.exampleBox()->text(), "SONY A7S3  →  SONY A7S3/C001.mov");
    t.change([](OrganizePrefs& p) { p.cameraProduction = {{"Client", "Ziraro"}}; });
    test::typeInto(t.form.labelField()->lineEdit(), "B");
    EXPECT_EQ(t.form.exampleBox()->text(), "SONY A7S3  →  B/B_Ziraro_C001.mov");
}

TEST(TemplatePresetForm, CreateStoresAStarterPresetAtTheEndAndCloses) {
    Template t;
    t.change([](OrganizePrefs& p) {
        p.presets = {Preset("x", "A_FX6"), Preset("y", "A_FX6 2")};
        p.folderFormat = "Other/{Label}";
        p.ignore.skipFragments = {"_proxy"};
    });
    test::typeInto(t.form.labelField()->lineEdit(), "A_FX6");
    QTest::mouseClick(t.form.createButton(), Qt::LeftButton);
    EXPECT_EQ(t.dismissed, 1);
    ASSERT_EQ(t.saved().presets.size(), 3u);
    const Preset stored = t.saved().presets.back();
    EXPECT_EQ(stored.name, "A_FX6 3");
    EXPECT_EQ(stored.id.size(), 36u);
    EXPECT_EQ(stored.folderFormat, "01 Footage/{YYYY}-{MM}-{DD}/A_FX6");
    EXPECT_EQ(stored.renameFormat, "A_FX6_{Client}_{YYYY}-{MM}-{DD}_{Filename}");
    EXPECT_EQ(stored.mode, CopyMode::pro);
    EXPECT_EQ(stored.queueMode, "singleSource");
    EXPECT_TRUE(stored.ignore.flatten);
    EXPECT_EQ(stored.ignore.skipExtensions,
              (std::vector<std::string>{"xml", "bin", "txt", "bnp", "inp", "jpg", "int", "cube", "mhl", "tmp", "ind"}));
    EXPECT_TRUE(stored.ignore.skipFragments.empty());
    EXPECT_TRUE(stored.elements.empty());
    EXPECT_EQ(stored.cardName, "A_FX6");
    EXPECT_TRUE(stored.cameraMatch.empty());

    // A typed name is stored trimmed; Cancel stores nothing.
    EXPECT_EQ(TemplatePresetForm::addPresetFromTemplate(t.prefs, "  Night  ", "01 Footage", "B", true).name, "Night");
    EXPECT_EQ(TemplatePresetForm::addPresetFromTemplate(t.prefs, "", "", "  ", false).name, "New Preset");
    t.form.cancel();
    EXPECT_EQ(t.dismissed, 2);
    EXPECT_EQ(t.saved().presets.size(), 5u);
}
