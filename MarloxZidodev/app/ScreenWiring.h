#pragma once
// The transfer and disk screens plugged into the work area's slots: the drop zones, the disk
// grid's cards, the transfers list, the transfer panel and its bar, and the sheets the disks and
// zones open over the window, all sharing one card grouping and one set of disk sheets for the
// model they are built over. Main thread only.
#include "window/WorkAreaScreens.h"

namespace marlox::zidodev {

WorkAreaScreens transferAndDiskScreens();

}  // namespace marlox::zidodev
