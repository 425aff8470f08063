#pragma once
// One transfer of a card in the transfers list: where it goes, its state and what that state
// proves, a two-segment progress bar, rate and time left or the file counts, the actions its
// state allows (stop, restart with a copyable command, show the folder), the detail line of
// cascade, continuation and report chips, the failure and the warnings on demand. Updated in
// place from each new row value. Main thread only.
#include <functional>
#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "model/TransferCards.h"
#include "transfers/TransfersPieces.h"

namespace marlox::zidodev {
class AppModel;
}

namespace marlox::zidodev::transfersui {

class DesktopActions;
class PostDeliveryDots;

// The row's words and colours, as pure functions of its value.
namespace RowText {
struct StateLook {
    QString label;
    QColor color;
    friend bool operator==(const StateLook&, const StateLook&) = default;
};
StateLook state(const TransferCardRow& row);
// The label, with the copy or verify percentage while live.
QString status(const TransferCardRow& row);
// "812/1024 files · 3 skipped · 1 renamed".
QString files(const TransferStats& stats);
// "· 120 MB/s · ETA 1:05".
QString rate(const TransferStats& stats);
// "Copying, 42% copied, 0% verified", or the label alone once done.
QString progressValue(const TransferCardRow& row);
// The copy and verify segment widths on a bar `width` wide.
std::pair<double, double> segmentWidths(const TransferProgressBar& bar, double width);
}  // namespace RowText

// The bar: a track with the copy segment and the verify segment over it, or one segment in the
// state colour once the transfer ended.
class TransferProgressView : public QWidget {
    Q_OBJECT
public:
    explicit TransferProgressView(QWidget* parent = nullptr);
    void setRow(const TransferCardRow& row);
    QSize sizeHint() const override { return {120, 6}; }
    QSize minimumSizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<TransferCardRow> row_;
};

// Cascade, continuation and post-delivery chips.
class TransferDetailLine : public QWidget {
    Q_OBJECT
public:
    explicit TransferDetailLine(QWidget* parent = nullptr);
    void setRow(const TransferCardRow& row);
    // Whether the row shows the line at all.
    static bool applies(const TransferCardRow& row);
    // The chips' texts in order, for tests and accessibility.
    std::vector<QString> chipTexts() const;

private:
    struct Inputs {
        std::optional<std::string> cascadeVia;
        bool queued = false;
        std::optional<Continuation::Decision> continuation;
        PostDeliveryBadge postDelivery = PostDeliveryBadge::none;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    std::optional<Inputs> inputs_;
    std::vector<QString> texts_;
};

class TransferRow : public QWidget {
    Q_OBJECT
public:
    TransferRow(const TransferCardRow& row, AppModel& model, DesktopActions& desktop, QWidget* parent = nullptr);
    // No change, no work: the same value leaves every widget alone.
    void setRow(const TransferCardRow& row);
    const TransferCardRow& row() const { return row_; }
    bool showsWarnings() const { return showWarnings_; }
    void toggleWarnings();

    // The pieces, for tests: of the arrangement shown now.
    int arrangement() const;
    QAbstractButton* statusButton() const;
    QAbstractButton* stopButton() const;
    QAbstractButton* restartButton() const;
    QAbstractButton* revealButton() const;
    QString statusText() const;
    QString trailingText() const;  // the rate line or the "· files" summary shown now
    TransferDetailLine* detailLine() const { return detail_; }
    QWidget* failureLine() const { return failure_; }
    QWidget* warningsBox() const { return warnings_; }

    void stop();
    void restart();
    void reveal();
    void copyRestartCommand();

private:
    struct MainLine;
    void apply();
    void rebuildWarnings();

    TransferCardRow row_;
    AppModel& model_;
    DesktopActions& desktop_;
    bool showWarnings_ = false;
    ViewThatFits* main_;
    std::vector<MainLine*> lines_;
    TransferDetailLine* detail_;
    LineText* failure_;
    QWidget* warnings_;
    std::vector<std::string> shownWarnings_;
};

}  // namespace marlox::zidodev::transfersui
