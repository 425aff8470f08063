#include "window/CentredText.h"

namespace marlox::zidodev {

CentredText::CentredText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(text, parent) {
    setFont(font);
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

}  // namespace marlox::zidodev
