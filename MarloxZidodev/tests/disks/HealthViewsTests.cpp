// The disk health and rename sheets over real disk sheets of a real model: the probing line, a
// recorded smartctl answer shown section by section (and as a golden), the reader rows, the card
// history, closing; the rename sheet's name rule and its three ways out.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QThreadPool>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Goldens.h"
#include "ScreensFixture.h"
#include "app/DiskSheetPresenter.h"
#include "disks/HealthViews.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/KitText.h"
#include "kit/SheetChrome.h"
#include "kit/ZidodevTextField.h"

namespace marlox::test {
namespace {

using namespace zidodev;
using namespace zidodev::disksui;
using Presentation = DiskSheets::HealthPresentation;
using History = DiskSheets::CardHistory;

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

DiskHealthInfo recordedAnswer() {
    auto info = DiskHealth::parse(readText(appTestData() / "disks/smartctl-usb-sata-ssd.json"));
    Volumes::ReaderInfo reader;
    reader.productName = "USB 3.2 SATA Bridge";
    reader.usbVendorName = "ASMedia Technology Inc.";
    reader.usbVendorID = 0x174c;
    reader.usbProductID = 0x55aa;
    info.reader = reader;
    info.guidance = "This drive sits behind a USB bridge that passes SMART through. Keep it on a direct port for "
                    "long offloads.";
    return info;
}

Moment day(int dayOfMonth) { return momentFromEpoch(1'767'225'600.0 + (dayOfMonth - 1) * 86'400.0); }

History sevenSamples() {
    History history;
    history.sentences = {"First seen on 1 Jan 2026 and offloaded 4 times.", "Last Card Check: most likely genuine."};
    const char* verdicts[] = {"mostLikelyGenuine", "couldNotDetermine", "mostLikelyGenuine", "mostLikelyCounterfeit",
                              "mostLikelyGenuine", "partiallyChecked",  "mostLikelyGenuine"};
    for (int i = 0; i < 7; ++i) history.samples.push_back({day(i + 1), verdicts[i], (i + 1) * 1'000'000'000LL});
    return history;
}

struct HealthFixture : ScreensFixture {
    HealthFixture() { makeScreens(); }
};

TEST(HealthSheet, WhileProbingShowsOnlyTheProbingLineWithTheNameKeptWhole) {
    HealthFixture f;
    HealthSheetView sheet(Presentation{1, "بطاقة A", std::nullopt, std::nullopt}, *f.sheets);
    ASSERT_NE(sheet.busyLine(), nullptr);
    EXPECT_EQ(sheet.busyLine()->text()->text(), QString::fromUtf8("Probing \u2068بطاقة A\u2069…"));
    EXPECT_EQ(sheet.statusHeader(), nullptr);
    EXPECT_TRUE(sheet.captions().empty());
    EXPECT_EQ(sheet.helpText(), nullptr);
    EXPECT_EQ(sheet.chrome()->header()->titleText()->text(), "Disk Health");
    EXPECT_EQ(sheet.chrome()->header()->contextText()->text(), QString::fromUtf8("بطاقة A"));
}

TEST(HealthSheet, ARecordedSmartctlAnswerShowsEverySectionInOrder) {
    HealthFixture f;
    const auto info = recordedAnswer();
    ASSERT_EQ(info.status, DiskHealthInfo::Status::verified);
    HealthSheetView sheet(Presentation{2, "T7 Shuttle", info, sevenSamples()}, *f.sheets);
    EXPECT_EQ(sheet.busyLine(), nullptr);
    ASSERT_NE(sheet.statusHeader(), nullptr);
    EXPECT_EQ(sheet.statusHeader()->findChild<kit::KitText*>("statusLabel")->text(), "Verified");
    EXPECT_EQ(sheet.statusHeader()->findChild<kit::KitText*>("statusLabel")->color(), kit::Theme::statusGreen);
    EXPECT_EQ(sheet.statusHeader()->findChild<kit::KitText*>("statusModel")->text(), "CT1000MX500SSD1");
    EXPECT_EQ(sheet.captions(), (std::vector<QString>{"SMARTCTL", "READER", "CARD HISTORY"}));

    std::vector<HealthRow> expected;
    for (const auto& field : info.rawFields)
        expected.push_back({QString::fromStdString(field.displayLabel()), QString::fromStdString(field.displayValue())});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(sheet.diskToolRows(), expected);
    // A hairline above every row but the first.
    EXPECT_EQ(sheet.section("SMARTCTL")->findChildren<QWidget*>("divider").size(), expected.size() - 1);
    EXPECT_EQ(sheet.shownReaderRows(), (std::vector<HealthRow>{{"Product Name", "USB 3.2 SATA Bridge"},
                                                               {"USB Vendor", "ASMedia Technology Inc."},
                                                               {"USB ID", "0x174C:0x55AA"}}));
    ASSERT_NE(sheet.guidanceText(), nullptr);
    EXPECT_TRUE(sheet.guidanceText()->text().startsWith("This drive sits behind"));

    // The last five samples, the most recently stored first; an unknown verdict as it was stored.
    const auto samples = sheet.sampleRows();
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples[0], (std::vector<QString>{"7 Jan 2026", "Most likely genuine", "7.0 GB read back"}));
    EXPECT_EQ(samples[1], (std::vector<QString>{"6 Jan 2026", "partiallyChecked", "6.0 GB read back"}));
    EXPECT_EQ(samples[3][1], "Most likely counterfeit");
    EXPECT_EQ(samples[4], (std::vector<QString>{"3 Jan 2026", "Most likely genuine", "3.0 GB read back"}));
    EXPECT_EQ(sheet.section("CARD HISTORY")->findChildren<QWidget*>("divider").size(), 4u);
    ASSERT_NE(sheet.helpText(), nullptr);
    EXPECT_TRUE(sheet.helpText()->text().startsWith("Read-only SMART probe"));
}

TEST(HealthSheet, GoldenOfARecordedSmartctlAnswer) {
    HealthFixture f;
    QWidget window;
    window.resize(620, 900);
    auto* sheet = new HealthSheetView(Presentation{3, "T7 Shuttle", recordedAnswer(), sevenSamples()}, *f.sheets, &window);
    sheet->setGeometry(window.rect());
    expectMatchesGolden(grabWidget(window, {620, 900}, kit::Theme::stage), "disks/health-sheet-smartctl.png");
}

TEST(HealthSheet, StatusesHaveTheirGlyphStrokeAndColour) {
    struct Case {
        DiskHealthInfo::Status status;
        kit::Glyph glyph;
        double stroke;
        QColor color;
        const char* label;
    };
    const Case cases[] = {
        {DiskHealthInfo::Status::verified, kit::Glyph::check, 3.4, kit::Theme::rgb(0x22C55D), "Verified"},
        {DiskHealthInfo::Status::failing, kit::Glyph::alerts, 1.8, kit::Theme::rgb(0xE5484D), "Failing"},
        {DiskHealthInfo::Status::notSupported, kit::Glyph::info, 1.8, kit::Theme::rgb(0xF0973B), "Not Supported"},
        {DiskHealthInfo::Status::unknown, kit::Glyph::info, 1.8, kit::Theme::rgb(0x8A8794), "Unknown"},
    };
    HealthFixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto style = HealthSheetView::statusStyle(c.status);
        EXPECT_EQ(style.glyph, c.glyph);
        EXPECT_DOUBLE_EQ(style.stroke, c.stroke);
        EXPECT_EQ(style.color, c.color);
        DiskHealthInfo info;
        info.status = c.status;
        HealthSheetView sheet(Presentation{1, "Card", info, std::nullopt}, *f.sheets);
        EXPECT_EQ(sheet.statusHeader()->findChild<kit::KitText*>("statusLabel")->text(), c.label);
        EXPECT_EQ(sheet.statusHeader()->findChild<kit::GlyphIcon*>()->color(), c.color);
        // No model line, no reader, guidance or history: only the fields caption and the help.
        EXPECT_EQ(sheet.statusHeader()->findChild<kit::KitText*>("statusModel"), nullptr);
        EXPECT_EQ(sheet.captions(), std::vector<QString>{"SMARTCTL"});
        ASSERT_NE(sheet.emptyFieldsText(), nullptr);
        EXPECT_EQ(sheet.emptyFieldsText()->text(), "smartctl returned no fields for this volume.");
        EXPECT_EQ(sheet.emptyFieldsText()->color(), kit::Theme::rgb(0x817E8B));
        EXPECT_NE(sheet.helpText(), nullptr);
    }
}

TEST(HealthSheet, ReaderRowsNeedTheirValuesAndTheIdNeedsBothHalves) {
    struct Case {
        const char* name;
        Volumes::ReaderInfo reader;
        std::vector<HealthRow> rows;
    };
    Volumes::ReaderInfo all;
    all.productName = "Reader";
    all.firmwareRevision = "1.04";
    all.usbVendorName = "Vendor";
    all.usbProductName = "Product";
    all.usbVendorID = 0x5e3;
    all.usbProductID = 0x12;
    Volumes::ReaderInfo vendorOnly;
    vendorOnly.usbVendorID = 0x0bda;
    Volumes::ReaderInfo blanks;
    blanks.productName = "";
    blanks.usbProductName = "Only this";
    const Case cases[] = {
        {"every field, ids padded to four digits", all,
         {{"Product Name", "Reader"}, {"Firmware", "1.04"}, {"USB Vendor", "Vendor"}, {"USB Product", "Product"},
          {"USB ID", "0x05E3:0x0012"}}},
        {"a vendor id alone gives no row", vendorOnly, {}},
        {"an empty text gives no row", blanks, {{"USB Product", "Only this"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HealthSheetView::readerRows(c.reader), c.rows);
    }
    // A reader known only by its vendor id still shows its caption, with no rows under it.
    HealthFixture f;
    DiskHealthInfo info;
    info.reader = vendorOnly;
    HealthSheetView sheet(Presentation{1, "Card", info, std::nullopt}, *f.sheets);
    EXPECT_EQ(sheet.captions(), (std::vector<QString>{"SMARTCTL", "READER"}));
    EXPECT_TRUE(sheet.shownReaderRows().empty());
}

TEST(HealthSheet, HistoryWithoutSamplesShowsOnlyItsSentences) {
    HealthFixture f;
    History history;
    history.sentences = {"Never checked."};
    HealthSheetView sheet(Presentation{1, "Card", DiskHealthInfo{}, history}, *f.sheets);
    EXPECT_EQ(sheet.captions(), (std::vector<QString>{"SMARTCTL", "CARD HISTORY"}));
    EXPECT_TRUE(sheet.sampleRows().empty());
    EXPECT_EQ(sheet.section("CARD HISTORY")->findChildren<kit::KitText*>().back()->text(), "Never checked.");
}

TEST(HealthSheet, EscapeAndTheCloseControlEndThePresentation) {
    HealthFixture f;
    const auto card = f.card("A001");
    const Volume volume = testVolume("A001", card);
    for (int way = 0; way < 2; ++way) {
        f.sheets->showHealth(volume);
        ASSERT_TRUE(f.sheets->health());
        HealthSheetView sheet(*f.sheets->health(), *f.sheets);
        sheet.resize(600, 500);
        sheet.show();
        if (way == 0) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
            QTest::keyClick(&sheet, Qt::Key_Escape);
        } else {
            sheet.chrome()->header()->closeButton()->click();
        }
        EXPECT_FALSE(f.sheets->health());
        EXPECT_FALSE(f.model->dialogOpenRefusal());
    }
}

// A probe that answers only when the test lets it.
struct HeldProbe {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> started;
    int released = 0;
    HealthProbe probe() {
        return [this](const Volume& v) {
            std::unique_lock lock(mutex);
            started.push_back(v.path);
            const std::size_t mine = started.size();
            cv.wait(lock, [&] { return released >= static_cast<int>(mine); });
            DiskHealthInfo info;
            info.status = DiskHealthInfo::Status::verified;
            info.model = v.name;
            return info;
        };
    }
    void release() {
        std::lock_guard lock(mutex);
        ++released;
        cv.notify_all();
    }
};

TEST(HealthSheet, APresenterShowsAProbeOnlyOnItsOwnSheetAndNeverReopensAClosedOne) {
    HealthFixture f;
    HeldProbe held;
    DiskSheets sheets(*f.model, held.probe());
    std::vector<std::pair<FloatingPanel, QWidget*>> shown;
    QWidget owner;
    DiskSheetPresenter presenter(*f.model, sheets, [&](FloatingPanel kind, QWidget* panel) {
        shown.emplace_back(kind, panel);
        if (panel) panel->setParent(&owner);
    });
    Volume a = testVolume("A001", f.card("A001"));
    Volume b = testVolume("B001", f.card("B001"));
    a.isRemovable = b.isRemovable = true;

    sheets.showHealth(a);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return held.started.size() == 1; }));
    sheets.showHealth(b);
    ASSERT_EQ(shown.size(), 2u);
    auto* forB = qobject_cast<HealthSheetView*>(shown.back().second);
    ASSERT_NE(forB, nullptr);
    EXPECT_EQ(forB->presentation().volumeName, "B001");
    ASSERT_TRUE(waitUntil([&] { return held.started.size() == 2; }));

    // A's answer arrives late: B's sheet stays as it is.
    held.release();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_FALSE(sheets.health()->info);

    // B's answer replaces B's sheet with its result.
    held.release();
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 3u; }));
    auto* result = qobject_cast<HealthSheetView*>(shown.back().second);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->presentation().info->model, "B001");

    // Closed while a probe runs: the answer opens nothing.
    sheets.showHealth(a);
    ASSERT_TRUE(waitUntil([&] { return held.started.size() == 3; }));
    sheets.closeHealth();
    EXPECT_EQ(shown.back(), (std::pair<FloatingPanel, QWidget*>{FloatingPanel::health, nullptr}));
    const auto count = shown.size();
    held.release();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), count);
    EXPECT_FALSE(sheets.health());
}

// --- Rename ---------------------------------------------------------------------------------------

class RecordingRenamer final : public VolumeRenamer {
public:
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> calls;
    std::optional<std::string> rename(const Volume& volume, const std::string& name) override {
        std::lock_guard lock(mutex);
        calls.emplace_back(volume.path, name);
        return std::nullopt;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

struct RenameFixture : ScreensFixture {
    std::shared_ptr<RecordingRenamer> renamer = std::make_shared<RecordingRenamer>();
    std::unique_ptr<DiskSheets> renameSheets;
    Volume volume = testVolume("Card A", card("A001"));
    RenameFixture() {
        makeScreens();
        renameSheets = std::make_unique<DiskSheets>(*model, HealthProbe{}, renamer);
        renameSheets->setRenaming(volume);
    }
};

TEST(RenameSheet, OpensOnTheCurrentNameWithRenameDisabled) {
    RenameFixture f;
    RenameDialogView sheet(f.volume, *f.renameSheets);
    EXPECT_EQ(sheet.nameField()->text(), "Card A");
    EXPECT_EQ(sheet.nameField()->lineEdit()->placeholderText(), "Card A");
    EXPECT_FALSE(sheet.renameButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    EXPECT_EQ(sheet.chrome()->header()->titleText()->text(), "Rename Volume");
    EXPECT_EQ(sheet.chrome()->header()->contextText()->text(), "Card A");
    EXPECT_EQ(sheet.renameButton()->text(), "Rename");
    EXPECT_EQ(static_cast<kit::TextButton*>(sheet.renameButton())->style().height, 30);
    EXPECT_DOUBLE_EQ(static_cast<kit::TextButton*>(sheet.renameButton())->style().fontSize, 12.5);
    EXPECT_DOUBLE_EQ(static_cast<kit::TextButton*>(sheet.cancelButton())->style().fontSize, 12);
}

TEST(RenameSheet, RenameIsOfferedOnlyForANewTrimmedName) {
    struct Case {
        const char* typed;
        bool enabled;
    };
    const Case cases[] = {
        {"Card A", false}, {"Card A ", false}, {"\t Card A\t", false}, {"   ", false}, {"", false},
        {"card a", true},  {" Card B ", true}, {"Card A2", true},      {"Carte Ä", true},
    };
    RenameFixture f;
    RenameDialogView sheet(f.volume, *f.renameSheets);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        sheet.nameField()->lineEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet.renameButton()->isEnabled(), c.enabled);
        EXPECT_EQ(RenameDialogView::canRename(c.typed, "Card A"), c.enabled);
    }
}

TEST(RenameSheet, ReturnOnTheCurrentNameDoesNothingAndANewNameIsHandedToTheModel) {
    RenameFixture f;
    RenameDialogView sheet(f.volume, *f.renameSheets);
    sheet.nameField()->lineEdit()->setText("Card A ");
    emit sheet.nameField()->submitted();
    EXPECT_TRUE(f.renameSheets->renaming());
    sheet.nameField()->lineEdit()->setText("  Day 2 A  ");
    emit sheet.nameField()->submitted();
    // The model closes the sheet at once and renames on a worker, trimmed.
    EXPECT_FALSE(f.renameSheets->renaming());
    ASSERT_TRUE(waitUntil([&] { return f.renamer->count() == 1; }));
    EXPECT_EQ(f.renamer->calls.front(), (std::pair<std::string, std::string>{f.volume.path, "Day 2 A"}));
}

TEST(RenameSheet, CancelTheCloseControlAndEscapeCloseWithoutRenaming) {
    RenameFixture f;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        f.renameSheets->setRenaming(f.volume);
        RenameDialogView sheet(f.volume, *f.renameSheets);
        sheet.nameField()->lineEdit()->setText("New name");
        if (way == 0) {
            sheet.cancelButton()->click();
        } else if (way == 1) {
            sheet.chrome()->header()->closeButton()->click();
        } else {
            sheet.resize(600, 400);
            sheet.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
            sheet.nameField()->lineEdit()->setFocus();
            QTest::keyClick(sheet.nameField()->lineEdit(), Qt::Key_Escape);
        }
        EXPECT_FALSE(f.renameSheets->renaming());
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(f.renamer->count(), 0u);
}

}  // namespace
}  // namespace marlox::test
