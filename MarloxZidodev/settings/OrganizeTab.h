#pragma once
// The Organize page: how every offload is named (the folder and rename formats with their live
// example and the person's own naming elements), the roll counter, and what an offload leaves
// out (ignore rules and bundle rules). Every control writes its field of the settings at once;
// the page redraws from the settings, the host and the counter whenever one of them changes.
// Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "naming/TransferElement.h"
#include "settings/FormatField.h"

class QVBoxLayout;

namespace marlox::kit {
class GlassButton;
class HelperText;
class KitText;
class PillPair;
class StatusChip;
}  // namespace marlox::kit

namespace marlox::zidodev {

class SettingsView;
class SettingsHost;

namespace settings {

class CounterStepper;
class InlineToggle;
class ListTextField;
class MonoValueBox;
class SettingsLinkButton;
class SettingsSection;
class SettingsTextField;
class ElementRow;

class OrganizeTab : public QWidget {
    Q_OBJECT
public:
    explicit OrganizeTab(SettingsView& view, QWidget* parent = nullptr);
    ~OrganizeTab() override;

    // Reads everything shown again.
    void refresh();

    // The pieces, for the tests.
    kit::KitText* shootDateText() const { return shootDateText_; }
    kit::StatusChip* backdatedChip() const { return backdatedChip_; }
    QWidget* todayDot() const { return todayDot_; }
    MonoValueBox* liveExample() const { return liveExample_; }
    FormatField* folderField() const { return folderField_; }
    FormatField* renameField() const { return renameField_; }
    kit::GlassButton* addElementButton() const { return addElement_; }
    const std::vector<ElementRow*>& elementRows() const { return elementRows_; }
    kit::KitText* counterText() const { return counterText_; }
    CounterStepper* counterStepper() const { return stepper_; }
    SettingsLinkButton* seedLink() const { return seed_; }
    ListTextField* extensionsField() const { return extensions_; }
    InlineToggle* invertToggle() const { return invert_; }
    ListTextField* fragmentsField() const { return fragments_; }
    InlineToggle* skipEmptyToggle() const { return skipEmpty_; }
    InlineToggle* flattenToggle() const { return flatten_; }
    SettingsTextField* bundleField() const { return bundleField_; }
    MonoValueBox* bundleRulesBox() const { return bundleRules_; }
    QWidget* bundleCaution() const { return bundleCaution_; }

    // The token groups under a format field: the card's name, the production fields, and the
    // person's named elements when there are any.
    static std::vector<FormatField::TokenGroup> groupsFor(bool folder, const std::vector<std::string>& elementNames);

private:
    QWidget* buildLiveExample();
    QWidget* buildElements();
    QWidget* buildCounter();
    QWidget* buildIgnoreRules();
    void rebuildElementRows();
    void refreshRules();
    void seedCounter();

    SettingsView& view_;
    SettingsHost& host_;
    kit::KitText* shootDateText_ = nullptr;
    kit::StatusChip* backdatedChip_ = nullptr;
    QWidget* todayDot_ = nullptr;
    MonoValueBox* liveExample_ = nullptr;
    FormatField* folderField_ = nullptr;
    FormatField* renameField_ = nullptr;
    kit::GlassButton* addElement_ = nullptr;
    QVBoxLayout* elementList_ = nullptr;
    std::vector<ElementRow*> elementRows_;
    std::vector<std::pair<std::string, TransferElement::Kind>> rowShape_;
    kit::KitText* counterText_ = nullptr;
    CounterStepper* stepper_ = nullptr;
    SettingsLinkButton* seed_ = nullptr;
    ListTextField* extensions_ = nullptr;
    InlineToggle* invert_ = nullptr;
    ListTextField* fragments_ = nullptr;
    InlineToggle* skipEmpty_ = nullptr;
    InlineToggle* flatten_ = nullptr;
    SettingsTextField* bundleField_ = nullptr;
    MonoValueBox* bundleRules_ = nullptr;
    QWidget* bundleCaution_ = nullptr;
};

// The editor of one naming element: name and default fields with the delete button, the kind
// pills with the Hidden switch, the choices of a dropdown, the reserved-name note and the
// automatic help of a date or counter element. Edits go straight into the settings.
class ElementRow : public QWidget {
    Q_OBJECT
public:
    ElementRow(SettingsHost& host, const TransferElement& element, QWidget* parent = nullptr);
    const std::string& elementId() const { return id_; }
    void show(const TransferElement& element, const std::optional<std::string>& autoHelp);

    SettingsTextField* nameField() const { return name_; }
    SettingsTextField* defaultField() const { return default_; }
    QWidget* deleteButton() const { return delete_; }
    kit::PillPair* kindPills() const { return kinds_; }
    InlineToggle* hiddenToggle() const { return hidden_; }
    ListTextField* choicesField() const { return choices_; }
    QWidget* reservedNote() const { return reserved_; }
    kit::HelperText* autoHelp() const { return autoHelp_; }

private:
    // Changes this element in the stored list.
    void edit(const std::function<void(TransferElement&)>& change);

    SettingsHost& host_;
    std::string id_;
    SettingsTextField* name_;
    SettingsTextField* default_;
    QWidget* delete_;
    kit::PillPair* kinds_;
    InlineToggle* hidden_;
    ListTextField* choices_;
    QWidget* reserved_;
    kit::HelperText* autoHelp_;
};

}  // namespace settings
}  // namespace marlox::zidodev
