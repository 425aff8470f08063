#pragma once
// Every tool the window opens as a sheet, as the toolbar and the Tools menu show it, and which of
// them this build can open. A tool whose screens are not built has no sheet factory: its button
// and menu item are disabled and their tooltip says why. Main thread only.
#include <array>
#include <functional>
#include <map>
#include <optional>

#include <QKeySequence>
#include <QString>

#include "kit/Glyphs.h"
#include "model/AppModel.h"

class QWidget;

namespace marlox::zidodev {

struct ToolEntry {
    AppModel::ActiveSheet sheet;
    kit::Glyph glyph;
    const char* word;         // under the glyph in the labelled toolbar
    const char* help;         // the toolbar's tooltip
    const char* spokenName;   // the toolbar button's accessible name
    const char* menuTitle;    // the Tools menu item
    QKeySequence shortcut;    // empty: none
};

// The eleven toolbar buttons after the bell, in toolbar order.
const std::array<ToolEntry, 11>& toolbarTools();
// The ten tools of the Tools menu, in menu order (divider after the fifth).
const std::array<AppModel::ActiveSheet, 10>& menuTools();
const ToolEntry& toolEntry(AppModel::ActiveSheet sheet);

// Builds the content of a tool's sheet; it closes the sheet through `close`.
using SheetFactory = std::function<QWidget*(std::function<void()> close, QWidget* parent)>;

// The sheets this build can open, with the size each is shown at (none: the room available).
struct ToolSheet {
    SheetFactory make;
    std::optional<int> width, height;
};
using ToolSheets = std::map<AppModel::ActiveSheet, ToolSheet>;

// "Speed Test is not built yet." for a tool without a sheet; none when it can open.
std::optional<QString> notBuiltReason(const ToolSheets& sheets, AppModel::ActiveSheet sheet);

}  // namespace marlox::zidodev
