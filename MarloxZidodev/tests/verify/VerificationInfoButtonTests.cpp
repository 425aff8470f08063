// The tier popover offscreen: what it lists and how, per interface language, the scrolling list,
// and the button that opens and closes it.
#include "verify/VerificationInfoButton.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "Goldens.h"
#include "kit/BrandFonts.h"
#include "kit/KitText.h"
#include "kit/Theme.h"
#include "model/CopyMode.h"

using namespace marlox;
using namespace marlox::zidodev;

namespace {

std::vector<kit::KitText*> runs(QWidget* root, const char* name) {
    std::vector<kit::KitText*> out;
    for (auto* run : root->findChildren<kit::KitText*>())
        if (run->objectName() == name || run->parentWidget()->objectName() == name) out.push_back(run);
    return out;
}

QStringList textsOf(const std::vector<kit::KitText*>& list) {
    QStringList out;
    for (auto* run : list) out << run->text();
    return out;
}

VerificationTierText oneTier(std::string name) { return {"Overview.", {{std::move(name), "Badge", "Explains."}}}; }

TEST(VerificationTierPanel, ListsEveryTierInOrderWithItsEvidenceAndExplanation) {
    VerificationTierPanel panel(VerificationTierText::current(), Language::en);
    EXPECT_EQ(panel.width(), 400);
    EXPECT_EQ(textsOf(runs(&panel, "title")), QStringList{"Verification"});
    EXPECT_EQ(textsOf(runs(&panel, "overview")), QStringList{QString::fromStdString(CopyMode::verificationOverview())});
    EXPECT_EQ(textsOf(runs(&panel, "tierName")), (QStringList{"FAST", "SOURCE", "PRO"}));
    EXPECT_EQ(textsOf(runs(&panel, "tierEvidence")), (QStringList{"Size check", "Card hashed", "Copy proven"}));
    QStringList tooltips;
    for (const CopyMode mode : CopyMode::allCases()) tooltips << QString::fromStdString(mode.tooltip());
    EXPECT_EQ(textsOf(runs(&panel, "tierExplanation")), tooltips);
    for (auto* run : runs(&panel, "tierExplanation")) {
        EXPECT_EQ(run->lines(), kit::KitText::Lines::wrap) << "explanations wrap, never cut";
        EXPECT_DOUBLE_EQ(run->lineSpacing(), 4.95);
        EXPECT_EQ(run->color(), kit::Theme::inkFaint);
    }
    EXPECT_EQ(runs(&panel, "overview").front()->color(), kit::Theme::inkMuted);
    EXPECT_EQ(runs(&panel, "tierName").front()->color(), kit::Theme::ink);
}

// Direction, letter-spacing and upper-casing follow the interface language, not the window.
TEST(VerificationTierPanel, FollowsTheInterfaceLanguage) {
    struct Case {
        Language language;
        Qt::LayoutDirection direction;
        double tracking;
        QString name;
    };
    const Case cases[] = {
        {Language::en, Qt::LeftToRight, 1.2, "FIŞ ILE"},
        {Language::tr, Qt::LeftToRight, 1.2, "FİŞ İLE"},
        {Language::he, Qt::RightToLeft, 1.2, "FIŞ ILE"},
        {Language::ar, Qt::RightToLeft, 0, "FIŞ ILE"},
        {Language::fa, Qt::RightToLeft, 0, "FIŞ ILE"},
    };
    QApplication::setLayoutDirection(Qt::LeftToRight);
    for (const auto& c : cases) {
        VerificationTierPanel panel(oneTier("fiş ile"), c.language);
        SCOPED_TRACE(std::string(c.language.rawValue()));
        EXPECT_EQ(panel.layoutDirection(), c.direction);
        auto* name = runs(&panel, "tierName").front();
        EXPECT_EQ(name->text(), c.name);
        EXPECT_NEAR(name->font().letterSpacing(), c.tracking, 1.0 / 64) << "fonts keep spacing in 1/64 px";
        EXPECT_EQ(name->font().letterSpacingType(), QFont::AbsoluteSpacing);
    }
    QApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(VerificationTierPanel(oneTier("a"), Language::en).layoutDirection(), Qt::LeftToRight);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// A list taller than the cap scrolls inside the popover; the header and overview stay outside it.
TEST(VerificationTierPanel, ALongListScrollsBelowAFixedHeader) {
    VerificationTierText many{"Overview.", {}};
    for (int i = 0; i < 12; ++i)
        many.tiers.push_back({"Tier " + std::to_string(i), "Badge",
                              "A long explanation that wraps over several lines of the popover so that twelve "
                              "of them cannot fit in the height the list is given."});
    VerificationTierPanel tall(many, Language::en);
    test::grabWidget(tall);
    EXPECT_EQ(tall.tierList()->height(), VerificationTierPanel::listMaxHeight);
    EXPECT_GT(tall.tierList()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(tall.tierList()->isAncestorOf(runs(&tall, "overview").front()));
    EXPECT_FALSE(tall.tierList()->isAncestorOf(runs(&tall, "title").front()));
    for (auto* run : runs(&tall, "tierExplanation")) EXPECT_GT(run->heightForWidth(340), run->sizeHint().height() / 2);

    VerificationTierPanel shortList(oneTier("Fast"), Language::en);
    test::grabWidget(shortList);
    EXPECT_LT(shortList.tierList()->height(), VerificationTierPanel::listMaxHeight);
    EXPECT_EQ(shortList.tierList()->verticalScrollBar()->maximum(), 0) << "a short list is as tall as it needs";
}

class InfoButtonTest : public testing::Test {
protected:
    void SetUp() override {
        // Room on the offscreen screen for the popover to centre on the button.
        window.setGeometry(100, 50, 600, 200);
        auto* layout = new QVBoxLayout(&window);
        button = new VerificationInfoButton(14);
        layout->addWidget(button, 0, Qt::AlignCenter);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    VerificationInfoButton* button = nullptr;
};

TEST_F(InfoButtonTest, ClickingTogglesThePopoverAndTheGlyphColour) {
    EXPECT_EQ(button->accessibleName(), "What each verification tier proves");
    EXPECT_EQ(button->toolTip().toStdString(), CopyMode::verificationOverview());
    EXPECT_EQ(button->sizeHint().width(), 14);
    EXPECT_FALSE(button->showing());
    EXPECT_EQ(button->glyphColor(), kit::Theme::inkFaint);

    button->click();
    ASSERT_TRUE(button->showing());
    ASSERT_TRUE(button->popover());
    EXPECT_TRUE(button->popover()->isVisible());
    EXPECT_EQ(button->glyphColor(), kit::Theme::accent);
    EXPECT_TRUE(button->popover()->findChild<VerificationTierPanel*>());
    // Hangs under the button, the arrow's tip at its middle.
    const QPoint tip = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
    EXPECT_GT(button->popover()->geometry().top(), tip.y() - 1);
    EXPECT_LE(std::abs(button->popover()->geometry().center().x() - tip.x()), 1);

    button->click();
    EXPECT_FALSE(button->showing());
    EXPECT_EQ(button->glyphColor(), kit::Theme::inkFaint);
    QTest::qWait(0);
    EXPECT_FALSE(button->popover());
}

TEST_F(InfoButtonTest, AnyDismissalClearsShowingAndAClickOnTheButtonDoesNotReopen) {
    button->click();
    ASSERT_TRUE(button->popover());
    QTest::keyClick(button->popover(), Qt::Key_Escape);
    EXPECT_FALSE(button->showing());
    EXPECT_EQ(button->glyphColor(), kit::Theme::inkFaint);

    button->click();
    ASSERT_TRUE(button->showing());
    // The press lands on the button through the window system, as a person's click does: the
    // popover takes it, closes, and the button does not open it again.
    const QPoint onButton = button->mapTo(&window, button->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::qWait(0);
    EXPECT_FALSE(button->showing());
    EXPECT_FALSE(button->popover());

    button->click();
    ASSERT_TRUE(button->showing());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button->showing()) << "a click elsewhere dismisses it";
}

TEST_F(InfoButtonTest, ThePopoverLooksAsDesigned) {
    button->click();
    ASSERT_TRUE(button->popover());
    QWidget* popover = button->popover();
    const QImage image = test::grabWidget(*popover, popover->size());
    if (const char* dir = std::getenv("MARLOX_SHOT_DIR")) image.save(QString(dir) + "/tier-popover.png");
    // The surface lies under the content, the arrow above it, the corners outside it clear.
    const QColor surface = QColor::fromRgba(image.pixel(popover->width() - 8, 24));
    EXPECT_TRUE(test::near(surface, kit::Theme::sheetFill, 3)) << surface.name(QColor::HexArgb).toStdString();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(image.pixel(popover->width() / 2, 6)), 0) << "the arrow at the top edge";
    if (!kit::registerBundledFonts()) GTEST_SKIP() << "the brand fonts are not installed";
    test::expectMatchesGolden(image, "verify/tier-popover.png", 0.002);
}

}  // namespace
