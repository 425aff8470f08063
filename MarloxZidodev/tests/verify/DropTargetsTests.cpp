// What a drop hands the verify sheet, the strip that invites one and the highlight laid over a
// drop target: synthesised drops, texts and colours of offscreen grabs.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include "Goldens.h"
#include "kit/BrandFonts.h"
#include "kit/DropHighlight.h"
#include "kit/KitText.h"
#include "kit/Theme.h"
#include "verify/DropTargets.h"

namespace marlox::test {
namespace {

using namespace zidodev;

TEST(DroppedItems, FileItemsInDropOrderWithAPlaceholderForAnUnreadableOne) {
    struct Case {
        const char* name;
        QByteArray uriList;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"three files, the second naming no local file",
         "file:///media/a/A001\r\nfile://otherhost/share/B001\r\nfile:///media/a/C001.mhl\r\n",
         {"file:///media/a/A001", unreadableDropItem, "file:///media/a/C001.mhl"}},
        {"links and comments are not dropped items",
         "# from a browser\r\nhttps://example.com/A001\r\nfile:///media/a/A001\r\n",
         {"file:///media/a/A001"}},
        {"non-ASCII names arrive escaped",
         "file:///media/a/%C3%89t%C3%A9%20Tag%201\nfile:///media/a/Été\n",
         {"file:///media/a/%C3%89t%C3%A9%20Tag%201", "file:///media/a/%C3%89t%C3%A9"}},
        {"the scheme in capitals still claims a file", "FILE:///media/a/A001\r\n", {"file:///media/a/A001"}},
        {"nothing", "", {}},
        {"only links", "https://example.com/a\r\nmailto:x@example.com\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        data.setData("text/uri-list", c.uriList);
        EXPECT_EQ(droppedItems(data), c.items);
    }
}

TEST(VerifyDropStrip, TextsFollowTheTarget) {
    VerifyDropStrip idle(std::nullopt, false);
    EXPECT_EQ(idle.instruction(), "Drop a folder, .mhl or checksum list here");
    EXPECT_EQ(idle.pathText(), nullptr);
    VerifyDropStrip working(std::string("/media/a/A001"), false);
    EXPECT_EQ(working.instruction(), "Drop another folder, .mhl or list here");
    ASSERT_NE(working.pathText(), nullptr);
    EXPECT_EQ(working.pathText()->layoutDirection(), Qt::LeftToRight);
    auto* text = working.findChild<kit::KitText*>("instruction");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->color(), kit::Theme::rgb(0x8A8794));
    EXPECT_EQ(text->font(), kit::brandFont(kit::FontWeight::regular, 12.5));
}

TEST(VerifyDropStrip, HoverDeepensTheFillAndTheBorder) {
    const QColor under = kit::Theme::stage;
    for (bool hovering : {false, true}) {
        SCOPED_TRACE(hovering);
        VerifyDropStrip strip(std::nullopt, hovering);
        const QImage image = grabWidget(strip, {520, 48}, under);
        // Inside, clear of glyph and text: the violet wash over the stage.
        const QColor fill = image.pixelColor(200, 6);
        EXPECT_TRUE(near(fill, composite(kit::Theme::rgb(0x7D62CE, hovering ? 0.12 : 0.05), under), 3)) << fill.name().toStdString();
        // The top edge is dashed: some pixels carry the border's colour, others only the wash.
        const QColor expected = composite(kit::Theme::rgb(0x7D62CE, hovering ? 1.0 : 0.6), under);
        int dashed = 0, gaps = 0;
        for (int x = 30; x < 490; ++x) {
            const QColor edge = image.pixelColor(x, 0);
            if (near(edge, expected, 10)) ++dashed;
            else if (near(edge, fill, 10)) ++gaps;
        }
        EXPECT_GT(dashed, 150);
        EXPECT_GT(gaps, 60);
    }
}

TEST(DropHighlight, InactiveAddsNothingAndActiveTakesNoClick) {
    QWidget content;
    content.resize(300, 200);
    auto* button = new QPushButton("Choose…", &content);
    button->setGeometry(100, 80, 100, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* highlight = new kit::DropHighlight("Drop to verify: a folder, an .mhl or a checksum list", 14, &content);
    const QImage before = grabWidget(content, {300, 200}, kit::Theme::stage);
    EXPECT_FALSE(highlight->isVisible());

    highlight->setActive(true);
    EXPECT_EQ(highlight->geometry(), content.rect());
    const QImage during = grabWidget(content, {300, 200}, kit::Theme::stage);
    // Inside the inset: the 8 % violet wash; outside it the content as it was.
    EXPECT_TRUE(near(during.pixelColor(20, 20), composite(kit::Theme::rgb(0x7D62CE, 0.08), before.pixelColor(20, 20)), 3));
    EXPECT_EQ(during.pixelColor(3, 3), before.pixelColor(3, 3));
    EXPECT_TRUE(highlight->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(content.childAt(150, 100), button);

    // Growing the content grows the overlay with it.
    content.resize(400, 260);
    EXPECT_EQ(highlight->geometry(), content.rect());
    highlight->setActive(false);
    const QImage after = grabWidget(content, {300, 200}, kit::Theme::stage);
    EXPECT_EQ(after, before);
    EXPECT_EQ(clicks, 0);
}

TEST(DropHighlight, GoldenWhileADragHovers) {
    QWidget content;
    auto* highlight = new kit::DropHighlight("Drop to verify: a folder, an .mhl or a checksum list", 14, &content);
    highlight->setActive(true);
    expectMatchesGolden(grabWidget(content, {520, 240}, kit::Theme::stage), "verify/drop-highlight.png");
}

}  // namespace
}  // namespace marlox::test
