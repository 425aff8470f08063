#pragma once
// The sheet "New Preset from template": a category, a camera label, an optional name and the date
// switch become a complete starter preset. The formats and an example path follow the answers as
// they are typed; "Create Preset" stores the preset at the end of the list and closes the sheet,
// "Cancel" stores nothing. Main thread only.
#include <functional>
#include <string>

#include <QAbstractButton>
#include <QWidget>

#include "presets/Preset.h"

namespace marlox::kit {
class GlassButton;
class PrimaryButton;
class RadedidOvivir;
class SheetChrome;
}  // namespace marlox::kit

namespace marlox::zidodev {

class Prefs;
class SettingsHost;

namespace settings {

class MonoValueBox;
class SettingsTextField;

class TemplatePresetForm : public QWidget {
    Q_OBJECT
public:
    TemplatePresetForm(SettingsHost& host, std::function<void()> dismiss, QSize sheetSize = {480, 860},
                       QWidget* parent = nullptr);

    // Builds the starter preset from the answers as typed and adds it to the settings (which give
    // it a fresh id and a unique name); returns the stored preset.
    static Preset addPresetFromTemplate(Prefs& prefs, const std::string& name, const std::string& category,
                                        const std::string& label, bool includeDate);

    QString folderFormat() const;
    QString renameFormat() const;
    QString example() const;
    bool canCreate() const;
    void create();
    void cancel();

    kit::SheetChrome* chrome() const { return chrome_; }
    SettingsTextField* categoryField() const { return category_; }
    SettingsTextField* labelField() const { return label_; }
    SettingsTextField* nameField() const { return name_; }
    kit::RadedidOvivir* dateSwitch() const { return date_; }
    const std::vector<QAbstractButton*>& categoryChips() const { return chips_; }
    MonoValueBox* folderBox() const { return folderBox_; }
    MonoValueBox* renameBox() const { return renameBox_; }
    MonoValueBox* exampleBox() const { return exampleBox_; }
    kit::GlassButton* cancelButton() const { return cancelButton_; }
    kit::PrimaryButton* createButton() const { return createButton_; }

private:
    void refresh();

    SettingsHost& host_;
    std::function<void()> dismiss_;
    kit::SheetChrome* chrome_;
    SettingsTextField* category_;
    SettingsTextField* label_;
    SettingsTextField* name_;
    kit::RadedidOvivir* date_;
    std::vector<QAbstractButton*> chips_;
    MonoValueBox* folderBox_;
    MonoValueBox* renameBox_;
    MonoValueBox* exampleBox_;
    kit::GlassButton* cancelButton_;
    kit::PrimaryButton* createButton_;
};

}  // namespace settings
}  // namespace marlox::zidodev
