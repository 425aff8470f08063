#pragma once
// The Presets page's file actions: a preset file (or any JSON file) read into the settings, and a
// preset written out as a "<name>.marlox" file, each behind the platform's file panel. Failures
// become in-app notices of kind actionFailed, as title and body. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "presets/Preset.h"

class QWidget;

namespace marlox::zidodev {

class Prefs;

namespace PresetFileActions {

struct Notice {
    std::string title, body;
    friend bool operator==(const Notice&, const Notice&) = default;
};
using Notify = std::function<void(const Notice&)>;

// Adds the file's preset at the end of the list; the notices to post (a refusal, or the note
// that a retired verification tier was moved to a current one).
std::vector<Notice> importFile(Prefs& prefs, const std::filesystem::path& file);
// Writes the preset's document atomically; the notice when that failed.
std::optional<Notice> exportFile(const Preset& preset, const std::filesystem::path& file);

// The file name the save panel proposes: "<name>.marlox", the name cleaned into one file-name
// component, since a preset read from a file may carry "/" or ".." in its name.
std::string proposedFileName(const Preset& preset);

// The same behind an open or save panel; cancelling does nothing.
void importWithPanel(QWidget* parent, Prefs& prefs, const Notify& notify);
void exportWithPanel(QWidget* parent, const Preset& preset, const Notify& notify);

}  // namespace PresetFileActions
}  // namespace marlox::zidodev
