#include "settings/PresetEditorForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Goldens.h"
#include "PrefsTestbed.h"
#include "TypeText.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/KitText.h"
#include "kit/Pills.h"
#include "kit/SheetChrome.h"
#include "model/Volume.h"
#include "presets/Preset.h"
#include "settings/DemoSettingsHost.h"
#include "settings/SettingsControls.h"

using marlox::CameraReportLocation;
using marlox::CopyMode;
using marlox::Preset;
using marlox::PresetFile;
using marlox::ReportDeliveryOverride;
using marlox::ReportFormat;
using marlox::TransferElement;
using marlox::test::PrefsTestbed;
using marlox::zidodev::DemoSettingsHost;
using marlox::zidodev::PresetEditorForm;

namespace {

Preset dayPreset() {
    return Preset("P1", "Day", "{YYYY}{MM}{DD}/{Label}", "", {}, marlox::IgnoreRules::none, CopyMode::pro, "bogus",
                  "FX6", "A*_*", "A_FX6");
}

class PresetEditorTest : public ::testing::Test {
protected:
    PresetEditorTest() {
        bed.prefs.update([](auto& p) {
            p.presets = {dayPreset(), Preset("P2", "Night")};
            p.effectiveDate.overrideEpoch = 1'772'323'200.0;  // 2026-03-01 00:00 UTC
            p.cameraProduction["Client"] = "Acme";
        });
        window.resize(900, 700);
    }
    PresetEditorForm* open(const Preset& preset) {
        auto* form = new PresetEditorForm(preset, host, 560, 640, &window);
        QObject::connect(form, &PresetEditorForm::dismissed, [this] { ++dismissed; });
        return form;
    }
    const Preset& stored(std::size_t i = 0) const { return bed.prefs.data().presets[i]; }

    PrefsTestbed bed;
    DemoSettingsHost host{bed.prefs, false};
    QWidget window;
    int dismissed = 0;
};

}  // namespace

TEST_F(PresetEditorTest, SaveNormalisesDatesMakesTheNameUniqueAndKeepsWhatTheSheetDoesNotShow) {
    auto* form = open(stored());
    EXPECT_EQ(form->chrome()->header()->titleText()->text(), "Edit Preset");
    marlox::test::typeText(form->nameField(), "   ");
    EXPECT_FALSE(form->saveButton()->isEnabled());
    marlox::test::typeText(form->nameField(), " Night ");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    form->saveButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(stored().name, " Night ");  // not taken: kept untrimmed
    EXPECT_EQ(stored().folderFormat, "{YYYY}-{MM}-{DD}/{Label}");
    EXPECT_EQ(stored().queueMode, "bogus");  // untouched pills keep the stored text
    EXPECT_EQ(stored().cameraMatch, "FX6");
    EXPECT_EQ(stored().volumeNameMatch, "A*_*");

    auto* again = open(stored());
    marlox::test::typeText(again->nameField(), "Night");
    again->queueModePills()->pills()[3]->click();
    again->save();
    EXPECT_EQ(stored().name, "Night 2");
    EXPECT_EQ(stored().queueMode, "singleTransfer");

    // Cancel leaves the store alone; a preset deleted while open is not created again.
    auto* third = open(stored());
    marlox::test::typeText(third->folderField()->field(), "{YYYY}{MM}");
    third->cancel();
    EXPECT_EQ(stored().folderFormat, "{YYYY}-{MM}-{DD}/{Label}");
    auto* orphan = open(Preset("GONE", "Gone"));
    orphan->save();
    EXPECT_EQ(bed.prefs.data().presets.size(), 2u);
}

TEST_F(PresetEditorTest, APresetWithAnUnknownQueueModeShowsSingleSource) {
    auto* form = open(stored());
    EXPECT_EQ(form->queueModePills()->selection().toString(), "singleSource");
    EXPECT_EQ(form->copyModePills()->selection().toInt(), static_cast<int>(CopyMode::pro));
}

TEST_F(PresetEditorTest, PreviewsUseTheSampleSourceAndShootDate) {
    auto* form = open(stored());
    EXPECT_EQ(form->folderPreview().toStdString(), "20260301/A_FX6/…");
    EXPECT_EQ(form->renamePreview().toStdString(), "C001.mov (unchanged)");
    marlox::test::typeText(form->renameField()->field(), " ");
    EXPECT_NE(form->renamePreview().toStdString(), "C001.mov (unchanged)");
    marlox::test::typeText(form->cardNameField(), "");
    marlox::test::typeText(form->folderField()->field(), "{Source Name}/{Client}");
    EXPECT_EQ(form->folderPreview().toStdString(), "SONY A7S III/Acme/…");
    host.setVolumes({marlox::Volume{"A001", "/media/dit/A001", 1, 0, 1, marlox::VolumeKind::sdcard, true, true}});
    host.setSelection({"/media/dit/A001"}, {});
    form->refresh();
    EXPECT_EQ(form->folderField()->preview()->text().toStdString(), "A001/Acme/…");

    // A token chip appends its token.
    for (auto* chip : form->folderField()->palette()->chips())
        if (chip->token() == "Counter") chip->click();
    EXPECT_EQ(form->work().folderFormat, "{Source Name}/{Client}{Counter}");
}

TEST_F(PresetEditorTest, ElementsAreAddedEditedAndRemovedByIdOnTheCopy) {
    auto* form = open(stored());
    EXPECT_EQ(form->folderField()->groups().size(), 2u);
    form->addElement();
    ASSERT_EQ(form->work().elements.size(), 1u);
    const TransferElement fresh = form->work().elements[0];
    EXPECT_FALSE(fresh.id.empty());
    EXPECT_EQ(fresh.kind, TransferElement::Kind::text);
    EXPECT_EQ(form->folderField()->groups().size(), 2u);  // no own-elements group without a name

    auto* row = form->elementsList()->findChildren<marlox::zidodev::settings::SettingsTextField*>()[0];
    marlox::test::typeText(row, "Project");
    ASSERT_EQ(form->folderField()->groups().size(), 3u);
    EXPECT_EQ(form->folderField()->groups()[2].tokens, QStringList{"Project"});

    // Kinds keep the other fields; the help lines follow the shoot date and the live counter.
    TransferElement date{"D", "Day", "", TransferElement::Kind::date, {}, false};
    TransferElement counter{"C", "Roll", "001", TransferElement::Kind::counter, {}, false};
    EXPECT_EQ(form->elementHelp(date)->toStdString(),
              "Automatic from the shoot date: never prompted. The field is a PATTERN (yyyy-MM-dd, yyMMdd, MMM d); "
              "blank means yyyy-MM-dd. Today: “2026-03-01”.");
    host.setCounter(7);
    EXPECT_EQ(form->elementHelp(counter)->toStdString(),
              "Automatic from {Counter}: never prompted. The field is the START value and its digit count sets the "
              "width. Right now: “007”.");
    EXPECT_FALSE(form->elementHelp(fresh));

    form->addElement();
    form->removeElement(fresh.id);
    EXPECT_EQ(form->work().elements.size(), 1u);
    EXPECT_TRUE(stored().elements.empty());
}

TEST_F(PresetEditorTest, ReportOverridesTakeUseAppAsAbsent) {
    auto* form = open(stored());
    const auto& reports = form->reportControls();
    EXPECT_TRUE(form->useAppButton()->isHidden());
    EXPECT_EQ(reports.transferLogLocation->selection().toString(), "");
    EXPECT_TRUE(reports.transferLogLocation->rows()[0]->isSelected());

    reports.transferLog->pills()[2]->click();  // Off
    EXPECT_EQ(form->work().reports.transferLogEnabled, false);
    EXPECT_FALSE(form->useAppButton()->isHidden());
    EXPECT_TRUE(form->reportsSummary().startsWith("This preset overrides"));
    reports.transferLog->pills()[0]->click();  // Use app setting: removed, not true
    EXPECT_EQ(form->work().reports.transferLogEnabled, std::nullopt);

    reports.cameraReportFormat->pills()[3]->click();
    EXPECT_EQ(form->work().reports.cameraReportFormat, ReportFormat::both);
    reports.cameraReportLocation->rows()[4]->click();
    EXPECT_EQ(form->work().reports.cameraReportLocation, CameraReportLocation::custom);
    EXPECT_EQ(reports.cameraReportLocation->rows()[3]->label()->text().toStdString(),
              "Documents \u203A \u2068Marlox Reports\u2069");
    form->useAppReportSettings();
    EXPECT_TRUE(form->work().reports.isSilent());
    EXPECT_TRUE(form->useAppButton()->isHidden());

    // A custom folder alone, as a shared preset file may carry, shows as an override.
    Preset shared = stored();
    shared.reports.customFolder = "/Volumes/RAID";
    auto* withFolder = open(shared);
    EXPECT_FALSE(withFolder->useAppButton()->isHidden());
    withFolder->useAppButton()->click();
    EXPECT_EQ(withFolder->work().reports.customFolder, std::nullopt);
}

// A preset read from a preset file, edited and saved, writes back a file that reads as the edit.
TEST_F(PresetEditorTest, RoundTripsThroughThePresetFileFormat) {
    Preset original = stored();
    original.elements = {{"E1", "Unit", "Main", TransferElement::Kind::dropdown, {"Main", "Second"}, true}};
    original.reports.cameraReportEnabled = false;
    const auto decoded = PresetFile::decode(PresetFile(original).encoded());
    ASSERT_TRUE(std::holds_alternative<PresetFile>(decoded));
    bed.prefs.update([&](auto& p) { p.presets[0] = std::get<PresetFile>(decoded).preset; });

    auto* form = open(stored());
    marlox::test::typeText(form->renameField()->field(), "{Label}_{File Counter}");
    form->reportControls().transferReportFormat->pills()[2]->click();
    form->save();
    const auto again = PresetFile::decode(PresetFile(stored()).encoded());
    ASSERT_TRUE(std::holds_alternative<PresetFile>(again));
    const Preset& read = std::get<PresetFile>(again).preset;
    EXPECT_EQ(read, stored());
    EXPECT_EQ(read.renameFormat, "{Label}_{File Counter}");
    EXPECT_EQ(read.elements, original.elements);
    EXPECT_EQ(read.reports.transferReportFormat, ReportFormat::html);
    EXPECT_EQ(read.reports.cameraReportEnabled, false);
}

TEST_F(PresetEditorTest, MatchesItsGolden) {
    Preset preset = stored();
    preset.elements = {{"E1", "Project", "Night Train", TransferElement::Kind::text, {}, false},
                       {"E2", "Roll", "001", TransferElement::Kind::counter, {}, false}};
    open(preset);
    marlox::test::expectMatchesGolden(marlox::test::grabWidget(window, {900, 700}), "settings/preset-editor.png", 0.01);
}
