// Tool activity: the counts per tool and per path as runs begin and end, the busy paths other
// threads read, and the tools the whole application counts as busy.
#include "model/ToolActivity.h"

#include <gtest/gtest.h>

#include <thread>

namespace marlox::zidodev {
namespace {

using Tool = ToolActivity::Tool;

TEST(ToolActivityTests, RunsAreCountedPerToolAndPath) {
    enum class Op { begin, end };
    const struct {
        std::vector<std::tuple<Op, Tool, std::string>> steps;
        std::vector<Tool> active;
        std::vector<Tool> onCard;  // tools(onPath: "/media/u/A001")
        int changes;
    } cases[] = {
        // Two runs of one tool: busy until both ended.
        {{{Op::begin, Tool::cardCheck, "/media/u/A001"}, {Op::begin, Tool::cardCheck, "/media/u/A001"},
          {Op::end, Tool::cardCheck, "/media/u/A001"}},
         {Tool::cardCheck}, {Tool::cardCheck}, 3},
        // Tool order, whatever the order of registration.
        {{{Op::begin, Tool::cardCheck, "/media/u/A001"}, {Op::begin, Tool::restore, "/media/u/A001"}},
         {Tool::restore, Tool::cardCheck}, {Tool::restore, Tool::cardCheck}, 2},
        // An end that never began changes no count and still calls back.
        {{{Op::end, Tool::speedTest, "/media/u/A001"}}, {}, {}, 1},
        // An end on another path lowers the tool's count but leaves the first path busy.
        {{{Op::begin, Tool::recovery, "/media/u/A001"}, {Op::end, Tool::recovery, "/media/u/B002"}}, {}, {Tool::recovery}, 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ToolActivity activity;
        int changes = 0;
        activity.setOnChange([&] { ++changes; });
        const auto idle = activity.idleTest("/media/u/A001");
        for (const auto& [op, tool, path] : cases[i].steps)
            op == Op::begin ? activity.begin(tool, path) : activity.end(tool, path);
        EXPECT_EQ(activity.activeTools(), cases[i].active) << i;
        EXPECT_EQ(activity.tools("/media/u/A001"), cases[i].onCard) << i;
        EXPECT_EQ(activity.isIdle("/media/u/A001"), cases[i].onCard.empty()) << i;
        EXPECT_EQ(idle(), cases[i].onCard.empty()) << i;
        EXPECT_EQ(changes, cases[i].changes) << i;
        EXPECT_TRUE(activity.isIdle("/media/u/A001/")) << "paths are compared as whole strings";
    }
}

TEST(ToolActivityTests, IdleTestsAnswerOnOtherThreads) {
    ToolActivity activity;
    activity.begin(Tool::speedTest, "/media/u/A001");
    bool idle = true;
    std::thread([test = activity.idleTest("/media/u/A001"), &idle] { idle = test(); }).join();
    EXPECT_FALSE(idle);
    activity.end(Tool::speedTest, "/media/u/A001");
    std::thread([test = activity.idleTest("/media/u/A001"), &idle] { idle = test(); }).join();
    EXPECT_TRUE(idle);
}

TEST(ToolActivityTests, BusyToolsNameEachToolOnceInOrder) {
    ToolActivity activity;
    activity.begin(Tool::speedTest, "/a");
    activity.begin(Tool::proxies, "/b");
    EXPECT_EQ(busyTools({Tool::verifyFolder, Tool::proxies}, activity),
              (std::vector<Tool>{Tool::proxies, Tool::speedTest, Tool::verifyFolder}));
    EXPECT_EQ(ToolActivity::title(Tool::restore), "Restore from Timeline");
    for (const Tool tool : ToolActivity::allTools) EXPECT_EQ(ToolActivity::fromRawName(ToolActivity::rawName(tool)), tool);
    EXPECT_EQ(ToolActivity::fromRawName("verifyPlus"), std::nullopt);
}

}  // namespace
}  // namespace marlox::zidodev
