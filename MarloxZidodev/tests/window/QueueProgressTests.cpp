#include "window/QueueProgress.h"

#include "window/LinkAction.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "kit/Theme.h"
#include "window/NotificationBox.h"

namespace marlox::zidodev {
namespace {

Transfer transfer(const std::string& id, const std::string& source, TransferState state, TransferStats stats = {}) {
    TransferSource s;
    s.name = "CARD";
    s.path = source;
    return Transfer(id, s, "/dest", "F", "/dest/F", state, stats);
}

TEST(TransfersLiveSummary, CountsRunningQueuedAndFinished) {
    using S = TransferState;
    const struct {
        std::vector<TransferState> states;
        const char* text;
    } cases[] = {
        {{}, "0 transfers"},
        {{S::running, S::running, S::verifying, S::queued}, "3 running · 1 queued"},
        {{S::done, S::failed, S::canceled}, "3 finished"},
        {{S::running, S::queued, S::done}, "1 running · 1 queued · 1 finished"},
    };
    for (const auto& c : cases) {
        std::vector<Transfer> list;
        for (const auto& state : c.states) list.push_back(transfer(std::to_string(list.size()), "/m/A", state));
        EXPECT_EQ(transfersSummaryText(list).toStdString(), c.text);
    }
}

TEST(QueueAggregateBar, FloorsAndOrdersTheCapsules) {
    const auto stub = capsuleWidths(TransferProgressBar(0.005, 0, 0, false), 120, 4);
    EXPECT_DOUBLE_EQ(stub.copy, 4);
    EXPECT_DOUBLE_EQ(stub.verify, 0);
    const auto capped = capsuleWidths(TransferProgressBar(0.01, 0.5, 0, false), 120, 4);
    EXPECT_LE(capped.verify, capped.copy);

    QueueAggregateBar bar;
    bar.setTransfers({});
    EXPECT_EQ(bar.accessibleName(), "Queue progress");
    EXPECT_FALSE(bar.bar().isComplete());
    bar.setTransfers({transfer("1", "/m/A", TransferState::done)});
    EXPECT_TRUE(bar.bar().isComplete());
}

TEST(WindowProgressLine, SaysTheTimeLeftInWords) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, ""},     {-3, ""},    {59.5, "under a minute left"},   {60, "about 1 min left"},
                 {61, "about 2 min left"}, {3540, "about 59 min left"}, {3541, "about 1 h 0 min left"},
                 {7500, "about 2 h 5 min left"}};
    for (const auto& c : cases) EXPECT_EQ(WindowProgressLine::timeLeftText(c.seconds).toStdString(), c.text) << c.seconds;
    CardVerdict::Overall overall;
    overall.provenCopies = 2;
    overall.requestedCopies = 3;
    EXPECT_EQ(WindowProgressLine::detailText(overall), "2 of 3 copies proven");
}

TEST(WindowProgressLine, HandsOnEachCardThatSettlesOnce) {
    std::vector<std::string> settled;
    WindowProgressLine line([&](const std::string& path) { settled.push_back(path); });
    CardProgress a{{"/m/A", std::nullopt}, {}, {transfer("1", "/m/A", TransferState::done)}};
    CardProgress b{{"/m/B", std::nullopt}, {}, {transfer("2", "/m/B", TransferState::running)}};
    b.summary.active = 1;
    b.summary.requested = 1;
    // Cards already settled when the line first sees the list are not handed on.
    line.setCards({a, b});
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(line.overall().cardsRunning, 1);
    b.summary.active = 0;
    line.setCards({a, b});
    EXPECT_EQ(settled, std::vector<std::string>{"/m/B"});
    line.setCards({a, b});
    EXPECT_EQ(settled.size(), 1u);
    EXPECT_FALSE(line.runningText()->isVisibleTo(&line));
}

TEST(WindowProgressLine, CountsRunningCardsInTheLanguagesPluralForms) {
    WindowProgressLine line([](const std::string&) {});
    for (const auto& [running, text] : {std::pair{1, "1 card running"}, {2, "2 cards running"}}) {
        std::vector<CardProgress> cards;
        for (int i = 0; i < running; ++i) {
            const std::string path = "/m/" + std::to_string(i);
            CardProgress card{{path, std::nullopt}, {}, {transfer(std::to_string(i), path, TransferState::running)}};
            card.summary.active = 1;
            card.summary.requested = 1;
            cards.push_back(card);
        }
        line.setCards(cards);
        EXPECT_EQ(line.runningText()->text().toStdString(), text);
    }
}

TEST(NotificationBell, BadgeTooltipAndSpokenName) {
    test::TempDir dir;
    NotificationStore store(dir / "n.json", false);
    NotificationBell bell(store, "twelveHour");
    EXPECT_EQ(bell.toolTip(), "Notifications");
    EXPECT_EQ(bell.accessibleName(), "Notifications");
    EXPECT_EQ(bell.bellColor(), kit::Theme::inkMuted);
    for (int i = 0; i < 120; ++i)
        store.add(AppNotification(AppNotification::freshId(), AppNotification::Kind::info, "n", "", Moment{}, false));
    EXPECT_EQ(bell.toolTip(), "Notifications: 99+ unread");
    EXPECT_EQ(bell.accessibleName(), "Notifications, 120 unread");
    EXPECT_EQ(bell.bellColor(), kit::Theme::ink);
    bell.click();
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(store.log().unreadCount(), 0);
    EXPECT_EQ(bell.bellColor(), kit::Theme::accent);
    ASSERT_NE(bell.box(), nullptr);
    EXPECT_TRUE(bell.box()->clearAction()->isEnabled());
    bell.box()->clearAction()->click();
    EXPECT_TRUE(store.log().isEmpty());
    EXPECT_FALSE(bell.box()->clearAction()->isEnabled());
    bell.click();
    EXPECT_FALSE(store.isOpen());
}

TEST(NotificationBox, TimeAloneForTodayAndTheDayBeforeIt) {
    const Moment now = momentFromEpoch(1'767'225'600.0 + 15 * 3600);           // 2026-01-01 15:00 UTC
    const Moment today = momentFromEpoch(1'767'225'600.0 + 14 * 3600 + 300);  // 14:05
    const Moment earlier = momentFromEpoch(1'767'225'600.0 - 86400 * 29 + 14 * 3600 + 300);
    EXPECT_EQ(NotificationBoxView::dateText(today, true, now), "14:05");
    EXPECT_EQ(NotificationBoxView::dateText(today, false, now), "2:05 PM");
    EXPECT_EQ(NotificationBoxView::dateText(earlier, true, now), "3 Dec 14:05");
}

}  // namespace
}  // namespace marlox::zidodev
