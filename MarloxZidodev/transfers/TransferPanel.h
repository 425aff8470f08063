#pragma once
// The new-transfer panel: the copy-mode chips, the tier info, the shoot date and the collapse
// button in its header; one row per source to name the card and pick its preset; the naming
// elements that still need a value; the production fields; where the first card's files will
// land; and the button that queues every source × destination pair. It keeps the card-name
// drafts in step with the media at the source paths, and stores production fields after a
// pause. Widgets are kept by identity (source path, element id, field name) and updated in
// place. Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include "model/AppModel.h"
#include "text/Clock.h"
#include "transfers/TransfersPieces.h"

class QComboBox;
class QScrollArea;
class QShortcut;

namespace marlox::kit {
class CautionNote;
class PrimaryButton;
class ZidodevTextField;
}  // namespace marlox::kit

namespace marlox::zidodev::transfersui {

class DisclosureInfoButton;
class ShootDateControl;
class SourcePresetMenu;

struct ModeChipValue {
    CopyMode mode = CopyMode::pro;
    QString label;  // the display name upper-cased in the interface language
    QString desc;   // the short evidence
    friend bool operator==(const ModeChipValue&, const ModeChipValue&) = default;
};

// Card-name drafts kept across changes of the selection: a typed name stays while its own
// medium stays at its path.
struct CardDrafts {
    std::map<std::string, std::string> labels;     // path → draft
    std::map<std::string, std::string> typedFor;   // path → identity key when seeded
    std::map<std::string, std::string> seeded;     // path → the name the panel put there
    friend bool operator==(const CardDrafts&, const CardDrafts&) = default;

    // `sources` in panel order with their identity keys and the model's label for each.
    struct Source {
        std::string path;
        std::string identity;
        std::string label;
    };
    void sync(const std::vector<Source>& sources);
    // Untouched drafts follow a new label (a preset's card name changed).
    void reseedUntouched(const std::vector<Source>& sources);
};

// A copy-mode chip of the header.
class ModeChip : public QAbstractButton {
    Q_OBJECT
public:
    ModeChip(const ModeChipValue& value, bool showsEvidence, QWidget* parent = nullptr);
    const ModeChipValue& value() const { return value_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ModeChipValue value_;
    bool showsEvidence_;
    bool selected_ = false;
};

class TransferPanel : public QWidget {
    Q_OBJECT
public:
    TransferPanel(AppModel& model, std::function<Moment()> now, QWidget* parent = nullptr);
    ~TransferPanel() override;

    static std::vector<ModeChipValue> modeChips();
    std::vector<TransferElement> missingElements() const;
    // (sources + folder sources) × destinations.
    std::int64_t transferCount() const;
    // A card's tier when a verification rule for its name, else its preset, sets one: the tier
    // and the preset's name (none for the rule).
    std::optional<std::pair<CopyMode, std::optional<std::string>>> tierOverride(const std::string& sourceName,
                                                                              const std::string& path) const;
    // The preview line's text for one source and its tooltip.
    QString preview(const std::string& path) const;
    QString previewTooltip() const;

    // State the sections share.
    const std::map<std::string, std::string>& values() const { return values_; }
    const CardDrafts& drafts() const { return drafts_; }
    const std::map<std::string, std::string>& productionDrafts() const { return productionDrafts_; }
    void setValue(const std::string& element, const std::string& value);
    void setLabelDraft(const std::string& path, const std::string& text);
    void setProductionDraft(const std::string& field, const std::string& text);
    bool productionCommitPending() const { return productionTimer_.isActive(); }
    void commitProductionDrafts();

    // Flushes production fields, then hands the values and the drafts of the current sources to
    // the model, which queues every pair (and closes the panel) when nothing is missing.
    void start();
    void collapse();

    // Pieces, for tests.
    int headerVariant() const;
    std::vector<ModeChip*> chips() const;
    ShootDateControl* shootDate() const;
    QAbstractButton* collapseButton() const;
    kit::PrimaryButton* startButton() const { return start_; }
    QShortcut* startShortcut() const { return shortcut_; }
    QWidget* cardRow(const std::string& path) const;
    kit::ZidodevTextField* nameField(const std::string& path) const;
    QWidget* tierChip(const std::string& path) const;
    SourcePresetMenu* presetMenu(const std::string& path) const;
    QString cardsHeading() const;
    QScrollArea* cardsScroll() const { return cardsScroll_; }
    QWidget* detailsSection() const { return details_; }
    kit::CautionNote* missingNote() const { return missingNote_; }
    QWidget* detailInput(const std::string& elementName) const;
    kit::ZidodevTextField* productionField(const std::string& field) const;
    std::vector<std::string> productionFieldNames() const;
    int previewVariant() const;
    QString previewText() const;
    QString previewCardName() const;

    // Re-reads the model: runs the draft triggers and updates every section in place.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    struct HeaderVariant;
    struct CardRowWidgets;
    struct DetailRowWidgets;
    std::vector<CardDrafts::Source> draftSources() const;
    void syncDrafts();
    void syncCards();
    void syncDetails();
    void syncProduction();
    void syncStart();
    std::string cardName(const std::string& path, const std::string& sourceName) const;

    AppModel& model_;
    std::function<Moment()> now_;
    std::map<std::string, std::string> values_;
    CardDrafts drafts_;
    std::map<std::string, std::string> productionDrafts_;
    QTimer productionTimer_;
    bool shown_ = false;
    std::string allSourcePaths_, identitySignature_, presetSignature_;

    ViewThatFits* header_;
    std::vector<HeaderVariant*> headerVariants_;
    LineText* cardsHeading_;
    QWidget* cardsList_;
    QScrollArea* cardsScroll_;
    QVBoxLayout* cardsLayout_;
    std::vector<std::pair<std::string, CardRowWidgets*>> cardRows_;
    QWidget* details_;
    QVBoxLayout* detailRowsLayout_;
    std::vector<std::pair<std::string, DetailRowWidgets*>> detailRows_;
    kit::CautionNote* missingNote_ = nullptr;
    QVBoxLayout* detailsLayout_;
    std::vector<std::string> missingShown_;
    std::map<std::string, kit::ZidodevTextField*> productionFields_;
    ViewThatFits* preview_;
    LineText* previewName_;
    std::vector<LineText*> previewTexts_;
    kit::PrimaryButton* start_;
    QShortcut* shortcut_;
};

// The slim bar that stands in for the collapsed panel: "NEW TRANSFER", "N ready" and the button
// (Ctrl+Return) that brings the panel back.
class TransferPanelBar : public QWidget {
    Q_OBJECT
public:
    explicit TransferPanelBar(AppModel& model, QWidget* parent = nullptr);
    QString countText() const;
    QAbstractButton* showButton() const { return show_; }
    QShortcut* shortcut() const { return shortcut_; }
    void showPanel();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void refresh();
    AppModel& model_;
    LineText* count_;
    QAbstractButton* show_;
    QShortcut* shortcut_;
};

}  // namespace marlox::zidodev::transfersui
