#pragma once
// The slots of the work area that the transfer and disk screens fill (transfers/ and disks/):
// each is a factory the window calls when it builds or rebuilds that place. Until a screen is
// plugged in, its place shows a plain frame of the right size so the window keeps its shape.
// Plug a screen in where the application assembles its WindowServices (app/ScreenWiring.cpp).
// Main thread only.
#include <functional>

#include "model/AppModel.h"
#include "model/Volume.h"

class QObject;
class QWidget;

namespace marlox::zidodev {

enum class DropRole { source, destination };

// The transient panels that float over the window's column, by their stacking order.
enum class FloatingPanel {
    ingestBrowser = 20, s3Dialog = 21, health = 30, rename = 31, postOffloadPrompt = 50, safeEraseConfirm = 60
};
// Floats a panel of a kind over the column, replacing one of the same kind; null removes it.
using PresentPanel = std::function<void(FloatingPanel, QWidget*)>;

struct WorkAreaScreens {
    // A drop zone of the given role; the work area holds it 232 points wide.
    std::function<QWidget*(AppModel&, DropRole, QWidget* parent)> dropZone;
    // One card of the disk grid (at least 200 points wide; the grid sets the width).
    std::function<QWidget*(AppModel&, const Volume&, QWidget* parent)> diskCard;
    // The transfer list under the transfers header while it is expanded; it takes any height.
    std::function<QWidget*(AppModel&, QWidget* parent)> transfersList;
    // The transfer panel laid over the bottom of the centre column while it is open.
    std::function<QWidget*(AppModel&, QWidget* parent)> transferPanel;
    // The bar in the panel's place while it is closed.
    std::function<QWidget*(AppModel&, QWidget* parent)> transferPanelBar;
    // Shows the sheets the disk menu and the zones open (browser, Add S3, health, rename) for as
    // long as their fields are set; called once the working window exists, with `owner` as the
    // parent of what it keeps. None: those sheets never open.
    std::function<void(AppModel&, PresentPanel present, QObject* owner)> diskSheets;

    // Plain frames: dashed drop zones, disk cards with the name and kind, the transfer list as
    // lines of name and state, and titled boxes for the panel and its bar.
    static WorkAreaScreens placeholders();
};

}  // namespace marlox::zidodev
