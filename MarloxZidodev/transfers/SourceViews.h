#pragma once
// The source side's small views: the preset menu every source picks its preset with, the card
// of a folder source (renamed in place, re-preset, removed), and the verdict badge under an
// assigned source. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QWidget>

#include "model/AppModel.h"
#include "presets/Preset.h"
#include "transfers/TransfersPieces.h"

class QMenu;

namespace marlox::kit {
class GlyphIcon;
class ZidodevTextField;
}  // namespace marlox::kit

namespace marlox::zidodev {
class TransferCards;
}

namespace marlox::zidodev::transfersui {

class CardVerdictChip;

// The preset picker: a mark (sliders without a preset, a wand for one a rule claimed, a stack
// for one picked by hand) and the preset's name or "Current settings"; the menu offers "Use the
// current settings" and every saved preset. `pick` gets the id, or none.
class SourcePresetMenu : public QAbstractButton {
    Q_OBJECT
public:
    using Pick = std::function<void(const std::optional<std::string>&)>;
    // With `columnWidth`, at least that wide with the label trailing-aligned; else at its ideal width.
    SourcePresetMenu(AppModel& model, std::optional<Preset> chosen, bool matched, std::optional<double> columnWidth,
                     Pick pick, QWidget* parent = nullptr);
    void setChoice(std::optional<Preset> chosen, bool matched);
    const std::optional<Preset>& chosen() const { return chosen_; }
    bool matched() const { return matched_; }
    QColor tint() const;
    QString labelText() const;
    // The mark drawn: "sliders", "wand.and.stars" or "square.stack.3d.up".
    std::string mark() const;
    // The menu as it would open now (its actions run `pick`).
    QMenu* buildMenu();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void describe();

    AppModel& model_;
    std::optional<Preset> chosen_;
    bool matched_;
    std::optional<double> columnWidth_;
    Pick pick_;
};

class FolderSourceCard : public QWidget {
    Q_OBJECT
public:
    FolderSourceCard(AppModel& model, const AppModel::FolderSource& folder, QWidget* parent = nullptr);
    void setFolder(const AppModel::FolderSource& folder);
    const AppModel::FolderSource& folder() const { return folder_; }
    bool editing() const { return editing_; }
    void startEditing();
    void commit();  // Return
    kit::ZidodevTextField* field() const { return field_; }
    LineText* title() const { return title_; }
    QAbstractButton* removeButton() const { return remove_; }
    SourcePresetMenu* presetMenu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    AppModel& model_;
    AppModel::FolderSource folder_;
    bool editing_ = false;
    LineText* title_;
    kit::ZidodevTextField* field_;
    LineText* parentLine_;
    QAbstractButton* remove_;
    SourcePresetMenu* menu_;
};

// The compact verdict chip of a source's card once it has transfers; nothing (and no room)
// before.
class SourceVerdictBadge : public QWidget {
    Q_OBJECT
public:
    SourceVerdictBadge(TransferCards& cards, std::string path, QWidget* parent = nullptr);
    CardVerdictChip* chip() const { return chip_; }

private:
    void apply();
    TransferCards& cards_;
    std::string path_;
    CardVerdictChip* chip_ = nullptr;
};

}  // namespace marlox::zidodev::transfersui
