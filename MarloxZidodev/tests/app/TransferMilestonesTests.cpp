#include "app/TransferMilestones.h"

#include <gtest/gtest.h>

#include <vector>

namespace marlox::zidodev {
namespace {

Transfer transfer(const std::string& id, TransferState state, std::int64_t copied = 0) {
    TransferStats stats;
    stats.totalBytes = 100;
    stats.copiedBytes = copied;
    return Transfer(id, TransferSource("A001", "/media/u/A001"), "/media/u/T7", "A001", "/media/u/T7/A001", state,
                    stats);
}

TEST(TransferMilestones, SignatureIsIdAndStatePerTransferInListOrder) {
    EXPECT_EQ(
        TransferMilestones::signatureOf({transfer("A", TransferState::running), transfer("B", TransferState::queued)}),
        (std::vector<std::string>{"A:running", "B:queued"}));
    EXPECT_TRUE(TransferMilestones::signatureOf({}).empty());
}

TEST(TransferMilestones, PublishesOnlyWhenTheShapeOfTheQueueChanges) {
    using S = TransferState;
    struct Step {
        const char* name;
        std::vector<Transfer> list;
        bool published;
    };
    const std::vector<Step> steps{
        {"an empty queue at subscription", {}, true},
        {"the same empty queue", {}, false},
        {"a transfer added", {transfer("A", S::queued)}, true},
        {"it starts", {transfer("A", S::running, 1)}, true},
        {"progress", {transfer("A", S::running, 40)}, false},
        {"more progress", {transfer("A", S::running, 90)}, false},
        {"running to verifying", {transfer("A", S::verifying, 100)}, true},
        {"a second one queued", {transfer("A", S::verifying, 100), transfer("B", S::queued)}, true},
        {"their order swapped", {transfer("B", S::queued), transfer("A", S::verifying, 100)}, true},
        {"the first done", {transfer("B", S::queued), transfer("A", S::done, 100)}, true},
        {"finished ones cleared", {transfer("B", S::queued)}, true},
    };
    TransferMilestones milestones;
    int published = 0;
    QObject::connect(&milestones, &TransferMilestones::signatureChanged, [&] { ++published; });
    for (const auto& step : steps) {
        const int before = published;
        milestones.publish(step.list);
        EXPECT_EQ(published - before, step.published ? 1 : 0) << step.name;
        EXPECT_EQ(milestones.signature(), TransferMilestones::signatureOf(step.list)) << step.name;
    }
}

}  // namespace
}  // namespace marlox::zidodev
