#include "kit/DarkScroll.h"

#include <memory>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "tests/support/Goldens.h"

using namespace marlox;

namespace {

// A scroll area holding a column taller than it is, so the scroll bar shows.
QWidget* tallContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 20; ++i) {
        auto* block = new QWidget;
        block->setFixedHeight(30);
        column->addWidget(block);
    }
    return content;
}

}  // namespace

// The stage shows through the area, its viewport and its content; only the thin handle is drawn.
TEST(DarkScroll, TheStageShowsThroughAndOnlyTheHandleIsDrawn) {
    const QColor stage(0x15, 0x14, 0x1B);
    const std::unique_ptr<QScrollArea> made(kit::darkScrollArea());
    made->setWidget(tallContent());
    EXPECT_TRUE(made->widgetResizable());
    EXPECT_EQ(made->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(made->frameShape(), QFrame::NoFrame);

    const QImage shot = test::grabWidget(*made, {200, 120}, stage);
    EXPECT_TRUE(test::near(QColor::fromRgba(shot.pixel(100, 60)), stage));
    EXPECT_TRUE(test::near(QColor::fromRgba(shot.pixel(2, 2)), stage));
    EXPECT_EQ(made->verticalScrollBar()->width(), 8);
    // The handle: the sheet's ink at 0.18 over the stage, at the top of the bar.
    const QColor handle = QColor::fromRgba(shot.pixel(196, 20));
    EXPECT_TRUE(test::near(handle, test::composite(QColor(250, 250, 249, 46), stage), 3))
        << handle.name().toStdString();

    // Styling an area someone else made keeps its own policies.
    QScrollArea other;
    other.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    kit::styleDarkScroll(other);
    EXPECT_EQ(other.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(other.widgetResizable());
    EXPECT_FALSE(other.viewport()->autoFillBackground());
}
