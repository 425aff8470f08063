#include "volumes/VisibleDisks.h"

#include <gtest/gtest.h>

using marlox::Volume;
using marlox::VolumeKind;
namespace DiskFilter = marlox::DiskFilter;

namespace {

Volume disk(std::string name, std::string path) {
    return Volume{.name = std::move(name),
                  .path = std::move(path),
                  .totalBytes = 64,
                  .freeBytes = 32,
                  .usedBytes = 32,
                  .kind = VolumeKind::sdcard,
                  .isRemovable = true,
                  .isEjectable = true};
}

std::vector<std::string> paths(const std::vector<Volume>& volumes) {
    std::vector<std::string> out;
    for (const auto& v : volumes) out.push_back(v.path);
    return out;
}

}  // namespace

TEST(DiskFilter, HidesByNameUnlessAssigned) {
    const std::vector<Volume> list{disk("A001", "/media/dit/A001"), disk("Backup", "/media/dit/Backup"),
                                   disk("A001", "/media/dit/A0011"), disk("Caf\u00e9", "/mnt/Cafe\u0301")};
    struct Case {
        const char* what;
        std::set<std::string> hidden;
        std::set<std::string> assigned;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"nothing hidden", {}, {}, paths(list)},
        {"nothing hidden, assignments irrelevant", {}, {"/media/dit/Backup"}, paths(list)},
        {"hidden and unassigned", {"Backup"}, {}, {"/media/dit/A001", "/media/dit/A0011", "/mnt/Cafe\u0301"}},
        {"hidden but assigned", {"Backup"}, {"/media/dit/Backup"}, paths(list)},
        {"same name, one assigned", {"A001"}, {"/media/dit/A0011"},
         {"/media/dit/Backup", "/media/dit/A0011", "/mnt/Cafe\u0301"}},
        {"other letter case hides nothing", {"backup"}, {}, paths(list)},
        {"assigned path of no listed volume", {"Backup"}, {"/media/dit/Elsewhere"},
         {"/media/dit/A001", "/media/dit/A0011", "/mnt/Cafe\u0301"}},
        {"decomposed name hides precomposed", {"Cafe\u0301"}, {}, {"/media/dit/A001", "/media/dit/Backup", "/media/dit/A0011"}},
        {"precomposed path keeps decomposed", {"Caf\u00e9"}, {"/mnt/Caf\u00e9"}, paths(list)},
    };
    for (const auto& c : cases) EXPECT_EQ(paths(DiskFilter::visible(list, c.hidden, c.assigned)), c.expected) << c.what;

    EXPECT_TRUE(DiskFilter::visible({}, {"A001"}, {}).empty());
    // Kept volumes come back whole.
    const auto kept = DiskFilter::visible(list, {"Backup"}, {});
    EXPECT_EQ(kept.front(), list.front());
}
