#include "disks/DiskViews.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "Goldens.h"
#include "ScreensFixture.h"
#include "disks/DiskMenu.h"
#include "kit/Theme.h"
#include "kit/ZidodevTextField.h"
#include "transfers/SourceViews.h"
#include "transfers/TransfersPieces.h"

namespace marlox::test {
namespace {

using namespace zidodev;
using namespace zidodev::disksui;

Volume sized(std::int64_t total, std::int64_t used) {
    Volume v{.name = "T7", .path = "/media/u/T7", .totalBytes = total, .freeBytes = total - used, .usedBytes = used,
             .kind = VolumeKind::ssd, .isRemovable = true, .isEjectable = true};
    return v;
}

TEST(DiskDrag, CarriesOnlyItsOwnTypeAndAnyPath) {
    for (const std::string path : {"/media/u/A001", "/media/u/Карта 1", "/run/media/u/\"quoted\"/x"}) {
        std::unique_ptr<QMimeData> data(DiskDrag{path}.toMime());
        EXPECT_EQ(DiskDrag::from(data.get()), DiskDrag{path});
        EXPECT_FALSE(data->hasText());
        EXPECT_FALSE(data->hasUrls());
    }
    QMimeData bad;
    for (const char* bytes : {"", "[]", "{\"path\": 3}", "{\"name\": \"A\"}", "{\"path\""}) {
        bad.setData(DiskDrag::mimeType(), bytes);
        EXPECT_FALSE(DiskDrag::from(&bad)) << bytes;
    }
    EXPECT_FALSE(DiskDrag::from(nullptr));
}

TEST(DiskUsage, NearlyFullAndFreeSpace) {
    const struct {
        Volume volume;
        double fraction;
        bool nearlyFull;
        long long percent;
    } cases[] = {
        {sized(0, 0), 0, false, 0},
        {sized(1000, 900), 0.9, false, 90},
        {sized(1000, 901), 0.901, true, 90},
        {sized(1000, 1200), 1, true, 100},
        {sized(1000, 0), 0, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(usageFraction(c.volume), c.fraction);
        EXPECT_EQ(isNearlyFull(c.volume), c.nearlyFull) << c.volume.usedBytes;
        EXPECT_EQ(CapacityBar::percentFull(c.volume), c.percent);
    }
    EXPECT_EQ(freeSpaceText(sized(0, 0)), "/media/u/T7");
    EXPECT_EQ(freeSpaceText(sized(2'000'000'000'000, 1'900'000'000'000)), "100.0 GB free of 2.0 TB");
    EXPECT_EQ(freeSpaceAccessibleText(sized(1000, 901)), "99 B free of 1.0 KB. Nearly full.");
    // An empty volume still shows a sliver of used space.
    CapacityBar bar(sized(1000, 0));
    bar.resize(200, 3);
    EXPECT_EQ(bar.usedWidth(), 3);
}

TEST(DiskGridCard, MarksEjectOnHoverAndGolden) {
    ScreensFixture f;
    auto& model = f.makeScreens();
    (void)model;
    auto full = sized(2'000'000'000'000, 1'920'000'000'000);
    full.camera = CameraInfo{"Sony", "FX6"};
    full.isReadOnly = true;
    DiskGridCard card(full, *f.context);
    grabWidget(card, {280, 110});
    EXPECT_EQ(card.freeText()->color(), kit::Theme::tungsten);
    EXPECT_FALSE(card.readOnlyChip()->isHidden());
    ASSERT_NE(card.cameraBadge(), nullptr);
    EXPECT_EQ(card.cameraBadge()->text(), "Sony FX6");
    EXPECT_TRUE(card.ejectButton()->isHidden());
    card.setHovering(true);
    EXPECT_FALSE(card.ejectButton()->isHidden());
    card.setHovering(false);
    auto fixed = sized(1000, 10);
    fixed.isRemovable = fixed.isEjectable = false;
    DiskGridCard internal(fixed, *f.context);
    internal.setHovering(true);
    EXPECT_TRUE(internal.ejectButton()->isHidden());
    expectMatchesGolden(grabWidget(card, {280, 110}, kit::Theme::stage), "disks/disk-card-nearly-full.png");
}

TEST(AssignedDiskCard, RenamesTheCardInPlace) {
    ScreensFixture f;
    const auto a = f.card("A001", 1), b = f.card("B001", 1);
    auto& model = f.makeScreens();
    f.mount({testVolume("A001", a), testVolume("B001", b)});
    model.addSource(a.string());
    model.addSource(b.string());
    AssignedDiskCard cardA(*model.volume(a.string()), AppModel::Role::source, *f.context);
    AssignedDiskCard cardB(*model.volume(b.string()), AppModel::Role::source, *f.context);
    grabWidget(cardA, {280, 120});
    EXPECT_EQ(cardA.titleText(), "A001");
    EXPECT_EQ(cardA.titleHelp(), QString::fromStdString(a.string()));
    cardA.titleClicked();
    EXPECT_TRUE(cardA.editing());
    cardA.field()->lineEdit()->setText("  Day 1 A  ");
    cardA.commit();
    EXPECT_FALSE(cardA.editing());
    EXPECT_EQ(cardA.titleText(), "Day 1 A");
    EXPECT_TRUE(cardA.renamed());
    EXPECT_FALSE(cardA.realName()->isHidden());
    // Escape leaves the label alone; starting on another card ends this one without saving.
    cardA.titleClicked();
    cardA.field()->lineEdit()->setText("Changed");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(cardA.field()->lineEdit(), &escape);
    EXPECT_FALSE(cardA.editing());
    EXPECT_EQ(cardA.titleText(), "Day 1 A");
    cardA.titleClicked();
    cardB.titleClicked();
    EXPECT_FALSE(cardA.editing());
    EXPECT_TRUE(cardB.editing());
    // A blank commit removes the label: the volume's name again.
    cardB.field()->lineEdit()->setText("   ");
    cardB.commit();
    EXPECT_EQ(cardB.titleText(), "B001");
    EXPECT_FALSE(cardB.renamed());
}

std::vector<QString> entries(QMenu* menu) {
    std::vector<QString> out;
    for (auto* action : menu->actions()) {
        if (action->isSeparator()) out.push_back("-");
        else out.push_back(action->text() + (action->isEnabled() ? "" : " (off)") + (action->menu() ? " >" : ""));
    }
    return out;
}

TEST(DiskMenu, EntriesFollowTheRoleAndTheVolume) {
    ScreensFixture f;
    const auto card = f.card("A001", 1);
    const auto t7 = f.folder("T7");
    auto& model = f.makeScreens();
    auto locked = testVolume("LOCKED", f.folder("LOCKED"), VolumeKind::sdcard, true);
    f.mount({testVolume("A001", card), testVolume("T7", t7, VolumeKind::ssd), locked});
    QWidget owner;
    std::unique_ptr<QMenu> menu(buildDiskMenu(*f.context, locked, &owner));
    EXPECT_EQ(entries(menu.get()), (std::vector<QString>{"Set as Source", "Browse folders…",
                                                         "Set as Destination: read-only, source only (off)", "-",
                                                         "Check Health…", "Hide from Disk List", "Eject",
                                                         "Show in Files"}));
    model.addSource(card.string());
    model.addDestination(t7.string());
    menu.reset(buildDiskMenu(*f.context, *model.volume(card.string()), &owner));
    EXPECT_EQ(entries(menu.get()), (std::vector<QString>{"Set as Source (off)", "Browse folders…", "Set as Destination",
                                                         "Rename Card…", "Unassign", "-", "Check Health…", "Rename…",
                                                         "Eject", "Show in Files"}));
    menu.reset(buildDiskMenu(*f.context, *model.volume(t7.string()), &owner));
    EXPECT_EQ(entries(menu.get()), (std::vector<QString>{"Set as Source", "Browse folders…", "Set as Destination (off)",
                                                         "Destination Folder >", "Unassign", "-", "Check Health…",
                                                         "Rename…", "Eject", "Show in Files"}));
    // The health sheet opens at once and takes only its own probe's answer.
    f.sheets->showHealth(*model.volume(card.string()));
    ASSERT_TRUE(f.sheets->health());
    EXPECT_FALSE(f.sheets->health()->info);
    f.sheets->closeHealth();
    waitUntil([&] { return !f.probedPaths().empty(); });
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.sheets->health());
}

}  // namespace
}  // namespace marlox::test
