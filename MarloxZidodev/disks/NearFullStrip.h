#pragma once
// A study of the near-full warning on the two cards that show a destination drive: three sample
// drives just below, exactly on and above the 90 % line, each on the disk grid's card and on the
// routed destination's card, in two captioned columns. The cards decide how they look; this view
// only lays out the samples. Main thread only.
#include <string>
#include <vector>

#include <QWidget>

#include "disks/DiskViews.h"

namespace marlox::zidodev::disksui {

class NearFullStrip : public QWidget {
public:
    struct Sample {
        std::string caption;
        Volume volume;
    };
    // Built once per process, in their fixed order.
    static const std::vector<Sample>& samples();

    NearFullStrip(DiskContext context, QWidget* parent = nullptr);

    const std::vector<DiskGridCard*>& gridCards() const { return gridCards_; }
    const std::vector<AssignedDiskCard*>& routedCards() const { return routedCards_; }

private:
    std::vector<DiskGridCard*> gridCards_;
    std::vector<AssignedDiskCard*> routedCards_;
};

}  // namespace marlox::zidodev::disksui
