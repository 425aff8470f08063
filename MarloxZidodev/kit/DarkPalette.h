#pragma once
// The application palette: the stage's dark colours for the widgets Qt draws itself (menu bar,
// context menus, scroll bars, message boxes, file dialogs, tooltips), so nothing light shows on
// the dark window. Main thread only (it sets the application's style and palette).
#include <QPalette>

namespace marlox::kit {

// Window and base colours of the stage family, the kit's inks for text, the accent for selection.
QPalette darkPalette();
// Sets the Fusion style, which draws every control from the palette on any desktop, and the dark
// palette on the running QApplication.
void applyDarkPalette();

}  // namespace marlox::kit
