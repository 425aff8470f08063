#pragma once
// The work area: the source drop zone, the centre column and the destination drop zone. The
// centre column stacks the disk area (held to 190 points while the transfer list is expanded),
// then the transfers card and the panel bar in the order of their last collapse, with the
// transfer panel laid over its bottom while it is open. It opens the panel when the selection
// changes and collapses the list when the queue empties. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "window/WorkAreaScreens.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QAbstractButton;

namespace marlox::kit {
class KitText;
}

namespace marlox::zidodev {

class AppModel;
class CardBackground;
class QueueAggregateBar;
class TransfersLiveSummary;

// The disk area: its "DISKS" header with the count, then the grid of cards or the empty text.
class DiskArea : public QWidget {
    Q_OBJECT
public:
    DiskArea(AppModel& model, const WorkAreaScreens& screens, QWidget* parent = nullptr);

    // "Scanning volumes…", "%lld disks are hidden. Show them in Settings ▸ Disks." or "All disks assigned".
    static QString emptyDiskText(const AppModel& model);
    // Columns of at least 200 points, 14 apart, in `width`.
    static int columns(int width);

    void refresh();
    const std::vector<QWidget*>& cards() const { return cards_; }
    QWidget* emptyState() const { return empty_; }
    QString countText() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layOutGrid();

    AppModel& model_;
    const WorkAreaScreens& screens_;
    QWidget* count_;
    QScrollArea* scroll_;
    QWidget* grid_;
    QWidget* empty_;
    QLabel* emptyText_;
    std::vector<std::string> shownPaths_;
    std::vector<QWidget*> cards_;
};

// The transfers area: header (label, live summary, queue bar while collapsed, collapse button)
// and the transfer list while expanded.
class TransfersArea : public QWidget {
    Q_OBJECT
public:
    TransfersArea(AppModel& model, const WorkAreaScreens& screens, QWidget* parent = nullptr);

    void refresh();
    TransfersLiveSummary* summary() const { return summary_; }
    QueueAggregateBar* queueBar() const { return queueBar_; }
    QAbstractButton* collapseButton() const { return collapse_; }
    QWidget* list() const { return list_; }

private:
    AppModel& model_;
    const WorkAreaScreens& screens_;
    TransfersLiveSummary* summary_;
    QueueAggregateBar* queueBar_;
    QAbstractButton* collapse_;
    QVBoxLayout* layout_;
    QWidget* list_ = nullptr;
    std::optional<bool> shownExpanded_;
};

class WorkArea : public QWidget {
    Q_OBJECT
public:
    WorkArea(AppModel& model, const WorkAreaScreens& screens, QWidget* parent = nullptr);

    // Follows the model: called on each of its changes.
    void refresh();
    // The panel closed at least once and the list collapsed after that.
    static bool cardFirst(int panelCollapsedSeq, int transfersCollapsedSeq);

    QWidget* sourceZone() const { return sourceZone_; }
    QWidget* destinationZone() const { return destinationZone_; }
    QWidget* centreColumn() const { return centre_; }
    DiskArea* diskArea() const { return disks_; }
    CardBackground* transfersCard() const { return card_; }
    TransfersArea* transfersArea() const { return transfers_; }
    QWidget* panelBar() const { return panelBar_; }
    QWidget* transferPanel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePanel();

    AppModel& model_;
    const WorkAreaScreens& screens_;
    QWidget* sourceZone_;
    QWidget* destinationZone_;
    QWidget* centre_;
    QVBoxLayout* column_;
    DiskArea* disks_;
    CardBackground* card_;
    TransfersArea* transfers_;
    QWidget* panelBar_;
    QWidget* panel_;
    std::optional<std::string> lastSignature_;
    std::optional<bool> lastHasTransfers_;
};

}  // namespace marlox::zidodev
