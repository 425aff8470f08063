#include "volumes/SourcePresence.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "TempDir.h"

using marlox::MountEntry;
namespace SourcePresence = marlox::SourcePresence;

namespace {

MountEntry mount(std::int64_t id, std::string point) {
    MountEntry entry;
    entry.mountID = id;
    entry.mountPoint = std::move(point);
    return entry;
}

}  // namespace

TEST(SourcePresence, TellsAPulledCardFromOneStillThere) {
    const MountEntry root = mount(1, "/");
    const MountEntry card = mount(40, "/media/dit/A001");
    const std::vector<MountEntry> both{root, card};
    const std::vector<MountEntry> rootOnly{root};
    struct Case {
        const char* what;
        SourcePresence::AtStart atStart;
        SourcePresence::Now now;
        bool gone;
    };
    const Case cases[] = {
        {"still mounted", {card}, {0, both}, false},
        {"unmounted: its mount point left the table", {card}, {ENOENT, rootOnly}, true},
        {"unmounted, the empty mount point still there", {card}, {0, rootOnly}, true},
        {"another volume mounted at the same place",
         {card},
         {0, std::vector<MountEntry>{root, mount(41, card.mountPoint)}},
         true},
        {"a FUSE volume whose process ended", {card}, {ENOTCONN, both}, true},
        {"a device that is gone", {std::nullopt}, {ENODEV, std::nullopt}, true},
        {"a folder on the system disk removed", {root}, {ENOENT, rootOnly}, false},
        {"no mount table now", {card}, {0, std::nullopt}, false},
        {"no mount known at the start", {std::nullopt}, {ENOENT, rootOnly}, false},
        {"an I/O error alone proves nothing", {card}, {EIO, both}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SourcePresence::isGone(c.atStart, c.now), c.gone) << c.what;
}

TEST(SourcePresence, ASourceFolderOnTheSystemIsPresent) {
    marlox::test::TempDir dir;
    const auto atStart = SourcePresence::examine(dir.path());
    ASSERT_TRUE(atStart.mount);
    EXPECT_FALSE(SourcePresence::isGone(atStart, SourcePresence::look(dir.path())));
}
