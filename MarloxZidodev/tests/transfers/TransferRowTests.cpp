#include "transfers/TransferRow.h"

#include <gtest/gtest.h>

#include "Goldens.h"
#include "ScreensFixture.h"
#include "kit/Theme.h"

namespace marlox::test {
namespace {

using namespace zidodev;
using namespace zidodev::transfersui;
namespace Theme = kit::Theme;

TransferCardRow rowOf(TransferState state, CopyMode mode = CopyMode::pro) {
    TransferStats stats;
    stats.copiedFiles = 4;
    stats.totalFiles = 4;
    stats.copiedBytes = 400;
    stats.totalBytes = 400;
    stats.verifyTotalBytes = 400;
    stats.verifiedBytes = 400;
    Transfer t("T-1", TransferSource("A001", "/media/u/A001"), "/media/u/T7", "A001", "/media/u/T7/A001", state, stats);
    return TransferCardRow{t, mode, "T7", std::nullopt, PostDeliveryBadge::none};
}

// A running transfer of 400 bytes with `copied` of them copied and `verified` read back.
TransferCardRow copyingAt(std::int64_t copied, std::int64_t verified) {
    auto row = rowOf(TransferState::running);
    row.transfer.stats.copiedBytes = copied;
    row.transfer.stats.verifiedBytes = verified;
    return row;
}

TEST(TransferRowText, LabelAndColourPerState) {
    auto warned = rowOf(TransferState::done);
    warned.transfer.warningTexts.push_back(EngineText::verbatim("one file renamed"));
    auto unread = rowOf(TransferState::done);
    unread.transfer.stats.scanIncomplete = true;
    auto renamedInPlace = rowOf(TransferState::done);
    renamedInPlace.transfer.stats.verifyTotalBytes = 0;
    renamedInPlace.transfer.stats.verifiedBytes = 0;
    const struct {
        TransferCardRow row;
        const char* label;
        QColor color;
    } cases[] = {
        {rowOf(TransferState::queued), "Queued", Theme::inkMuted},
        {rowOf(TransferState::running), "Copying", Theme::tungsten},
        {rowOf(TransferState::verifying), "Verifying", Theme::accent},
        {rowOf(TransferState::failed), "Failed", Theme::statusRed},
        {rowOf(TransferState::canceled), "Canceled", Theme::tungsten},
        {warned, "Done • 1 warning", Theme::tungsten},
        {rowOf(TransferState::done, CopyMode::verified), "✓ Size-checked", Theme::statusGreen},
        {rowOf(TransferState::done, CopyMode::source), "✓ Size-checked, card fingerprinted", Theme::statusGreen},
        {rowOf(TransferState::done), "✓ Content proven", Theme::statusGreen},
        {unread, "Done • card not fully read", Theme::tungsten},
        {renamedInPlace, "Done • not read back", Theme::tungsten},
    };
    for (const auto& c : cases) {
        const auto look = RowText::state(c.row);
        EXPECT_EQ(look.label, c.label);
        EXPECT_EQ(look.color, c.color) << c.label;
    }
}

TEST(TransferRowText, StatusFilesRateAndBar) {
    auto copying = copyingAt(169, 0);
    copying.transfer.stats.speed = 120e6;
    copying.transfer.stats.eta = 65;
    EXPECT_EQ(RowText::status(copying), "Copying 42%");
    EXPECT_EQ(RowText::rate(copying.transfer.stats), "· 120.0 MB/s · ETA 1:05");
    EXPECT_EQ(RowText::progressValue(copying), "Copying, 42% copied, 0% verified");
    auto verifying = rowOf(TransferState::verifying);
    verifying.transfer.stats.verifyTotalBytes = 0;
    EXPECT_EQ(RowText::status(verifying), "Verifying 0%");
    EXPECT_EQ(RowText::progressValue(rowOf(TransferState::done)), "✓ Content proven");

    TransferStats counted;
    counted.copiedFiles = 812;
    counted.totalFiles = 1024;
    counted.skipped = 3;
    counted.renamed = 1;
    EXPECT_EQ(RowText::files(counted), "812/1024 files · 3 skipped · 1 renamed");
    EXPECT_EQ(RowText::files(TransferStats{}), "0/? files");

    // A sliver of progress still shows 4 points; verification never runs ahead of the copy.
    EXPECT_EQ(RowText::segmentWidths(TransferProgressBar(0.001, 0, 0, false), 300), (std::pair<double, double>{4, 0}));
    EXPECT_EQ(RowText::segmentWidths(TransferProgressBar(0.5, 0.9, 0, false), 300), (std::pair<double, double>{150, 150}));
}

TEST(TransferRow, ActionsFollowTheStateAndTheRowUpdatesInPlace) {
    ScreensFixture f;
    auto& model = f.makeScreens();
    TransferRow row(rowOf(TransferState::running), model, f.desktopActions);
    grabWidget(row, {900, 60});
    EXPECT_EQ(row.arrangement(), 0);
    EXPECT_FALSE(row.stopButton()->isHidden());
    EXPECT_TRUE(row.restartButton()->isHidden());
    EXPECT_TRUE(row.revealButton()->isHidden());
    EXPECT_FALSE(row.statusButton()->isEnabled());
    auto* status = row.statusButton();

    auto failed = rowOf(TransferState::failed);
    failed.transfer.failure = EngineText::verbatim("The card was pulled out.");
    row.setRow(failed);
    EXPECT_EQ(row.statusButton(), status);
    EXPECT_FALSE(row.restartButton()->isHidden());
    EXPECT_FALSE(row.failureLine()->isHidden());
    EXPECT_EQ(row.trailingText(), "· 4/4 files");
    row.copyRestartCommand();
    EXPECT_EQ(f.desktopActions.copied, std::vector<std::string>{"xdg-open \"marlox-offload://restartTransfer?id=T-1\""});

    auto warned = rowOf(TransferState::done);
    warned.transfer.warningTexts = {EngineText::verbatim("C0001.MP4 was renamed")};
    row.setRow(warned);
    EXPECT_TRUE(row.statusButton()->isEnabled());
    EXPECT_TRUE(row.warningsBox()->isHidden());
    row.statusButton()->click();
    EXPECT_FALSE(row.warningsBox()->isHidden());
    row.statusButton()->click();
    EXPECT_TRUE(row.warningsBox()->isHidden());
    row.reveal();
    EXPECT_EQ(f.desktopActions.shownFolders, std::vector<std::string>{"/media/u/T7/A001"});

    // Too narrow for the wide line: the stacked arrangement, then the one without the summary.
    row.resize(330, 80);
    QApplication::processEvents();
    EXPECT_GE(row.arrangement(), 1);
}

// A row made for a queued transfer keeps the status whole when the state changes to a longer
// word with its percentage: one line, never cut, in each arrangement the width picks.
TEST(TransferRow, StatusKeepsItsWholeTextWithItsPercentage) {
    ScreensFixture f;
    auto& model = f.makeScreens();
    const auto copying = copyingAt(169, 0);
    auto verifying = rowOf(TransferState::verifying);
    auto warned = rowOf(TransferState::done);
    for (int i = 0; i < 12; ++i) warned.transfer.warningTexts.push_back(EngineText::verbatim("renamed"));
    const struct {
        TransferCardRow row;
        const char* text;
    } states[] = {
        {copying, "Copying 42%"},
        {verifying, "Verifying 100%"},
        {rowOf(TransferState::done), "✓ Content proven"},
        {rowOf(TransferState::done, CopyMode::source), "✓ Size-checked, card fingerprinted"},
        {warned, "Done • 12 warnings"},
    };
    for (const int width : {900, 560, 330}) {
        TransferRow row(rowOf(TransferState::queued), model, f.desktopActions);
        grabWidget(row, {width, 80});
        for (const auto& state : states) {
            row.setRow(state.row);
            // A size change climbs one level of widgets per round of the event loop.
            for (int round = 0; round < 8; ++round) QApplication::processEvents();
            grabWidget(row, {width, 80});
            const auto where = std::to_string(width) + " wide, " + state.text;
            EXPECT_EQ(row.statusText().toStdString(), state.text) << where;
            auto* label = row.statusButton()->findChild<LineText*>();
            ASSERT_NE(label, nullptr);
            const QFontMetricsF metrics(label->font());
            EXPECT_GE(label->width(), std::ceil(metrics.horizontalAdvance(label->text()))) << where;
            EXPECT_GE(label->height(), std::ceil(metrics.height())) << where;
            const QRect inRow(label->mapTo(&row, QPoint()), label->size());
            EXPECT_TRUE(row.rect().contains(inRow)) << where;
        }
    }
}

TEST(TransferDetailLine, ChipsInOrder) {
    auto row = rowOf(TransferState::queued);
    row.transfer.cascadeVia = "Shuttle B";
    Continuation::Proof proof;
    proof.cardLabel = "A001";
    proof.priorIngests = 2;
    row.continuation = Continuation::Decision::continueInto(proof);
    row.postDelivery = PostDeliveryBadge::working;
    TransferDetailLine line;
    line.setRow(row);
    EXPECT_EQ(line.chipTexts(), (std::vector<QString>{QString::fromStdString("waiting for " + Bidi::isolated("Shuttle B")),
                                                      QString::fromStdString("ingest 3 · " + Bidi::isolated("A001")),
                                                      "Generating Reports"}));
    row.transfer.state = TransferState::running;
    row.continuation = Continuation::Decision::fresh();
    row.postDelivery = PostDeliveryBadge::none;
    line.setRow(row);
    EXPECT_EQ(line.chipTexts(), (std::vector<QString>{QString::fromStdString("via " + Bidi::isolated("Shuttle B"))}));
    // A fresh decision alone still gives the row a detail line, holding no chip.
    row.transfer.cascadeVia.reset();
    EXPECT_TRUE(TransferDetailLine::applies(row));
    row.continuation.reset();
    EXPECT_FALSE(TransferDetailLine::applies(row));
}

TEST(TransferRow, GoldenRunningRow) {
    ScreensFixture f;
    auto& model = f.makeScreens();
    auto running = copyingAt(260, 90);
    running.transfer.stats.copiedFiles = 2;
    running.transfer.stats.speed = 182e6;
    running.transfer.stats.eta = 4000;
    running.transfer.cascadeVia = "Shuttle B";
    TransferRow row(running, model, f.desktopActions);
    expectMatchesGolden(grabWidget(row, {760, 52}, Theme::stage), "transfers/row-running.png");
}

}  // namespace
}  // namespace marlox::test
