#pragma once
// The context menu of every disk card, built afresh from the model each time it opens: assign as
// source or destination, browse a card's folders, rename the card, the destination folder and
// cascade submenus, unassign, and the volume's own actions (health, rename, hide, eject, show in
// the file manager); a bucket gets the reduced menu. Main thread only.
class QMenu;
class QWidget;

namespace marlox {
struct Volume;
}

namespace marlox::zidodev::disksui {

struct DiskContext;

QMenu* buildDiskMenu(DiskContext& context, const Volume& volume, QWidget* parent);

}  // namespace marlox::zidodev::disksui
