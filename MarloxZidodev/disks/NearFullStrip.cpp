#include "disks/NearFullStrip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/Notes.h"
#include "model/DemoVolumes.h"

namespace marlox::zidodev::disksui {

const std::vector<NearFullStrip::Sample>& NearFullStrip::samples() {
    static const std::vector<Sample> list = [] {
        constexpr std::int64_t GiB = 1'073'741'824;
        const auto drive = [](const char* name, std::int64_t freeGiB) {
            Volume v{name, DemoData::volumePath(name), 1000 * GiB, freeGiB * GiB, (1000 - freeGiB) * GiB,
                     VolumeKind::ssd, true, true};
            return v;
        };
        return std::vector<Sample>{{"58.8% — ORDINARY", drive("SHUTTLE A", 412)},
                                   {"90.0% — ON THE LINE, NOT A WARNING", drive("SHUTTLE B", 100)},
                                   {"94.0% — NEARLY FULL", drive("SHUTTLE C", 60)}};
    }();
    return list;
}

NearFullStrip::NearFullStrip(DiskContext context, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(40, 40, 40, 40);
    row->setSpacing(40);
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    row->addStretch();
    // One column per card design; each card at its fixed width, never stretched to its caption.
    const auto column = [&](const QString& title, int cardWidth, const auto& makeCard) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(18);
        stack->addWidget(new kit::MonoLabel(title, 11, 0.22, QColor(138, 135, 148)), 0, Qt::AlignLeading);
        for (const auto& sample : samples()) {
            auto* item = new QVBoxLayout;
            item->setSpacing(7);
            item->addWidget(new kit::MonoLabel(QString::fromStdString(sample.caption), 9, 0.22, QColor(86, 83, 95)), 0,
                            Qt::AlignLeading);
            QWidget* card = makeCard(sample.volume);
            card->setFixedWidth(cardWidth);
            item->addWidget(card, 0, Qt::AlignLeading);
            stack->addLayout(item);
        }
        stack->addStretch();
        row->addLayout(stack);
    };
    column("GRID CARD · frame 9a, 220 wide", 220, [&](const Volume& volume) -> QWidget* {
        auto* card = new DiskGridCard(volume, context, this);
        gridCards_.push_back(card);
        return card;
    });
    column("ROUTED DESTINATION · frame 10a, 205 wide", 205, [&](const Volume& volume) -> QWidget* {
        auto* card = new AssignedDiskCard(volume, AppModel::Role::destination, context, this);
        routedCards_.push_back(card);
        return card;
    });
    row->addStretch();
}

}  // namespace marlox::zidodev::disksui
