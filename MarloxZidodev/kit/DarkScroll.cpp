#include "kit/DarkScroll.h"

#include <QScrollArea>

namespace marlox::kit {

void styleDarkScroll(QScrollArea& scroll) {
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.viewport()->setAutoFillBackground(false);
    scroll.setStyleSheet(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(250, 250, 249, 0.18); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

QScrollArea* darkScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleDarkScroll(*scroll);
    return scroll;
}

}  // namespace marlox::kit
