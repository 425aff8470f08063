#include "settings/PresetFileActions.h"

#include <QFileDialog>

#include "model/Prefs.h"
#include "naming/Tokens.h"
#include "settings/SettingsText.h"
#include "text/EngineText.h"

namespace marlox::zidodev::PresetFileActions {

namespace {
std::string fileName(const std::filesystem::path& file) { return file.filename().string(); }
}  // namespace

std::vector<Notice> importFile(Prefs& prefs, const std::filesystem::path& file) {
    auto result = prefs.importPreset(file);
    if (const auto* error = std::get_if<PresetFileError>(&result))
        return {{EngineText("%@ was not imported: %@", {fileName(file), error->reason.app()}).app(), ""}};
    std::vector<Notice> notices;
    if (const auto migration = std::get<Preset>(result).modeMigrationNotice())
        notices.push_back({EngineText("This preset's verification tier no longer exists", {}).app(), *migration});
    return notices;
}

std::optional<Notice> exportFile(const Preset& preset, const std::filesystem::path& file) {
    if (const std::error_code error = PresetFile(preset).write(file))
        return Notice{EngineText("%@ could not be saved: %@", {fileName(file), error.message()}).app(), ""};
    return std::nullopt;
}

std::string proposedFileName(const Preset& preset) {
    std::string name = Tokens::cleanComponent(preset.name);
    if (name.empty()) name = EngineText("Preset", {}).app();
    return name + "." + std::string(PresetFile::fileExtension);
}

void importWithPanel(QWidget* parent, Prefs& prefs, const Notify& notify) {
    const QString chosen =
        QFileDialog::getOpenFileName(parent, settings::localized("Import…"), QString(),
                                     settings::localized("Presets (*.marlox *.json);;All files (*)"));
    if (chosen.isEmpty()) return;
    for (const Notice& notice : importFile(prefs, chosen.toStdString())) notify(notice);
}

void exportWithPanel(QWidget* parent, const Preset& preset, const Notify& notify) {
    const QString chosen = QFileDialog::getSaveFileName(parent, settings::localized("Export…"),
                                                        QString::fromStdString(proposedFileName(preset)),
                                                        settings::localized("Presets (*.marlox);;All files (*)"));
    if (chosen.isEmpty()) return;
    if (const auto notice = exportFile(preset, chosen.toStdString())) notify(*notice);
}

}  // namespace marlox::zidodev::PresetFileActions
