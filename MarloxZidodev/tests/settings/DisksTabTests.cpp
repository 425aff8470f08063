#include "settings/DisksTab.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/KitText.h"
#include "kit/Notes.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsTabs.h"
#include "tests/support/Goldens.h"
#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev;
using namespace marlox::zidodev::settings;

namespace {

Volume volume(const std::string& name, const std::string& path) {
    return Volume{name, path, 1, 1, 0, VolumeKind::external, true, true};
}

struct Disks : test::SettingsFixture {
    std::unique_ptr<SettingsView> view;
    DisksTab* tab = nullptr;
    Disks() {
        host.setVolumes({volume("A001", "/media/dit/A001"), volume("RAID", "/media/dit/RAID"),
                         volume("Card", "/media/dit/Card"), volume("Card", "/media/dit/Card1")});
        host.setSelection({}, {"/media/dit/RAID"});
        view = std::make_unique<SettingsView>(host, settingsBodies(), SettingsView::Tab::disks);
        test::grabWidget(*view, {900, 640});
        tab = static_cast<DisksTab*>(view->body());
    }
    QStringList menuItems() const {
        QStringList out;
        for (QAction* action : tab->menu()->actions()) out << action->text();
        return out;
    }
};

}  // namespace

TEST(DisksTab, MenuOffersMountedUnassignedUnhiddenNamesOnce) {
    Disks d;
    EXPECT_EQ(d.menuItems(), (QStringList{"A001", "Card"}));  // RAID is a destination; Card once
    EXPECT_FALSE(d.tab->emptyText()->isHidden());
    d.tab->menu()->actions()[1]->trigger();
    EXPECT_EQ(d.saved().hiddenDisks, std::vector<std::string>{"Card"});
    EXPECT_EQ(d.menuItems(), QStringList{"A001"});
    ASSERT_EQ(d.tab->rows().size(), 1u);
    EXPECT_EQ(d.tab->rows()[0].name->text(), "Card");
    EXPECT_FALSE(d.tab->rows()[0].mounted->isHidden());
    EXPECT_TRUE(d.tab->emptyText()->isHidden());

    d.host.hideDisk("A001");
    EXPECT_EQ(d.menuItems(), QStringList{"No disks available to hide"});
    EXPECT_FALSE(d.tab->menu()->actions()[0]->isEnabled());
}

TEST(DisksTab, HiddenNamesShowAgainAndNamesCompareExactly) {
    Disks d;
    d.host.hideDisk("  Shuttle\t");
    d.host.hideDisk("Shuttle");
    d.host.hideDisk("shuttle");
    EXPECT_EQ(d.saved().hiddenDisks, (std::vector<std::string>{"Shuttle", "shuttle"}));
    ASSERT_EQ(d.tab->rows().size(), 2u);
    EXPECT_TRUE(d.tab->rows()[0].mounted->isHidden());  // no mounted volume has the name
    QTest::mouseClick(d.tab->rows()[0].show, Qt::LeftButton);
    EXPECT_EQ(d.saved().hiddenDisks, std::vector<std::string>{"shuttle"});
    EXPECT_EQ(d.tab->rows().size(), 1u);

    // Plugged in while hidden: the chip appears.
    d.host.setVolumes({volume("shuttle", "/media/dit/shuttle")});
    EXPECT_FALSE(d.tab->rows()[0].mounted->isHidden());
    d.view->resetCurrentTab();
    EXPECT_TRUE(d.saved().hiddenDisks.empty());
    EXPECT_FALSE(d.tab->emptyText()->isHidden());
}
