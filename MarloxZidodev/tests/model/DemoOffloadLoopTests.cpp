// The headless mode's sample offload over the model, with the demo volumes as folders.
#include "model/DemoOffloadLoop.h"

#include <gtest/gtest.h>

#include <set>

#include "ModelFixture.h"

namespace marlox::test {
namespace {

using zidodev::DemoOffloadLoop;

std::set<std::string> ids(const std::vector<Transfer>& transfers) {
    std::set<std::string> out;
    for (const auto& t : transfers) out.insert(t.id);
    return out;
}

TEST(DemoOffloadLoop, OffloadsTheSampleCardsAndStartsAgainOnceAllHaveFinished) {
    ModelFixture f;
    auto& model = f.make(/*demo=*/true);
    DemoOffloadLoop loop(model);
    loop.step();  // no volumes listed yet: nothing
    EXPECT_TRUE(model.manager().transfers().empty());

    std::vector<Volume> volumes;
    for (const auto& name : DemoOffloadLoop::sampleSources()) volumes.push_back(testVolume(name, f.card(name, 2)));
    for (const auto& name : DemoOffloadLoop::sampleDestinations())
        volumes.push_back(testVolume(name, f.folder(name), VolumeKind::external));
    f.mount(volumes);

    loop.step();
    ASSERT_TRUE(waitUntil([&] { return model.manager().transfers().size() == 4; }));
    const auto first = ids(model.manager().transfers());
    loop.step();  // still running or just queued: left alone
    EXPECT_EQ(ids(model.manager().transfers()), first);

    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
    for (const auto& t : model.manager().transfers()) EXPECT_EQ(t.state, TransferState::done) << t.destRoot;
    loop.step();
    ASSERT_TRUE(waitUntil([&] { return model.manager().transfers().size() == 4; }));
    for (const auto& id : ids(model.manager().transfers())) EXPECT_EQ(first.count(id), 0u);
}

}  // namespace
}  // namespace marlox::test
