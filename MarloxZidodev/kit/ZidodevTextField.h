#pragma once
// The kit's single-line text field: monospaced text on a panel-filled rounded surface whose border
// turns to the accent while the field has focus. `submitted` is emitted on Return. Main thread.
#include <QLineEdit>
#include <QWidget>

namespace marlox::kit {

class ZidodevTextField : public QWidget {
    Q_OBJECT
public:
    ZidodevTextField(const QString& text, const QString& placeholder, double height = 30, double cornerRadius = 8,
                     QWidget* parent = nullptr);

    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }
    QLineEdit* lineEdit() const { return edit_; }
    bool focused() const { return focused_; }
    double opacity() const { return isEnabled() ? 1.0 : 0.5; }
    QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyPalette();

    QLineEdit* edit_;
    double height_, cornerRadius_;
    bool focused_ = false;
};

}  // namespace marlox::kit
