#pragma once
// A run of text in one font and colour as the kit sets it: optional extra space between wrapped
// lines, leading alignment that follows the layout direction, and either wrapping to as many
// lines as needed or one line cut with an ellipsis. Main thread only.
#include <QColor>
#include <QString>
#include <QWidget>

class QTextLayout;

namespace marlox::kit {

class KitText : public QWidget {
    Q_OBJECT
public:
    enum class Lines { wrap, single };

    KitText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    // Extra points between wrapped lines.
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double points);
    Lines lines() const { return lines_; }
    void setLines(Lines lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return lines_ == Lines::wrap; }
    int heightForWidth(int width) const override;
    // The widest line's width when laid out at `width` (wrapping), in pixels.
    double usedWidth(int width) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    double layOut(QTextLayout& layout, double width) const;
    void applyPolicy();

    QString text_;
    QColor color_;
    double lineSpacing_ = 0;
    Lines lines_ = Lines::wrap;
};

}  // namespace marlox::kit
