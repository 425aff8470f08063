#include "kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace marlox::kit::Theme {

QColor withOpacity(const QColor& color, double factor) {
    QColor c = color;
    c.setAlpha(static_cast<int>(std::lround(std::clamp(color.alphaF() * factor, 0.0, 1.0) * 255)));
    return c;
}

}  // namespace marlox::kit::Theme
