#include "kit/ZidodevTextField.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "kit/BrandFonts.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"

namespace marlox::kit {

ZidodevTextField::ZidodevTextField(const QString& text, const QString& placeholder, double height, double cornerRadius,
                                   QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(text, this)), height_(height), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::ceil(height)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 11, 0);
    row->addWidget(edit_);
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_TranslucentBackground);
    edit_->setAutoFillBackground(false);
    edit_->setFont(monoFont(11));
    edit_->setPlaceholderText(placeholder);
    edit_->setAccessibleName(placeholder);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    applyPalette();
    connect(edit_, &QLineEdit::textChanged, this, &ZidodevTextField::textChanged);
    connect(edit_, &QLineEdit::returnPressed, this, &ZidodevTextField::submitted);
}

void ZidodevTextField::applyPalette() {
    QPalette p = edit_->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Theme::ink);
    p.setColor(QPalette::PlaceholderText, Theme::inkFaint);
    p.setColor(QPalette::Highlight, Theme::withOpacity(Theme::accent, 0.45));
    p.setColor(QPalette::HighlightedText, Theme::ink);
    // The whole field shows at half opacity when disabled.
    p.setColor(QPalette::Disabled, QPalette::Text, Theme::withOpacity(Theme::ink, 0.5));
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, Theme::withOpacity(Theme::inkFaint, 0.5));
    edit_->setPalette(p);
}

QSize ZidodevTextField::sizeHint() const { return {200, static_cast<int>(std::ceil(height_))}; }

bool ZidodevTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void ZidodevTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void ZidodevTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity());
    const QRectF frame(0, (height() - height_) / 2, width(), height_);
    paintSurface(painter, frame,
                 focused_ ? Surface{cornerRadius_, Theme::panelFill, Theme::accent, 1.5}
                          : Surface{cornerRadius_, Theme::panelFill, Theme::panelStroke, 1});
}

}  // namespace marlox::kit
