#include "transfers/TransfersPieces.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "Goldens.h"
#include "transfers/DesktopActions.h"

namespace marlox::test {
namespace {

using namespace zidodev::transfersui;

TEST(TrackRow, WidthDistribution) {
    const struct {
        const char* name;
        std::vector<double> ideals, tracks;
        double available, spacing;
        std::vector<double> widths;
    } cases[] = {
        {"no track: every child at its ideal", {40, 60}, {0, 0}, 500, 10, {40, 60}},
        {"one track takes the rest", {118, 50, 30}, {0, 1, 0}, 400, 12, {118, 400 - 118 - 30 - 24, 30}},
        {"detail row", {118, 80}, {0, 1}, 400, 12, {118, 270}},
        {"tracks 1 and 2 split a third and two thirds", {0, 0}, {1, 2}, 310, 10, {100, 200}},
        {"fixed widths beyond the room leave the track 0", {300, 50, 200}, {0, 1, 0}, 400, 12, {300, 0, 200}},
        {"tracks summing to 0: every child at its ideal", {20, 30}, {-1, 1}, 100, 0, {20, 30}},
    };
    for (const auto& c : cases) {
        const auto widths = distributeTracks(c.ideals, c.tracks, c.available, c.spacing);
        ASSERT_EQ(widths.size(), c.widths.size()) << c.name;
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << c.name;
    }
}

TEST(TrackRow, PlacesChildrenInOrderCentredAndReportsItsIdealSize) {
    TrackRow row(12);
    auto* label = new QWidget;
    label->setFixedSize(118, 14);
    auto* field = new QLineEdit;
    field->setFixedHeight(30);
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row.add(label);
    row.add(field, 1);
    grabWidget(row, {400, 30});
    EXPECT_EQ(label->geometry(), QRect(0, 8, 118, 14));
    EXPECT_EQ(field->geometry(), QRect(130, 0, 270, 30));
    // Asked for its ideal size, the row is the ideal widths plus the gap, as tall as its tallest child.
    EXPECT_EQ(row.sizeHint().height(), 30);
    EXPECT_EQ(row.sizeHint().width(), 118 + 12 + field->sizeHint().width());
}

TEST(ViewThatFits, ShowsTheFirstArrangementThatFitsAndKeepsTheOthers) {
    ViewThatFits fits;
    auto* wide = new QWidget;
    wide->setMinimumSize(300, 10);
    auto* narrow = new QWidget;
    narrow->setMinimumSize(100, 20);
    // Each arrangement's ideal width is at least its minimum.
    fits.add(wide);
    fits.add(narrow);
    grabWidget(fits, {320, 20});
    EXPECT_EQ(fits.chosen(), 0);
    EXPECT_FALSE(wide->isHidden());
    EXPECT_TRUE(narrow->isHidden());
    fits.resize(200, 20);
    QApplication::processEvents();
    EXPECT_EQ(fits.chosen(), 1);
    EXPECT_TRUE(wide->isHidden());
    EXPECT_FALSE(narrow->isHidden());
    EXPECT_EQ(fits.variant(0), wide);  // kept, not rebuilt
}

TEST(RestartCommand, IsSafeToPasteForAnyId) {
    const struct {
        const char* id;
        const char* command;
    } cases[] = {
        {"5C1E0B3A-0D4F-4C5B-9C1F-0E8D4E2A7B61",
         "xdg-open \"marlox-offload://restartTransfer?id=5C1E0B3A-0D4F-4C5B-9C1F-0E8D4E2A7B61\""},
        {"a\"; rm -rf ~ #", "xdg-open \"marlox-offload://restartTransfer?id=a%22%3B%20rm%20-rf%20%7E%20%23\""},
        {"$(reboot)`x`", "xdg-open \"marlox-offload://restartTransfer?id=%24%28reboot%29%60x%60\""},
        {"", "xdg-open \"marlox-offload://restartTransfer?id=\""},
        {"é", "xdg-open \"marlox-offload://restartTransfer?id=%C3%A9\""},
    };
    for (const auto& c : cases) EXPECT_EQ(restartCommand(c.id), c.command) << c.id;
}

}  // namespace
}  // namespace marlox::test
