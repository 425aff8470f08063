#include "window/WorkAreaScreens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/KitText.h"
#include "kit/SheetChrome.h"
#include "kit/TextFormats.h"
#include "kit/Theme.h"
#include "window/CardBackground.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

namespace {

kit::KitText* line(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* t = new kit::KitText(text, font, color, parent);
    t->setLines(kit::KitText::Lines::single);
    return t;
}

QWidget* titledBox(const QString& title, int height, QWidget* parent) {
    auto* card = new CardBackground(12, parent);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 16, 12);
    v->addWidget(line(title, kit::monoFont(11, 0.22), kit::Theme::inkMuted, card));
    v->addStretch(1);
    card->setFixedHeight(height);
    return card;
}

}  // namespace

WorkAreaScreens WorkAreaScreens::placeholders() {
    WorkAreaScreens s;
    s.dropZone = [](AppModel&, DropRole role, QWidget* parent) -> QWidget* {
        auto* label = line(role == DropRole::source ? tx("SOURCES") : tx("DESTINATIONS"), kit::monoFont(11, 0.22),
                           kit::Theme::inkGhost, nullptr);
        auto* zone = new kit::DashedPanel(14, 1.2, 16, label, parent);
        zone->setObjectName(role == DropRole::source ? "sourceDropZone" : "destinationDropZone");
        return zone;
    };
    s.diskCard = [](AppModel&, const Volume& volume, QWidget* parent) -> QWidget* {
        auto* card = new CardBackground(12, parent);
        card->setObjectName("diskCard");
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(14, 12, 14, 12);
        v->setSpacing(4);
        v->addWidget(line(QString::fromStdString(volume.name), kit::brandFont(kit::FontWeight::medium, 13), kit::Theme::ink, card));
        v->addWidget(line(kit::volumeKindDisplayName(volume.kind), kit::monoFont(10), kit::Theme::inkFaint, card));
        card->setFixedHeight(64);
        return card;
    };
    s.transfersList = [](AppModel& model, QWidget* parent) -> QWidget* {
        auto* list = new QWidget(parent);
        list->setObjectName("transfersList");
        // A picture of the queue when it was made: the work area makes it again on each change.
        list->setProperty("snapshot", true);
        auto* v = new QVBoxLayout(list);
        v->setContentsMargins(4, 0, 4, 0);
        v->setSpacing(6);
        for (const auto& t : model.manager().transfers()) {
            auto* row = new QWidget(list);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(line(QString::fromStdString(t.source.name + "  →  " + t.destName), kit::brandFont(kit::FontWeight::regular, 12),
                              kit::Theme::inkDim, row), 1);
            h->addWidget(line(QString::fromUtf8(t.state.rawValue().data(), t.state.rawValue().size()), kit::monoFont(10),
                              kit::Theme::inkFaint, row));
            v->addWidget(row);
        }
        v->addStretch(1);
        return list;
    };
    s.transferPanel = [](AppModel&, QWidget* parent) -> QWidget* {
        auto* box = titledBox(tx("TRANSFER PANEL"), 180, parent);
        box->setObjectName("transferPanel");
        return box;
    };
    s.transferPanelBar = [](AppModel&, QWidget* parent) -> QWidget* {
        auto* box = titledBox(tx("NEXT TRANSFER"), 44, parent);
        box->setObjectName("transferPanelBar");
        return box;
    };
    return s;
}

}  // namespace marlox::zidodev
