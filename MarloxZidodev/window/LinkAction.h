#pragma once
// A link-style text button: the title in the brand face, underlined in its tint while enabled,
// plain grey while disabled, at 80 % opacity under the pointer. Main thread only.
#include <QAbstractButton>

namespace marlox::zidodev {

class LinkAction : public QAbstractButton {
    Q_OBJECT
public:
    LinkAction(const QString& title, double size, const QColor& tint, QWidget* parent = nullptr);

    const QColor& tint() const { return tint_; }
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QFont font() const;
    double size_;
    QColor tint_;
    bool hovering_ = false;
};

}  // namespace marlox::zidodev
