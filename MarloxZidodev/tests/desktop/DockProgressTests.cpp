// The taskbar entry's summary and its two states, and the LauncherEntry signal as a dock on a
// private bus receives it.
#include "desktop/DockProgress.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QVariantMap>

#include <fmt/format.h>

#include <vector>

#include "PrivateBus.h"
#include "desktop/UnityLauncherEntry.h"

namespace marlox::zidodev {
namespace {

// One card's transfer to one drive with `copied` of 100 bytes written.
Transfer transfer(const std::string& id, const std::string& card, TransferState state, std::int64_t copied) {
    TransferStats stats;
    stats.totalBytes = 100;
    stats.copiedBytes = copied;
    return Transfer(id, TransferSource(card, "/media/u/" + card), "/media/u/T7", card, "/media/u/T7/" + card, state,
                    stats);
}

const DockProgress::UUIDLookup noUUID = [](const std::string&) { return std::nullopt; };

TEST(DockProgress, SummaryCountsCardsInProgressAndLeavesFinishedCardsOutOfTheBar) {
    struct Case {
        const char* name;
        std::vector<Transfer> transfers;
        std::int64_t cards;
        double copy;
    };
    const std::vector<Case> cases{
        {"empty queue", {}, 0, 0},
        {"one card to two drives",
         {transfer("1", "A001", TransferState::running, 50), transfer("2", "A001", TransferState::queued, 0)},
         1,
         0.25},
        {"a finished card beside a copying one",
         {transfer("1", "A001", TransferState::done, 100), transfer("2", "B002", TransferState::running, 40)},
         1,
         0.4},
        {"a card with one copy done and one running counts the done one too",
         {transfer("1", "A001", TransferState::done, 100), transfer("2", "A001", TransferState::running, 0)},
         1,
         0.5},
        {"every card ended",
         {transfer("1", "A001", TransferState::failed, 10), transfer("2", "B002", TransferState::canceled, 0)},
         0,
         0},
        {"two cards running",
         {transfer("1", "A001", TransferState::verifying, 100), transfer("2", "B002", TransferState::queued, 0)},
         2,
         0.5},
    };
    for (const auto& c : cases) {
        const auto summary = DockProgress::summary(c.transfers, noUUID);
        EXPECT_EQ(summary.activeCards, c.cards) << c.name;
        EXPECT_DOUBLE_EQ(summary.bar.copyFraction(), c.copy) << c.name;
    }
}

class RecordingEntry : public TaskbarEntry {
public:
    void show(std::int64_t count, double progress) override {
        calls.push_back(fmt::format("show {} {:.2f}", count, progress));
    }
    void clear() override { calls.push_back("clear"); }
    std::vector<std::string> calls;
};

TEST(DockProgress, TheEntryIsUntouchedUntilWorkRunsAndClearedOnceWhenItEnds) {
    auto entry = std::make_shared<RecordingEntry>();
    DockProgress dock(entry);
    dock.update({});
    EXPECT_TRUE(entry->calls.empty());
    dock.update({transfer("1", "A001", TransferState::running, 30)});
    dock.update({transfer("1", "A001", TransferState::running, 60), transfer("2", "B002", TransferState::queued, 0)});
    EXPECT_TRUE(dock.showing());
    dock.update({transfer("1", "A001", TransferState::done, 100), transfer("2", "B002", TransferState::done, 100)});
    dock.update({transfer("1", "A001", TransferState::done, 100)});
    dock.update({});
    EXPECT_FALSE(dock.showing());
    EXPECT_EQ(entry->calls, (std::vector<std::string>{"show 1 0.30", "show 2 0.30", "clear"}));
}

// A dock's side of the bus: every LauncherEntry Update it hears.
class Dock : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<QString, QVariantMap>> updates;
public slots:
    void update(const QString& uri, const QVariantMap& properties) { updates.emplace_back(uri, properties); }
};

TEST(UnityLauncherEntry, SendsTheCountAndProgressThenHidesBoth) {
    if (!test::PrivateBus::available()) GTEST_SKIP() << "dbus-daemon (package dbus-daemon) is missing";
    test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    Dock dock;
    auto listener = bus.connect("dock");
    ASSERT_TRUE(
        listener.connect({}, {}, UnityLauncherEntry::interface, "Update", &dock, SLOT(update(QString, QVariantMap))));
    UnityLauncherEntry entry(bus.connect("app"));
    entry.show(2, 0.375);
    entry.clear();
    ASSERT_TRUE(test::pumpUntil([&] { return dock.updates.size() == 2; }));
    EXPECT_EQ(dock.updates[0].first, "application://marlox-zidodev.desktop");
    const QVariantMap shown{{"count", QVariant::fromValue<qint64>(2)},
                            {"count-visible", true},
                            {"progress", 0.375},
                            {"progress-visible", true}};
    EXPECT_EQ(dock.updates[0].second, shown);
    EXPECT_EQ(dock.updates[0].second["count"].metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(dock.updates[1].second, (QVariantMap{{"count-visible", false}, {"progress-visible", false}}));
}

TEST(UnityLauncherEntry, WithoutABusNothingHappens) {
    UnityLauncherEntry entry(QDBusConnection::connectToBus("unix:path=/nonexistent/marlox-bus", "marlox-no-dock-bus"));
    entry.show(1, 0.5);
    entry.clear();
    QDBusConnection::disconnectFromBus("marlox-no-dock-bus");
    SUCCEED();
}

}  // namespace
}  // namespace marlox::zidodev

#include "DockProgressTests.moc"
