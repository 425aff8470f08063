#include "kit/Notes.h"

#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

#include "kit/Buttons.h"
#include "tests/support/Goldens.h"
#include "tests/support/ScopedStrings.h"

using namespace marlox;
using namespace marlox::kit;

TEST(Paragraphs, CutAtBlankLines) {
    const std::vector<std::pair<QString, std::vector<QString>>> cases = {
        {"", {""}},
        {"  \n\n  ", {"  \n\n  "}},  // nothing left: the text itself, untrimmed
        {"one\n\ntwo", {"one", "two"}},
        {"one\n\n\ntwo", {"one", "two"}},
        {"one\ntwo", {"one\ntwo"}},
        {"one\n \ntwo", {"one\n \ntwo"}},        // a line holding a space does not separate
        {"one\r\n\r\ntwo", {"one\r\n\r\ntwo"}},  // nor do carriage returns before the line feeds
        {"  one  \n\n\n\n  two\n", {"one", "two"}},
        {"\n\none\n\n", {"one"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paragraphs(text), expected) << text.toStdString();
}

TEST(CautionNote, ParagraphsTitleAndTone) {
    CautionNote note(std::nullopt, {QStringLiteral("First.\n\nSecond."), QStringLiteral("Third.")},
                     CautionTone::caution);
    test::grabWidget(note, QSize(500, 200));
    ASSERT_EQ(note.paragraphs(), (std::vector<QString>{"First.", "Second.", "Third."}));
    EXPECT_EQ(note.titleText(), nullptr);
    ASSERT_EQ(note.paragraphTexts().size(), 3u);
    EXPECT_EQ(note.paragraphTexts()[0]->text(), "First.");
    EXPECT_EQ(note.paragraphTexts()[0]->color(), Theme::inkDim);
    EXPECT_DOUBLE_EQ(note.paragraphTexts()[0]->lineSpacing(), 4.95);
    EXPECT_LT(note.paragraphTexts()[0]->y(), note.paragraphTexts()[1]->y());
    EXPECT_EQ(note.chip()->text(), "CAUTION");
    EXPECT_EQ(note.chip()->tint(), Theme::tungsten);
    EXPECT_EQ(note.chip()->fill(), Theme::withOpacity(Theme::tungsten, 0.14));
    // The box is stretched across and tinted with the tone.
    const QImage shot = test::grabWidget(note, QSize(500, 200), Theme::stage);
    EXPECT_TRUE(test::near(QColor::fromRgb(shot.pixel(480, 150)),
                           test::composite(Theme::withOpacity(Theme::tungsten, 0.1), Theme::stage)));
    // The first paragraph starts level with the chip's column, 11 points in.
    EXPECT_EQ(note.paragraphTexts()[0]->y(), 11);

    CautionNote blocking(QStringLiteral("Refused"), {QString()}, CautionTone::blocking);
    test::grabWidget(blocking, QSize(500, 120));
    EXPECT_EQ(blocking.chip()->text(), "BLOCKED");
    EXPECT_EQ(blocking.chip()->tint(), Theme::statusRed);
    ASSERT_NE(blocking.titleText(), nullptr);
    EXPECT_EQ(blocking.titleText()->color(), Theme::statusRed);
    EXPECT_EQ(blocking.paragraphs(), std::vector<QString>{QString()});  // one empty line still shows
    EXPECT_GT(blocking.paragraphTexts()[0]->height(), 0);
}

TEST(CautionNote, LongTextWrapsWithinItsWidth) {
    const QString longText = QString(QStringLiteral("The destination could not be written. ")).repeated(20);
    CautionNote note(QStringLiteral("Nothing was queued"), {longText}, CautionTone::blocking);
    test::grabWidget(note, QSize(900, 400));
    KitText* text = note.paragraphTexts()[0];
    EXPECT_LE(text->width(), 560);
    EXPECT_GT(text->height(), 3 * text->fontMetrics().height());  // never truncated
}

TEST(Notes, ChipsAndMonoLabelsAreNotTrackedInArabicScript) {
    {
        test::ScopedStrings strings({{"en", {}}, {"ar", {}}}, "ar");
        EXPECT_EQ(StatusChip(QStringLiteral("A001")).font().letterSpacing(), 0);
        EXPECT_EQ(MonoLabel(QStringLiteral("A001"), 10, 0.14, Theme::inkMuted).font().letterSpacing(), 0);
    }
    test::ScopedStrings strings({{"en", {}}, {"de", {}}}, "de");
    EXPECT_NEAR(StatusChip(QStringLiteral("A001")).font().letterSpacing(), 0.8, 1.0 / 64);
    EXPECT_NEAR(MonoLabel(QStringLiteral("A001"), 10, 0.14, Theme::inkMuted).font().letterSpacing(), 1.4, 1.0 / 64);
}

TEST(Notes, StatusChipDefaultsAndPadding) {
    StatusChip chip(QStringLiteral("QUEUED"));
    EXPECT_EQ(chip.tint(), Theme::inkMuted);
    EXPECT_EQ(chip.fill(), Theme::hairlineSoft);
    const QFontMetricsF metrics(chip.font());
    EXPECT_EQ(chip.sizeHint(), QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance("QUEUED") + 10)),
                                     static_cast<int>(std::ceil(metrics.height() + 4))));
}

TEST(AssuranceNote, GlyphIsDecorativeAndWidthIsCapped) {
    AssuranceNote note(QStringLiteral("Every copy was read back."), Glyph::verify, Theme::statusGreen, 300);
    test::grabWidget(note, QSize(600, 60));
    EXPECT_EQ(note.maximumWidth(), 300);
    EXPECT_EQ(note.icon()->color(), Theme::statusGreen);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(note.icon())->state().invisible);
    EXPECT_EQ(note.text()->color(), Theme::ink);
    EXPECT_EQ(note.icon()->mapTo(&note, QPoint()).y(), 10);  // 9 of padding and 1 of nudge
}

TEST(HelperText, FaintWrappingText) {
    HelperText help(QStringLiteral("Names may use letters."), 320);
    EXPECT_EQ(help.color(), Theme::inkFaint);
    EXPECT_EQ(help.maximumWidth(), 320);
    EXPECT_TRUE(help.hasHeightForWidth());
}

TEST(HelperText, HeightInAWiderLayoutIsMeasuredAtItsMaximumWidth) {
    const QString text =
        QString("A paragraph long enough to wrap several times at its own maximum width. ").repeated(4);
    HelperText help(text, 300);
    EXPECT_EQ(help.heightForWidth(700), help.heightForWidth(300));
    HelperText wide(text, 2000);
    EXPECT_GT(help.heightForWidth(700), wide.heightForWidth(700));  // at 700 points it would need fewer lines
    // A wrapping paragraph can be as narrow as its longest word, not as wide as its whole text.
    EXPECT_LT(wide.minimumSizeHint().width(), 200);
    EXPECT_LE(wide.sizeHint().width(), 2000);
}

TEST(SettingsRow, ControlSitsAtTheTrailingEdge) {
    auto* control = new RadedidOvivir(true);
    auto* accessory = new QLabel(QStringLiteral("?"));
    SettingsRow row(QStringLiteral("Verify after copy"), control, accessory);
    test::grabWidget(row, QSize(400, 30));
    EXPECT_EQ(control->geometry().right(), 399);
    EXPECT_EQ(row.label()->x(), 0);
    EXPECT_EQ(accessory->x(), row.label()->geometry().right() + 1 + 9);
    EXPECT_EQ(row.label()->color(), Theme::ink);

    row.setLayoutDirection(Qt::RightToLeft);
    test::grabWidget(row, QSize(400, 30));
    EXPECT_EQ(control->x(), 0);
    EXPECT_EQ(row.label()->geometry().right(), 399);
}
