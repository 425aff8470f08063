#include "kit/SheetChrome.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "kit/ZidodevTextField.h"
#include "tests/support/Goldens.h"
#include "tests/support/ScopedStrings.h"

using namespace marlox;
using namespace marlox::kit;

namespace {

// A window of the stage with a sheet over it, as a screen would show one.
struct Window {
    QWidget root;
    StageBackground* stage;
    SheetChrome* sheet = nullptr;

    explicit Window(QSize size = {900, 600}) {
        root.resize(size);
        stage = new StageBackground(&root);
        stage->setGeometry(root.rect());
    }
    SheetChrome* present(SheetChrome::Options options, QWidget* content, QWidget* sidebar = nullptr,
                         QWidget* footer = nullptr) {
        sheet = new SheetChrome(std::move(options), content, sidebar, footer, &root);
        sheet->setGeometry(root.rect());
        return sheet;
    }
    QImage grab() { return test::grabWidget(root, root.size()); }
};

QWidget* sampleContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);
    column->addWidget(new CautionNote(QStringLiteral("The card is still mounted"),
                                      {QStringLiteral("Eject it before the next offload.\n\nNothing was erased.")},
                                      CautionTone::caution));
    column->addWidget(new AssuranceNote(QStringLiteral("Every copy was read back and matched its checksum."),
                                        Glyph::verify, Theme::statusGreen));
    column->addWidget(new SettingsRow(QStringLiteral("Verify after copy"), new RadedidOvivir(true)));
    column->addWidget(new PillPair(
        {{1, QStringLiteral("XXH64"), QStringLiteral("fast")}, {2, QStringLiteral("MD5"), std::nullopt}}, 1));
    column->addWidget(new ZidodevTextField(QString(), QStringLiteral("Card name")));
    column->addWidget(new HelperText(QStringLiteral("Names may use letters, digits and dashes.")));
    column->addStretch(1);
    return content;
}

QWidget* sampleSidebar() {
    auto* side = new QWidget;
    side->setFixedWidth(180);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(16, 18, 16, 18);
    column->addWidget(new MonoLabel(QStringLiteral("SOURCES"), 10, 0.14, Theme::inkMuted));
    column->addWidget(new StatusChip(QStringLiteral("A001")));
    column->addStretch(1);
    return side;
}

QWidget* sampleFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new GlassButton(QStringLiteral("Cancel")));
    row->addWidget(new PrimaryButton(QStringLiteral("Start")));
    return footer;
}

}  // namespace

TEST(SheetChrome, MatchesItsGolden) {
    if (!registerBundledFonts()) GTEST_SKIP() << "the brand font files are not installed: the golden is set in them";
    test::ScopedStrings english({{"en", {}}}, "en");
    Window window;
    window.present({QStringLiteral("Offload"), QStringLiteral("A001 \u2192 2 drives"), 640.0, 460.0,
                    QStringLiteral("3 FILES \u00B7 12.4 GB"), [] {}},
                   sampleContent(), sampleSidebar(), sampleFooter());
    test::expectMatchesGolden(window.grab(), "kit/sheet-frame.png", 0.01);
}

namespace {
QWidget* filler() {
    auto* w = new QWidget;
    w->setMinimumSize(10, 10);
    return w;
}
QRect inPanel(const SheetChrome& sheet, const QWidget* w) {
    return QRect(w->mapTo(sheet.panel(), QPoint()), w->size());
}
}  // namespace

TEST(SheetChrome, OptionalPartsAreLeftOutWhole) {
    Window window;
    QWidget* content = filler();
    SheetChrome* sheet =
        window.present({QStringLiteral("Title"), std::nullopt, 500.0, 300.0, std::nullopt, nullptr}, content);
    window.grab();
    EXPECT_FALSE(sheet->hasSidebar());
    EXPECT_FALSE(sheet->hasFooterBar());
    EXPECT_EQ(sheet->header()->closeButton(), nullptr);
    EXPECT_EQ(sheet->header()->contextText(), nullptr);
    // The main column starts at the panel's left edge and the content reaches its bottom.
    EXPECT_EQ(inPanel(*sheet, sheet->header()).left(), 0);
    EXPECT_EQ(inPanel(*sheet, content).bottom(), sheet->panel()->height() - 1);
    EXPECT_EQ(inPanel(*sheet, content).width(), 500);
    EXPECT_EQ(sheet->header()->titleText()->text(), "Title");
}

TEST(SheetChrome, AFooterNoteAloneStillMakesTheFooterBar) {
    Window window;
    QWidget* content = filler();
    SheetChrome* sheet = window.present(
        {QStringLiteral("Title"), QStringLiteral("context"), 500.0, 300.0, QStringLiteral("NOTE"), nullptr}, content);
    window.grab();
    ASSERT_TRUE(sheet->hasFooterBar());
    ASSERT_NE(sheet->footerNoteText(), nullptr);
    EXPECT_EQ(inPanel(*sheet, sheet->footerNoteText()).left(), 22);
    EXPECT_LT(inPanel(*sheet, content).bottom(), inPanel(*sheet, sheet->footerNoteText()).top());
    EXPECT_EQ(sheet->footerNoteText()->color(), Theme::inkGhost);
    EXPECT_EQ(sheet->header()->contextText()->color(), Theme::inkGhost);
}

TEST(SheetChrome, SidebarComesFirstWithItsRule) {
    Window window;
    QWidget* side = filler();
    side->setFixedWidth(120);
    SheetChrome* sheet =
        window.present({QStringLiteral("Title"), std::nullopt, 500.0, 300.0, std::nullopt, nullptr}, filler(), side);
    window.grab();
    EXPECT_EQ(inPanel(*sheet, side).left(), 0);
    EXPECT_EQ(inPanel(*sheet, sheet->header()).left(), 121);  // after the one-point rule
}

TEST(SheetChrome, PanelSizeFollowsTheGivenAxes) {
    struct Case {
        std::optional<double> width, height;
        QRect expected;
    };
    const Case cases[] = {
        {640.0, 460.0, QRect(130, 70, 640, 460)},
        {640.0, std::nullopt, QRect(130, 0, 640, 600)},
        {std::nullopt, 200.0, QRect(0, 200, 900, 200)},
        {std::nullopt, std::nullopt, QRect(0, 0, 900, 600)},
    };
    for (const auto& c : cases) {
        Window window;
        SheetChrome* sheet =
            window.present({QStringLiteral("T"), std::nullopt, c.width, c.height, std::nullopt, nullptr}, filler());
        window.grab();
        EXPECT_EQ(sheet->panel()->geometry(), c.expected);
    }
    // The frame follows the window it covers.
    Window window;
    SheetChrome* sheet =
        window.present({QStringLiteral("T"), std::nullopt, 640.0, std::nullopt, std::nullopt, nullptr}, filler());
    window.root.resize(1000, 700);
    window.grab();
    EXPECT_EQ(sheet->geometry(), QRect(0, 0, 1000, 700));
    EXPECT_EQ(sheet->panel()->geometry(), QRect(180, 0, 640, 700));
}

TEST(SheetChrome, TitleAndFooterNoteAreTrackedExceptInArabicScript) {
    for (const auto& [language, title, note] :
         {std::tuple{"en", -0.34, 1.4}, std::tuple{"ar", 0.0, 0.0}, std::tuple{"fa", 0.0, 0.0}}) {
        test::ScopedStrings strings({{"en", {}}, {language, {}}}, language);
        Window window;
        SheetChrome* sheet =
            window.present({QStringLiteral("T"), std::nullopt, 400.0, 300.0, QStringLiteral("N"), nullptr}, filler());
        EXPECT_NEAR(sheet->header()->titleText()->font().letterSpacing(), title, 1.0 / 64) << language;
        EXPECT_NEAR(sheet->footerNoteText()->font().letterSpacing(), note, 1.0 / 64) << language;
    }
}

TEST(SheetChrome, TheScrimTakesClicksAndOnlyTheCloseButtonCloses) {
    Window window;
    int behind = 0, closed = 0;
    auto* underneath = new QPushButton(QStringLiteral("behind"), &window.root);
    underneath->setGeometry(10, 10, 80, 30);
    QObject::connect(underneath, &QPushButton::clicked, [&] { ++behind; });
    window.stage->lower();
    SheetChrome* sheet =
        window.present({QStringLiteral("T"), std::nullopt, 400.0, 300.0, std::nullopt, [&] { ++closed; }}, filler());
    window.grab();
    QTest::mouseClick(&window.root, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(closed, 0);
    QAbstractButton* close = sheet->header()->closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Close");
    EXPECT_EQ(close->size(), QSize(16, 16));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(window.stage->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(SheetChrome, ColoursOfScrimPanelAndStage) {
    Window window;
    window.present({QStringLiteral("T"), std::nullopt, 400.0, 300.0, std::nullopt, nullptr}, filler());
    const QImage shot = window.grab();
    // Over the stage (with its faint grain) the scrim darkens; inside the panel the sheet fill shows.
    const QColor stage = QColor::fromRgb(shot.pixel(2, 598));
    EXPECT_TRUE(test::near(stage, test::composite(Theme::scrim, Theme::stage), 3)) << stage.name().toStdString();
    const QColor panel = QColor::fromRgb(shot.pixel(450, 400));
    EXPECT_TRUE(test::near(panel, test::composite(Theme::sheetFill, test::composite(Theme::scrim, Theme::stage)), 3))
        << panel.name().toStdString();
}

TEST(StageBackground, TilesTheGrainAtItsPointSize) {
    StageBackground stage;
    const QImage shot = test::grabWidget(stage, QSize(300, 300));
    int differ = 0;
    for (int y = 0; y < 150; y += 7) {
        for (int x = 0; x < 150; x += 5) {
            const QColor c = QColor::fromRgb(shot.pixel(x, y));
            EXPECT_TRUE(test::near(c, Theme::stage, 13)) << x << "," << y;
            EXPECT_EQ(shot.pixel(x, y), shot.pixel(x + 140, y + 140)) << x << "," << y;
            differ += c != Theme::stage;
        }
    }
    EXPECT_GT(differ, 0) << "no grain over the stage colour";
}

TEST(DashedPanel, KeepsItsWholeOutlineInsideItsFrame) {
    auto* content = filler();
    DashedPanel panel(12, 2, 10, content);
    const QImage shot = test::grabWidget(panel, QSize(200, 120));
    EXPECT_EQ(content->geometry(), QRect(10, 10, 180, 100));
    EXPECT_EQ(panel.outline().boundingRect(), QRectF(1, 1, 198, 118));
    // Dashes of 3 points with 3-point gaps along the straight top edge; nothing is filled.
    int on = 0, off = 0;
    for (int x = 40; x < 160; ++x) (qAlpha(shot.pixel(x, 1)) > 128 ? on : off)++;
    EXPECT_NEAR(on, 60, 6);
    EXPECT_NEAR(off, 60, 6);
    EXPECT_EQ(qAlpha(shot.pixel(100, 60)), 0);
    for (int x = 40; x < 160; ++x) {
        if (qAlpha(shot.pixel(x, 1)) < 255) continue;
        EXPECT_TRUE(test::near(QColor::fromRgba(shot.pixel(x, 1)), Theme::dashStroke));
        break;
    }
}
