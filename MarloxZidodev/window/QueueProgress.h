#pragma once
// The queue's figures in the transfers header and above the work area: the one-line live summary
// ("2 running · 1 queued"), the small aggregate bar of the whole queue shown while the list is
// collapsed, and the window progress line that speaks in cards and hands each card that settles
// to the model. All are functions of the published transfer list. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "cardcheck/CardVerdict.h"
#include "kit/KitText.h"
#include "model/Transfer.h"

namespace marlox {
class TransferManager;
}

namespace marlox::zidodev {

// "%lld running · %lld queued · %lld finished", the parts with a count above zero; "0 transfers"
// for an empty list.
QString transfersSummaryText(const std::vector<Transfer>& transfers);

class TransfersLiveSummary : public kit::KitText {
    Q_OBJECT
public:
    explicit TransfersLiveSummary(QWidget* parent = nullptr);
    void setTransfers(const std::vector<Transfer>& transfers);
};

// Widths of a progress capsule: the fraction of the width, but at least `floor` points when the
// fraction is above zero; the verify capsule never wider than the copy capsule.
struct CapsuleWidths {
    double copy = 0, verify = 0;
};
CapsuleWidths capsuleWidths(const TransferProgressBar& bar, double width, double floor);

// A 120 × 5 capsule: amber copy under violet verify, or green once every transfer is done.
class QueueAggregateBar : public QWidget {
    Q_OBJECT
public:
    explicit QueueAggregateBar(QWidget* parent = nullptr);
    void setTransfers(const std::vector<Transfer>& transfers);
    const TransferProgressBar& bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TransferProgressBar bar_ = TransferProgressBar::empty();
};

// One card of the transfer list with the counts of its copies.
struct CardProgress {
    CardVerdict::CardKey key;
    CardVerdict::Summary summary;
    std::vector<Transfer> transfers;
};
// The transfer list grouped into cards with the queue's recorded identities and queued modes.
std::vector<CardProgress> transferCards(const TransferManager& manager);

class WindowProgressLine : public QWidget {
    Q_OBJECT
public:
    // `settled` gets the path of each card whose copies have all ended since the last update.
    explicit WindowProgressLine(std::function<void(const std::string& path)> settled, QWidget* parent = nullptr);

    void setCards(const std::vector<CardProgress>& cards);

    static QString detailText(const CardVerdict::Overall& overall);
    static QString timeLeftText(double seconds);

    const CardVerdict::Overall& overall() const { return overall_; }
    kit::KitText* runningText() const { return running_; }
    kit::KitText* detail() const { return detail_; }
    QWidget* bar() const { return bar_; }

private:
    std::function<void(const std::string&)> settled_;
    std::optional<std::vector<std::string>> settledPaths_;  // none before the first list
    CardVerdict::Overall overall_;
    kit::KitText* running_;
    kit::KitText* detail_;
    QWidget* bar_;
};

}  // namespace marlox::zidodev
