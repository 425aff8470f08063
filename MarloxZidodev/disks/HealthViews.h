#pragma once
// The two sheets the disk menu opens over the window: a volume's health (its SMART verdict, every
// field the disk tool returned, the card reader in front of it and what this program recorded of
// the card) and the renaming of a mounted volume. Each covers its parent and closes by clearing
// its field of the disk sheets. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "kit/Glyphs.h"
#include "model/DiskSheets.h"
#include "volumes/DiskHealth.h"

class QAbstractButton;

namespace marlox::kit {
class BusyLine;
class KitText;
class PrimaryButton;
class SheetChrome;
class ZidodevTextField;
}  // namespace marlox::kit

namespace marlox::zidodev::disksui {

// One label-and-value row of the health sheet's lists.
struct HealthRow {
    QString label;
    QString value;
    friend bool operator==(const HealthRow&, const HealthRow&) = default;
};

// The look of a SMART status: its glyph, stroke width and colour.
struct HealthStatusStyle {
    kit::Glyph glyph;
    double stroke;
    QColor color;
};

class HealthSheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 460;

    HealthSheetView(DiskSheets::HealthPresentation presentation, DiskSheets& sheets, QWidget* parent = nullptr);

    static HealthStatusStyle statusStyle(DiskHealthInfo::Status status);
    // The reader's rows in their fixed order, each only when its value is there ("USB ID" needs
    // both identifiers).
    static std::vector<HealthRow> readerRows(const Volumes::ReaderInfo& reader);
    // A stored Card Check verdict as its headline; any other text as it is.
    static QString verdictText(const std::string& stored);
    // The history rows: the last five samples, the most recently stored first.
    static std::vector<DiskSheets::CardHistory::Sample> shownSamples(const DiskSheets::CardHistory& history);

    const DiskSheets::HealthPresentation& presentation() const { return presentation_; }
    kit::SheetChrome* chrome() const { return chrome_; }
    // The probing line; null once a result is shown.
    kit::BusyLine* busyLine() const { return busy_; }
    // The status header; null while probing.
    QWidget* statusHeader() const { return statusHeader_; }
    // Captions shown, in order ("DISKUTIL", "READER", "CARD HISTORY").
    std::vector<QString> captions() const;
    // The section of a caption (its caption, then its rows or texts); null when it is not shown.
    QWidget* section(const QString& caption) const;
    std::vector<HealthRow> diskToolRows() const { return rowsOf(diskToolRows_); }
    std::vector<HealthRow> shownReaderRows() const { return rowsOf(readerRows_); }
    // The rows of the card history's samples: date, verdict and coverage.
    std::vector<std::vector<QString>> sampleRows() const;
    kit::KitText* guidanceText() const { return guidance_; }
    kit::KitText* emptyFieldsText() const { return emptyFields_; }
    kit::KitText* helpText() const { return help_; }
    void close();

protected:
    // Takes the keyboard focus, so that Escape reaches it (the sheet has no field of its own).
    void showEvent(QShowEvent* event) override;

private:
    std::vector<HealthRow> rowsOf(QWidget* list) const;

    DiskSheets::HealthPresentation presentation_;
    DiskSheets& sheets_;
    kit::SheetChrome* chrome_ = nullptr;
    kit::BusyLine* busy_ = nullptr;
    QWidget* statusHeader_ = nullptr;
    QWidget* diskToolRows_ = nullptr;
    QWidget* readerRows_ = nullptr;
    QWidget* sampleRows_ = nullptr;
    kit::KitText* guidance_ = nullptr;
    kit::KitText* emptyFields_ = nullptr;
    kit::KitText* help_ = nullptr;
    std::vector<std::pair<QString, QWidget*>> sections_;
};

class RenameDialogView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 440;

    RenameDialogView(Volume volume, DiskSheets& sheets, QWidget* parent = nullptr);

    // The typed name, trimmed of spaces and tabs, is not empty and differs from the volume's
    // name (case counts).
    static bool canRename(const std::string& typed, const std::string& current);
    bool canRename() const;
    const Volume& volume() const { return volume_; }
    kit::SheetChrome* chrome() const { return chrome_; }
    kit::ZidodevTextField* nameField() const { return field_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* renameButton() const { return rename_; }
    // Does nothing unless the name can be renamed to; the model closes the sheet.
    void rename();
    void close();

private:
    void refresh();

    Volume volume_;
    DiskSheets& sheets_;
    kit::SheetChrome* chrome_;
    kit::ZidodevTextField* field_;
    QAbstractButton* cancel_;
    QAbstractButton* rename_;
};

}  // namespace marlox::zidodev::disksui
