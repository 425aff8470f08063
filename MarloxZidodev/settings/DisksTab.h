#pragma once
// The Disks page: the names of the volumes the disk grid leaves out, a menu that hides one of
// the mounted disks, and "Show" on each hidden name. A disk assigned as a source or destination
// is shown in the grid all the same. Main thread only.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

class QMenu;
class QVBoxLayout;

namespace marlox::kit {
class HelperText;
class KitText;
class StatusChip;
}  // namespace marlox::kit

namespace marlox::zidodev {

class SettingsView;
class SettingsHost;

namespace settings {

class SettingsLinkButton;

// "Hide a disk": a borderless menu button on the card background.
class HideDiskMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HideDiskMenuButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class DisksTab : public QWidget {
    Q_OBJECT
public:
    explicit DisksTab(SettingsView& view, QWidget* parent = nullptr);

    void refresh();
    // The menu's items as they stand: the offered names, or the one inert "No disks available to hide".
    QMenu* menu() const { return menu_; }
    HideDiskMenuButton* menuButton() const { return button_; }
    kit::HelperText* emptyText() const { return empty_; }

    struct Row {
        kit::KitText* name;
        kit::StatusChip* mounted;  // hidden when no mounted volume has the name
        SettingsLinkButton* show;
    };
    const std::vector<Row>& rows() const { return rows_; }

private:
    void fillMenu();

    SettingsHost& host_;
    HideDiskMenuButton* button_;
    QMenu* menu_;
    kit::HelperText* empty_;
    QVBoxLayout* list_;
    std::vector<Row> rows_;
    std::vector<std::string> shown_;
};

}  // namespace settings
}  // namespace marlox::zidodev
