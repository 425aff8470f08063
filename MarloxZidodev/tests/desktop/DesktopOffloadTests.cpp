// The taskbar progress and the queue's milestones over a real offload through the model.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ModelFixture.h"
#include "app/TransferMilestones.h"
#include "desktop/DockProgress.h"

namespace marlox::zidodev {
namespace {

using test::testVolume;

class RecordingEntry : public TaskbarEntry {
public:
    void show(std::int64_t count, double) override { calls.push_back(fmt::format("show {}", count)); }
    void clear() override { calls.push_back("clear"); }
    std::vector<std::string> calls;
};

TEST(DesktopOffload, TheTaskbarFollowsTheCardAndTheMilestonesSkipProgress) {
    test::ModelFixture f;
    const auto card = f.card("A001", 6);
    const auto destA = f.folder("T7");
    const auto destB = f.folder("RAID");
    auto& model = f.make();
    f.mount({testVolume("A001", card), testVolume("T7", destA, VolumeKind::ssd),
             testVolume("RAID", destB, VolumeKind::external)});

    TransferMilestones milestones;
    std::vector<std::vector<std::string>> published;
    QObject::connect(&milestones, &TransferMilestones::signatureChanged,
                     [&] { published.push_back(milestones.signature()); });
    milestones.subscribe(model);
    milestones.subscribe(model);
    int changes = 0;
    QObject::connect(&model, &AppModel::changed, [&] { ++changes; });

    ASSERT_TRUE(model.addSource(card.string()));
    ASSERT_TRUE(model.addDestination(destA.string()));
    ASSERT_TRUE(model.addDestination(destB.string()));
    f.startUnattended();
    // Attached while the copies are queued: the first list goes to the entry at once.
    auto entry = std::make_shared<RecordingEntry>();
    DockProgress dock(entry);
    const bool ended = f.allTerminal();
    dock.attach(model);
    dock.attach(model);  // a second attach changes nothing
    if (!ended) EXPECT_EQ(entry->calls, (std::vector<std::string>{"show 1"}));
    ASSERT_TRUE(test::waitUntil([&] { return f.allTerminal(); }));
    // Once every copy has ended no list can show the entry again, so a shown entry must clear.
    ASSERT_TRUE(test::waitUntil([&] { return entry->calls.empty() || entry->calls.back() == "clear"; }));

    // One card to two drives: the count is 1 throughout, cleared once at the end.
    EXPECT_EQ(std::count(entry->calls.begin(), entry->calls.end(), "clear"), ended ? 0 : 1);
    EXPECT_EQ(std::count(entry->calls.begin(), entry->calls.end(), "show 2"), 0);
    EXPECT_FALSE(dock.showing());

    // The empty queue first, then only changes of shape: never the same signature twice in a row.
    ASSERT_GE(published.size(), 2u);
    EXPECT_TRUE(published.front().empty());
    for (std::size_t i = 1; i < published.size(); ++i) EXPECT_NE(published[i], published[i - 1]) << i;
    for (const auto& element : published.back()) EXPECT_TRUE(element.ends_with(":done")) << element;
    EXPECT_LE(published.size(), 1u + 2u * 4u);  // each of the two transfers passes four states at most
    EXPECT_GT(changes, 0);
}

}  // namespace
}  // namespace marlox::zidodev
