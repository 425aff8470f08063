#include "kit/HairlineRule.h"

#include <QPainter>

#include "kit/Theme.h"

namespace marlox::kit {

HairlineRule::HairlineRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void HairlineRule::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::hairline); }

}  // namespace marlox::kit
