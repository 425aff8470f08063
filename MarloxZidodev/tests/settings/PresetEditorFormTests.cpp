#include "settings/PresetEditorForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Goldens.h"
#include "PrefsTestbed.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/Pills.h"
#include "kit/SheetChrome.h"
#include "presets/Preset.h"
#include "settings/DemoSettingsHost.h"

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

class PreviewHost : public DemoSettingsHost {
public:
    std::optional<std::string> source;
    std::int64_t counter = 1;
    std::optional<std::string> firstSelectedSourceName() const override { return source; }
    std::map<std::string, std::string> effectiveElementValues() const override { return {{"Client", "Acme"}}; }
    std::int64_t transferCounter() const override { return counter; }
};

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
        });
        window.resize(900, 700);
    }
    PresetEditorForm* open(const Preset& preset) {
        auto* form = new PresetEditorForm(preset, bed.prefs, host, 560, 640, &window);
        QObject::connect(form, &PresetEditorForm::dismissed, [this] { ++dismissed; });
        return form;
    }
    const Preset& stored(std::size_t i = 0) const { return bed.prefs.data().presets[i]; }

    PrefsTestbed bed;
    PreviewHost host;
    QWidget window;
    int dismissed = 0;
};

}  // namespace

TEST_F(PresetEditorTest, SaveNormalisesDatesMakesTheNameUniqueAndKeepsWhatTheSheetDoesNotShow) {
    auto* form = open(stored());
    EXPECT_EQ(form->chrome()->header()->titleText()->text(), "Edit Preset");
    form->nameField()->typeText("   ");
    EXPECT_FALSE(form->saveButton()->isEnabled());
    form->nameField()->typeText(" Night ");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    form->saveButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(stored().name, " Night ");  // not taken: kept untrimmed
    EXPECT_EQ(stored().folderFormat, "{YYYY}-{MM}-{DD}/{Label}");
    EXPECT_EQ(stored().queueMode, "bogus");  // untouched pills keep the stored text
    EXPECT_EQ(stored().cameraMatch, "FX6");
    EXPECT_EQ(stored().volumeNameMatch, "A*_*");

    auto* again = open(stored());
    again->nameField()->typeText("Night");
    again->queueModePills()->pills()[3]->click();
    again->save();
    EXPECT_EQ(stored().name, "Night 2");
    EXPECT_EQ(stored().queueMode, "singleTransfer");

    // Cancel leaves the store alone; a preset deleted while open is not created again.
    auto* third = open(stored());
    third->folderField()->field()->typeText("{YYYY}{MM}");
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
    form->renameField()->field()->typeText(" ");
    EXPECT_NE(form->renamePreview().toStdString(), "C001.mov (unchanged)");
    form->cardNameField()->typeText("");
    form->folderField()->field()->typeText("{Source Name}/{Client}");
    EXPECT_EQ(form->folderPreview().toStdString(), "SONY A7S III/Acme/…");
    host.source = "A001";
    form->refresh();
    EXPECT_EQ(form->folderField()->preview()->text().toStdString(), "A001/Acme/…");

    // A token chip appends its token.
    for (auto* chip : form->folderField()->chips())
        if (chip->text() == "{Counter}") chip->click();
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

    auto* row = form->elementsList()->findChildren<marlox::zidodev::settings::TextField*>()[0];
    row->typeText("Project");
    ASSERT_EQ(form->folderField()->groups().size(), 3u);
    EXPECT_EQ(form->folderField()->groups()[2].tokens, std::vector<std::string>{"Project"});

    // Kinds keep the other fields; the help lines follow the shoot date and the live counter.
    TransferElement date{"D", "Day", "", TransferElement::Kind::date, {}, false};
    TransferElement counter{"C", "Roll", "001", TransferElement::Kind::counter, {}, false};
    EXPECT_EQ(form->elementHelp(date)->toStdString(),
              "Automatic from the shoot date: never prompted. The field is a PATTERN (yyyy-MM-dd, yyMMdd, MMM d); "
              "blank means yyyy-MM-dd. Today: “2026-03-01”.");
    host.counter = 7;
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
    EXPECT_EQ(reports.transferLogLocation->selectedIndex(), 0);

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
    EXPECT_EQ(reports.cameraReportLocation->rows()[3]->text().toStdString(), "Documents \u203A \u2068Marlox Reports\u2069");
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
    form->renameField()->field()->typeText("{Label}_{File Counter}");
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
