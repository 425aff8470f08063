#pragma once
// The preset editor sheet: one saved preset edited on a private copy (name, folder and rename
// formats with live previews, card name, naming elements, ignore rules, copy and queue modes and
// the report overrides). Nothing reaches the settings until Save, which hands the copy to the
// store (normalised dates, a unique name, the same place in the list); Cancel and the close
// button throw it away. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "presets/Preset.h"
#include "settings/TabPieces.h"

namespace marlox::kit {
class GlassButton;
class PillPair;
class PrimaryButton;
class SheetChrome;
}  // namespace marlox::kit

namespace marlox::zidodev {

class Prefs;
class SettingsHost;

class PresetEditorForm : public settings::BoundPage {
    Q_OBJECT
public:
    // A yes/no override that may also defer to the application's setting.
    enum class TriState { useApp, on, off };
    static TriState triState(const std::optional<bool>& value);
    static std::optional<bool> fromTriState(TriState state);

    // Covers `parent`; the sheet is `width` × `height` points.
    PresetEditorForm(Preset preset, Prefs& prefs, SettingsHost& host, double width = 560, double height = 640,
                     QWidget* parent = nullptr);

    const Preset& work() const { return work_; }
    void save();
    void cancel();

    QString folderPreview() const;
    QString renamePreview() const;
    // The help line of an element (date and counter kinds only).
    std::optional<QString> elementHelp(const TransferElement& element) const;
    QString reportsSummary() const;
    void addElement();
    void removeElement(const std::string& id);
    void useAppReportSettings();

    // Test and layout access.
    kit::SheetChrome* chrome() const { return chrome_; }
    kit::PrimaryButton* saveButton() const { return save_; }
    settings::TextField* nameField() const { return name_; }
    settings::TextField* cardNameField() const { return cardName_; }
    settings::FormatField* folderField() const { return folder_; }
    settings::FormatField* renameField() const { return rename_; }
    kit::PillPair* copyModePills() const { return copyMode_; }
    kit::PillPair* queueModePills() const { return queueMode_; }
    settings::LinkButton* useAppButton() const { return useApp_; }
    QWidget* elementsList() const { return elements_; }
    // The REPORTS controls: the three "Write it" pills, the two format pills, the three place lists.
    struct ReportControls {
        kit::PillPair *transferReport, *transferReportFormat, *transferLog, *cameraReport, *cameraReportFormat;
        settings::ChoiceList *transferReportLocation, *transferLogLocation, *cameraReportLocation;
    };
    const ReportControls& reportControls() const { return reports_; }

signals:
    void dismissed();

private:
    void change(const std::function<void(Preset&)>& edit, bool rebuildElements = false);
    QWidget* namingSections();
    QWidget* elementsSection();
    QWidget* ignoreSection();
    QWidget* modeSections();
    QWidget* reportsSection();
    void rebuildElements();
    QWidget* elementRow(const TransferElement& element, bool divider);
    std::vector<settings::FormatField::TokenGroup> tokenGroups(bool folder) const;
    std::string sampleSourceName() const;
    Moment effectiveDate() const;

    Preset work_;
    Prefs& prefs_;
    SettingsHost& host_;
    kit::SheetChrome* chrome_ = nullptr;
    kit::PrimaryButton* save_ = nullptr;
    settings::TextField *name_ = nullptr, *cardName_ = nullptr;
    settings::FormatField *folder_ = nullptr, *rename_ = nullptr;
    kit::PillPair *copyMode_ = nullptr, *queueMode_ = nullptr;
    settings::LinkButton* useApp_ = nullptr;
    QWidget* elements_ = nullptr;
    ReportControls reports_{};
};

}  // namespace marlox::zidodev
