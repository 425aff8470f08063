#pragma once
// Text whose lines are centred, wrapping to as many lines as it needs, in one font and colour.
// Main thread only.
#include <QLabel>

namespace marlox::zidodev {

class CentredText : public QLabel {
    Q_OBJECT
public:
    CentredText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
};

}  // namespace marlox::zidodev
