#include "transfers/TransfersView.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QUrl>

#include "Goldens.h"
#include "ScreensFixture.h"
#include "kit/Theme.h"
#include "transfers/DropZones.h"
#include "transfers/TransferRow.h"
#include "transfers/VerdictViews.h"

namespace marlox::test {
namespace {

using namespace zidodev;
using namespace zidodev::transfersui;
namespace Theme = kit::Theme;

// Runs a real offload of a card to one destination at `mode` and waits for its end.
struct Offloaded {
    ScreensFixture f;
    AppModel* model;
    std::filesystem::path card, dest;
    explicit Offloaded(CopyMode mode = CopyMode::pro) {
        card = f.card("A001", 2);
        dest = f.folder("T7");
        model = &f.makeScreens();
        f.mount({testVolume("A001", card), testVolume("T7", dest, VolumeKind::ssd)});
        model->setMode(mode);
        model->addSource(card.string());
        model->addDestination(dest.string());
        f.startUnattended();
        waitUntil([&] { return f.allTerminal(); });
    }
};

TEST(VerdictChip, ColoursPerVerdict) {
    namespace CV = CardVerdict;
    const auto withheld = [](CV::Withheld::Kind kind) {
        CV::WithheldVerdict v{{}, 1, 2};
        v.reason.kind = kind;
        return CV::Verdict(v);
    };
    const struct {
        CV::Verdict verdict;
        QColor text;
    } cases[] = {
        {CV::SafeToErase{1, 1}, Theme::statusGreen},
        {CV::NotYet{0, 1}, Theme::ink},
        {CV::SizeOnly{CopyMode::verified}, Theme::tungsten},
        {CV::Failed{1, 1, {}}, Theme::statusRed},
        {withheld(CV::Withheld::Kind::notReadBack), Theme::tungsten},
        {withheld(CV::Withheld::Kind::scanIncomplete), Theme::tungsten},
        {withheld(CV::Withheld::Kind::notMounted), Theme::ink},
        {withheld(CV::Withheld::Kind::differentCard), Theme::ink},
    };
    for (const auto& c : cases) EXPECT_EQ(verdictLook(c.verdict).text, c.text) << verdictLook(c.verdict).text.name().toStdString();
    EXPECT_EQ(verdictLook(CV::NotYet{0, 1}).fill, QColor(Qt::transparent));
    EXPECT_EQ(verdictLook(CV::SafeToErase{1, 1}).border, Theme::withOpacity(Theme::statusGreen, 0.45));

    CardVerdictChip compact(CV::NotYet{1, 3}, true, 9, true);
    EXPECT_EQ(compact.text(), "1 OF 3 PROVEN");
    EXPECT_EQ(compact.toolTip(),
              "1 of 3 copies are proven by content so far. This card is not safe to erase until every copy has been "
              "read back and matched.");
    CardVerdictChip wrapping(CV::SizeOnly{CopyMode::source}, false, 10, true);
    wrapping.resize(90, 80);
    EXPECT_LE(wrapping.lineCount(), 3);
    EXPECT_GT(wrapping.heightForWidth(90), wrapping.sizeHint().height());
}

TEST(NowLineAndDots, TextsAndPhases) {
    EXPECT_EQ(NowLine::text({"CLIP/C0001.MP4", 0}), QString::fromStdString("Now: " + Bidi::isolated("CLIP/C0001.MP4")));
    EXPECT_EQ(NowLine::text({"CLIP/C0001.MP4", 2'500'000}),
              QString::fromStdString("Now: " + Bidi::isolated("CLIP/C0001.MP4") + " · 2.5 MB"));
    EXPECT_EQ(PostDeliveryDots::phaseAt(0.0), 0);
    EXPECT_EQ(PostDeliveryDots::phaseAt(0.41), 1);
    EXPECT_EQ(PostDeliveryDots::phaseAt(1.21), 3);
    EXPECT_EQ(PostDeliveryDots::phaseAt(1.61), 0);
}

TEST(TransferCards, GroupingSummaryAndDriveNames) {
    Offloaded o;
    auto& cards = *o.f.cards;
    ASSERT_EQ(cards.cards().size(), 1u);
    const auto& card = cards.cards().front();
    EXPECT_EQ(card.name, "A001");
    EXPECT_EQ(card.volumePath, o.card.string());
    EXPECT_EQ(card.files, 3);
    ASSERT_EQ(card.rows.size(), 1u);
    EXPECT_EQ(card.rows.front().destinationName, "T7");
    EXPECT_EQ(card.rows.front().mode, CopyMode::pro);
    EXPECT_TRUE(card.isFinished());
    EXPECT_EQ(card.summary.requested, 1);
    EXPECT_EQ(card.summary.proven, 1);
    // The summary beside the source; none for a path with no card.
    ASSERT_TRUE(cards.cardSummary(o.card.string()));
    EXPECT_FALSE(cards.cardSummary("/media/u/none"));
    EXPECT_TRUE(cards.transferCards({}).empty());
    // Drive names: the enclosing drive, never the start-up disk; else the last component.
    const std::vector<std::string> mounts{"/", o.dest.string()};
    EXPECT_EQ(cards.driveName(o.dest.string() + "/Day 1/A001", mounts), "T7");
    EXPECT_EQ(cards.driveName("/home/me/Dailies", mounts), "Dailies");
    EXPECT_EQ(cards.driveName("s3://nowhere/prefix", mounts), "prefix");
    // A fixed disk cannot be erased by Safe Erase.
    EXPECT_EQ(cards.backupGate("/").kind, CardVerdict::BackupGate::Kind::ineligible);
}

TEST(TransferCards, SafeEraseOpensOnlyForASafeCard) {
    Offloaded o;
    auto& cards = *o.f.cards;
    const auto card = cards.cards().front();
    cards.openSafeErase(card);
    EXPECT_FALSE(o.model->activeSheet());
    EXPECT_EQ(o.f.noticeTitles().front(), "Safe Erase not opened for " + Bidi::isolated("A001"));
    cards.setSafeEraseStatus({{o.card.string(), SafeEraseStatus{SafeEraseStatus::Kind::verified, 3}}});
    cards.openSafeErase(cards.cards().front());
    EXPECT_EQ(o.model->activeSheet(), AppModel::ActiveSheet::safeErase);
    // Gone from the list: refused with its own sentence.
    o.model->showSheet(AppModel::ActiveSheet::safeErase, false);
    o.model->clearFinishedTransfers();
    cards.openSafeErase(card);
    EXPECT_FALSE(o.model->activeSheet());
    EXPECT_EQ(o.model->notifications().log().items.front().body, "That card is no longer on the transfer list.");
}

TEST(TransfersView, CountsFoldAndClear) {
    Offloaded o(CopyMode::verified);
    TransfersView view(*o.model, *o.f.cards, o.f.desktopActions);
    grabWidget(view, {900, 400});
    EXPECT_EQ(view.activeCount()->plainText(), "0 active");
    EXPECT_EQ(view.doneCount()->runs(), (std::vector<TextRun>{{"1", true}, {" done", false}}));
    EXPECT_TRUE(view.rateText()->isHidden());
    EXPECT_FALSE(view.clearButton()->isHidden());
    auto* card = view.cardViews().front();
    // A finished card folds to its header and says how many drives it went to.
    EXPECT_FALSE(card->rowsVisible());
    EXPECT_TRUE(card->factsText().endsWith("1 drive")) << card->factsText().toStdString();
    EXPECT_EQ(card->header()->toolTip(), "Click to show each destination of this card");
    card->headerClicked();
    EXPECT_TRUE(card->rowsVisible());
    EXPECT_EQ(card->header()->toolTip(), "Click to fold this finished card to one line");
    EXPECT_EQ(card->tierMark()->isHidden(), false);
    EXPECT_EQ(card->chip()->text(), "SIZE-CHECKED ONLY · MARLOX WON'T CALL THIS SAFE TO ERASE");
    EXPECT_TRUE(card->eraseButton()->isHidden());
    view.clearButton()->click();
    EXPECT_TRUE(view.cardViews().empty());
    EXPECT_TRUE(view.clearButton()->isHidden());
}

TEST(TransfersView, GoldenFinishedCardSafeToErase) {
    Offloaded o;
    o.f.cards->setSafeEraseStatus({{o.card.string(), SafeEraseStatus{SafeEraseStatus::Kind::verified, 3}}});
    TransfersView view(*o.model, *o.f.cards, o.f.desktopActions);
    grabWidget(view, {820, 220});
    view.cardViews().front()->headerClicked();
    expectMatchesGolden(grabWidget(view, {820, 220}, Theme::stage), "transfers/card-safe-to-erase.png", 0.01);
}

TEST(DropZones, DropsCascadesAndRefusals) {
    ScreensFixture f;
    const auto card = f.card("A001", 1);
    const auto t7 = f.folder("T7"), raid = f.folder("RAID"), shuttle = f.folder("SHUTTLE");
    auto& model = f.makeScreens();
    f.mount({testVolume("A001", card), testVolume("T7", t7, VolumeKind::ssd), testVolume("RAID", raid, VolumeKind::external),
             testVolume("SHUTTLE", shuttle, VolumeKind::usb), testVolume("LOCKED", f.folder("LOCKED"), VolumeKind::sdcard, true)});
    DropZone sources(AppModel::Role::source, *f.context, *f.cards);
    DropZone destinations(AppModel::Role::destination, *f.context, *f.cards);
    grabWidget(sources, {300, 400});
    grabWidget(destinations, {300, 400});
    EXPECT_TRUE(sources.isEmpty());
    EXPECT_FALSE(sources.emptyHint()->isHidden());

    // Only the application's own disk payload is taken; file drops are not.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QString::fromStdString(card.string()))});
    EXPECT_FALSE(dropOn(sources, files));
    auto* broken = new QMimeData;
    broken->setData(zidodev::disksui::DiskDrag::mimeType(), R"({"name": "A001"})");
    EXPECT_FALSE(dropOn(sources, broken));

    EXPECT_TRUE(dropDisk(sources, card.string()));
    EXPECT_EQ(sources.countText(), "1");
    EXPECT_TRUE(sources.emptyHint()->isHidden());
    // A read-only card cannot be a destination: refused by the model, with its notice.
    EXPECT_FALSE(dropDisk(destinations, f.dir.path().string() + "/LOCKED"));
    EXPECT_TRUE(dropDisk(destinations, t7.string()));
    ASSERT_EQ(destinations.destinationRows().size(), 1u);
    auto* row = destinations.destinationRows().front();
    // A disk dropped on a row cascades from it; on its own row it changes nothing.
    EXPECT_FALSE(row->dropPaths({t7.string()}));
    EXPECT_TRUE(dropDisk(*row, raid.string()));
    EXPECT_EQ(model.cascadeParent().at(raid.string()), t7.string());
    ASSERT_EQ(destinations.destinationRows().size(), 2u);
    auto* nested = destinations.destinationRows()[1];
    EXPECT_EQ(nested->depth(), 1);
    EXPECT_EQ(nested->indent(), 16);
    EXPECT_EQ(nested->viaText(), QString::fromStdString("via " + Bidi::isolated("T7")));
    // A loop is refused and posted; the map stays.
    const auto before = model.cascadeParent();
    EXPECT_FALSE(nested->dropPaths({t7.string()}));
    EXPECT_EQ(model.cascadeParent(), before);
    EXPECT_EQ(f.noticeTitles().front(), "That would create a cascade loop.");
    // The same widget stays for the same path.
    EXPECT_EQ(destinations.destinationRows().front(), row);
}

TEST(DropZones, GoldenDuringADrag) {
    ScreensFixture f;
    const auto card = f.card("A001", 1);
    auto& model = f.makeScreens();
    f.mount({testVolume("A001", card)});
    model.addSource(card.string());
    QWidget pair;
    auto* l = new QHBoxLayout(&pair);
    l->setContentsMargins(8, 8, 8, 8);
    l->addWidget(new DropZone(AppModel::Role::source, *f.context, *f.cards));
    auto* destinations = new DropZone(AppModel::Role::destination, *f.context, *f.cards);
    l->addWidget(destinations);
    destinations->setTargeted(true);
    expectMatchesGolden(grabWidget(pair, {640, 300}, Theme::stage), "transfers/zones-during-drag.png", 0.01);
}

}  // namespace
}  // namespace marlox::test
