#pragma once
// The two drop zones: disks dragged from the disk grid become sources or destinations, a disk
// dropped on a destination row cascades from it, and the destination zone offers the S3 sheet.
// Only the application's own disk payload is taken. Cards are kept by path and updated in
// place. Main thread only.
#include <string>
#include <vector>

#include <QWidget>

#include "model/AppModel.h"
#include "transfers/TransfersPieces.h"

class QMimeData;

namespace marlox::zidodev {
class DiskSheets;
class TransferCards;
}  // namespace marlox::zidodev

namespace marlox::zidodev::disksui {
class AssignedDiskCard;
struct DiskContext;
}  // namespace marlox::zidodev::disksui

namespace marlox::zidodev::transfersui {

class DesktopActions;
class FolderSourceCard;

// A destination in the zone: indented by its cascade depth, with the "via" chip of its parent;
// a disk dropped on it cascades from it.
class DestinationCascadeRow : public QWidget {
    Q_OBJECT
public:
    DestinationCascadeRow(const Volume& volume, int depth, disksui::DiskContext& context, QWidget* parent = nullptr);
    void set(const Volume& volume, int depth);
    int depth() const { return depth_; }
    bool nestTargeted() const { return targeted_; }
    QString viaText() const;
    disksui::AssignedDiskCard* card() const { return card_; }
    int indent() const;
    // The cascade drop: true when accepted.
    bool dropPaths(const std::vector<std::string>& paths);

protected:
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void apply();
    Volume volume_;
    int depth_;
    disksui::DiskContext& context_;
    bool targeted_ = false;
    QWidget* spacer_;
    QWidget* arrow_;
    disksui::AssignedDiskCard* card_;
    QWidget* via_ = nullptr;
};

class DropZone : public QWidget {
    Q_OBJECT
public:
    DropZone(AppModel::Role role, disksui::DiskContext& context, TransferCards& cards, QWidget* parent = nullptr);
    AppModel::Role role() const { return role_; }
    bool targeted() const { return targeted_; }
    void setTargeted(bool targeted);
    bool isEmpty() const;
    std::int64_t count() const;
    QString countText() const;
    QWidget* emptyHint() const { return hint_; }
    QAbstractButton* s3Button() const { return s3_; }
    // The zone drop: assigns each path in order; true when at least one was assigned.
    bool dropPaths(const std::vector<std::string>& paths);
    std::vector<disksui::AssignedDiskCard*> sourceCards() const;
    std::vector<FolderSourceCard*> folderCards() const;
    std::vector<DestinationCascadeRow*> destinationRows() const;

protected:
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    AppModel::Role role_;
    disksui::DiskContext& context_;
    TransferCards& cards_;
    bool targeted_ = false;
    LineText* count_;
    QAbstractButton* s3_ = nullptr;
    QWidget* hint_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::vector<std::pair<std::string, QWidget*>> entries_;  // by path, in list order
};

}  // namespace marlox::zidodev::transfersui
