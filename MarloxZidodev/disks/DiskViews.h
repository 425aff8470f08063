#pragma once
// The disk cards: a mounted volume in the disk grid (capacity, kind, read-only and camera marks,
// eject on hover, dragged as the application's own disk payload) and a volume assigned as source
// or destination (its card name edited in place, free space, preset or destination folder,
// unassign). Both open the disk menu on a secondary click. Main thread only.
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QMimeData>
#include <QWidget>

#include "model/AppModel.h"
#include "model/Volume.h"

namespace marlox::kit {
class GlyphIcon;
class StatusChip;
class ZidodevTextField;
}  // namespace marlox::kit

namespace marlox::zidodev {
class DiskSheets;
}

namespace marlox::zidodev::transfersui {
class DesktopActions;
class LineText;
class SourcePresetMenu;
}  // namespace marlox::zidodev::transfersui

namespace marlox::zidodev::disksui {

// The dragged disk: its mount path, as {"path": …} under the application's own type. No text
// or file form, so only the application's own drop targets take it.
struct DiskDrag {
    std::string path;
    friend bool operator==(const DiskDrag&, const DiskDrag&) = default;

    static const QString& mimeType();  // "com.marlox.zidodev.disk"
    QMimeData* toMime() const;
    // None for data without the type, or whose JSON has no text "path".
    static std::optional<DiskDrag> from(const QMimeData* data);
};

// Usage values the disk cards share.
double usageFraction(const Volume& volume);
bool isNearlyFull(const Volume& volume);
std::string freeSpaceText(const Volume& volume);
std::string freeSpaceAccessibleText(const Volume& volume);

// Used (violet) over free (tungsten), 3 points tall; a used part never thinner than 3 points.
class CapacityBar : public QWidget {
    Q_OBJECT
public:
    explicit CapacityBar(const Volume& volume, QWidget* parent = nullptr);
    void setVolume(const Volume& volume);
    double usedWidth() const;
    static long long percentFull(const Volume& volume);
    QSize sizeHint() const override { return {40, 3}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Volume volume_;
};

class CameraBadge : public QWidget {
    Q_OBJECT
public:
    explicit CameraBadge(const CameraInfo& camera, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// What the disk cards need beside the model.
struct DiskContext {
    AppModel& model;
    DiskSheets& sheets;
    transfersui::DesktopActions& desktop;
};

class DiskGridCard : public QWidget {
    Q_OBJECT
public:
    DiskGridCard(const Volume& volume, DiskContext context, QWidget* parent = nullptr);
    void setVolume(const Volume& volume);
    const Volume& volume() const { return volume_; }
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    QAbstractButton* ejectButton() const { return eject_; }
    transfersui::LineText* freeText() const { return free_; }
    QWidget* readOnlyChip() const { return readOnly_; }
    CameraBadge* cameraBadge() const { return camera_; }
    CapacityBar* capacityBar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void apply();

    Volume volume_;
    DiskContext context_;
    bool hovering_ = false;
    QPoint pressAt_;
    QWidget* iconBox_;
    transfersui::LineText* name_;
    kit::StatusChip* kind_;
    QWidget* readOnly_;
    CameraBadge* camera_ = nullptr;
    QWidget* chips_;
    QAbstractButton* eject_;
    CapacityBar* bar_;
    transfersui::LineText* free_;
};

class AssignedDiskCard : public QWidget {
    Q_OBJECT
public:
    AssignedDiskCard(const Volume& volume, AppModel::Role role, DiskContext context, QWidget* parent = nullptr);
    void setVolume(const Volume& volume);
    const Volume& volume() const { return volume_; }
    AppModel::Role role() const { return role_; }
    bool editing() const;
    QString titleText() const;
    QString titleHelp() const;
    bool renamed() const;
    transfersui::LineText* title() const { return title_; }
    kit::ZidodevTextField* field() const { return field_; }
    transfersui::LineText* realName() const { return realName_; }
    transfersui::LineText* freeText() const { return free_; }
    QWidget* folderRow() const { return folderRow_; }
    transfersui::SourcePresetMenu* presetMenu() const { return menu_; }
    QAbstractButton* unassignButton() const { return unassign_; }
    // A single click on the title: a source starts renaming.
    void titleClicked();
    void commit();  // Return
    void cancel();  // Escape
    // Re-reads the model (label, editing, presets, folder).
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    Volume volume_;
    AppModel::Role role_;
    DiskContext context_;
    bool wasEditing_ = false;
    transfersui::LineText* title_;
    kit::ZidodevTextField* field_;
    kit::StatusChip* roleChip_;
    QAbstractButton* unassign_;
    transfersui::LineText* realName_;
    transfersui::LineText* free_;
    QWidget* sourceRule_ = nullptr;
    transfersui::SourcePresetMenu* menu_ = nullptr;
    QWidget* folderRule_ = nullptr;
    QWidget* folderRow_ = nullptr;
    transfersui::LineText* folderText_ = nullptr;
};

// Opens the file manager on a volume: a destination at its chosen folder, walking up to the
// nearest folder that exists; nothing for buckets or in a demo launch.
void openInFileManager(AppModel& model, transfersui::DesktopActions& desktop, const Volume& volume);

}  // namespace marlox::zidodev::disksui
