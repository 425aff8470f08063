#pragma once
// The verdict chip of a card (safe to erase or not, and why), the line naming the file a card's
// copy writes now, and the three dots that move while a delivered copy's reports are written.
// Main thread only.
#include <QTimer>
#include <QWidget>

#include "cardcheck/CardVerdict.h"
#include "queue/TransferManager.h"
#include "transfers/TransfersPieces.h"

namespace marlox::zidodev::transfersui {

// Text, fill and border of a verdict.
struct VerdictLook {
    QColor text, fill, border;
    friend bool operator==(const VerdictLook&, const VerdictLook&) = default;
};
VerdictLook verdictLook(const CardVerdict::Verdict& verdict);
// Upper case in the interface language's locale.
QString upperInAppLanguage(const std::string& text);

class CardVerdictChip : public QWidget {
    Q_OBJECT
public:
    // `compact`: the short text; `wraps`: up to three lines at the width offered.
    CardVerdictChip(const CardVerdict::Verdict& verdict, bool compact, double size, bool wraps,
                    QWidget* parent = nullptr);
    // Redraws only when the value changes.
    void setVerdict(const CardVerdict::Verdict& verdict);
    const CardVerdict::Verdict& verdict() const { return verdict_; }
    const QString& text() const { return text_; }
    VerdictLook look() const { return verdictLook(verdict_); }
    // The lines the text takes at the current width.
    int lineCount() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QMarginsF padding() const;
    std::vector<QString> lines(double textWidth) const;

    CardVerdict::Verdict verdict_;
    bool compact_, wraps_;
    double size_;
    QString text_;
};

// "Now: <file> · <size>", starting 162 points in when there is room, else at the leading edge.
class NowLine : public QWidget {
    Q_OBJECT
public:
    explicit NowLine(const TransferManager::CurrentFile& file, QWidget* parent = nullptr);
    void setFile(const TransferManager::CurrentFile& file);
    static QString text(const TransferManager::CurrentFile& file);
    LineText* label() const { return label_; }
    bool indented() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    LineText* label_;
};

// Three dots lighting in turn every 0.4 s: none, one, two, three.
class PostDeliveryDots : public QWidget {
    Q_OBJECT
public:
    PostDeliveryDots(const QFont& font, const QColor& color, QWidget* parent = nullptr);
    // Whole 0.4-second steps since 1970, modulo 4.
    static int phaseAt(double secondsSince1970);
    int phase() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    QTimer tick_;
};

}  // namespace marlox::zidodev::transfersui
