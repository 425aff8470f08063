#pragma once
// The transfers list: counts and the total rate, "Clear finished", the notices of cards that
// continue into existing folders, and one card per camera card with its verdict chip, its
// "Erase card…" offer and one row per destination. Cards and rows are kept by identity (card key,
// transfer id) and updated in place from the shared grouping, so hover, folds and open menus
// survive the queue's progress. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QScrollArea>
#include <QWidget>

#include "model/TransferCards.h"
#include "transfers/TransfersPieces.h"

namespace marlox::zidodev {
class AppModel;
}

namespace marlox::zidodev::transfersui {

class CardVerdictChip;
class DesktopActions;
class NowLine;
class TransferRow;

// A localised count sentence with its number marked strong ("**3** active") as runs.
struct TextRun {
    QString text;
    bool strong = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};
std::vector<TextRun> strongRuns(const QString& marked);

// Runs in the mono face: strong runs medium in `strongColor`, the rest regular and muted.
class CountText : public QWidget {
    Q_OBJECT
public:
    CountText(const QColor& strongColor, QWidget* parent = nullptr);
    void setMarked(const QString& marked);
    const std::vector<TextRun>& runs() const { return runs_; }
    QString plainText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor strongColor_;
    std::vector<TextRun> runs_;
};

class TransferCardView : public QWidget {
    Q_OBJECT
public:
    TransferCardView(const TransferCard& card, AppModel& model, TransferCards& cards, DesktopActions& desktop,
                     QWidget* parent = nullptr);
    void setCard(const TransferCard& card);
    const TransferCard& card() const { return card_; }
    bool showsLines() const { return showLines_; }
    // A click on the header: folds or unfolds a finished card, nothing otherwise.
    void headerClicked();
    bool rowsVisible() const;
    TransferRow* row(const std::string& transferId) const;
    int headerLayout() const;
    QString factsText() const;
    QWidget* tierMark() const;
    CardVerdictChip* chip() const;
    QAbstractButton* eraseButton() const;
    QWidget* header() const;
    NowLine* nowLine() const { return now_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Header;
    void apply();
    void syncRows();

    TransferCard card_;
    AppModel& model_;
    TransferCards& cards_;
    DesktopActions& desktop_;
    bool showLines_ = false;
    ViewThatFits* header_;
    std::vector<Header*> headers_;
    QWidget* linesBox_;
    QWidget* rule_;
    QVBoxLayout* rowsLayout_;
    std::vector<std::pair<std::string, TransferRow*>> rows_;
    NowLine* now_ = nullptr;
};

class TransfersView : public QWidget {
    Q_OBJECT
public:
    TransfersView(AppModel& model, TransferCards& cards, DesktopActions& desktop, QWidget* parent = nullptr);

    TransferCardView* card(const CardVerdict::CardKey& key) const;
    std::vector<TransferCardView*> cardViews() const;
    CountText* activeCount() const { return active_; }
    CountText* queuedCount() const { return queued_; }
    CountText* doneCount() const { return done_; }
    LineText* rateText() const { return rate_; }
    QAbstractButton* clearButton() const { return clear_; }
    std::vector<QString> notices() const { return noticeTexts_; }

private:
    void apply();

    AppModel& model_;
    TransferCards& cards_;
    DesktopActions& desktop_;
    CountText *active_, *queued_, *done_;
    LineText* rate_;
    QAbstractButton* clear_;
    QVBoxLayout* noticesLayout_;
    std::vector<QString> noticeTexts_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    std::vector<std::pair<CardVerdict::CardKey, TransferCardView*>> views_;
};

}  // namespace marlox::zidodev::transfersui
