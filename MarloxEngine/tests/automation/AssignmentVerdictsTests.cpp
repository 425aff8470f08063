#include "automation/AssignmentVerdicts.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

Volume volume(std::string name, std::string path, bool readOnly) {
    return Volume{.name = std::move(name), .path = std::move(path), .totalBytes = 0, .freeBytes = 0, .usedBytes = 0,
                  .kind = VolumeKind::usb, .isRemovable = true, .isEjectable = true, .isReadOnly = readOnly};
}

struct Probe {
    std::optional<bool> directory = true;
    bool writable = true;
    int calls = 0;
    DestinationPick::IsDirectory isDirectory() {
        return [this](const std::string&) {
            ++calls;
            return directory;
        };
    }
    DestinationPick::IsWritable isWritable() {
        return [this](const std::string&) {
            ++calls;
            return writable;
        };
    }
};

const std::vector<Volume> kVolumes{volume("A001", "/media/dit/A001", true), volume("RAID", "/media/dit/RAID", false),
                                   volume("SHUTTLE", "/media/dit/A001/inner", false)};

std::optional<std::string> destination(const std::string& path, const std::vector<std::string>& sources, Probe& probe,
                                       const std::vector<std::string>& buckets = {"s3://bucket/prefix"}) {
    return DestinationPick::verdict(path, kVolumes, buckets, sources, probe.isDirectory(), probe.isWritable());
}

TEST(DestinationPickTests, RulesInOrder) {
    Probe probe;
    EXPECT_FALSE(destination("s3://bucket/prefix", {"s3://bucket/prefix"}, probe));
    EXPECT_EQ(destination("s3://bucket/prefix/", {}, probe),
              "s3://bucket/prefix/ is not a saved S3 bucket. Add it in Settings before assigning it.");
    EXPECT_EQ(destination("media/dit/RAID", {}, probe),
              "media/dit/RAID is not an absolute path. A destination must be a full path starting with /.");
    EXPECT_FALSE(destination("/media/dit/RAID/", {}, probe));
    EXPECT_EQ(probe.calls, 0) << "a writable volume root needs no folder checks";
    EXPECT_EQ(destination("/media/dit/A001", {}, probe), "A001 is read-only. It can only be a source.");
    EXPECT_EQ(destination("/media/dit/A001/x", {}, probe),
              "/media/dit/A001/x is on A001, which is read-only. It can only be a source.");
    EXPECT_FALSE(destination("/media/dit/A001/inner/x", {}, probe)) << "judged by the drive mounted inside";

    for (const char* source : {"/a", "/a/b", "/a/b/c", "/a/b/"})
        EXPECT_EQ(destination("/a/b", {"s3://x", "/elsewhere", source}, probe),
                  "/a/b overlaps the source " + std::string(source) +
                      ": a destination cannot be, contain or sit inside a source, or the copy would be written onto "
                      "the tree it is reading.");
    EXPECT_FALSE(destination("/a/b", {"/a/bc"}, probe));

    probe.directory = std::nullopt;
    EXPECT_EQ(destination("/a/b", {}, probe), "/a/b does not exist. A destination must be an existing folder.");
    probe.directory = false;
    EXPECT_EQ(destination("/a/b", {}, probe), "/a/b is a file, not a folder. A destination must be a folder.");
    probe.directory = true;
    probe.writable = false;
    EXPECT_EQ(destination("/a/b", {}, probe), "/a/b is not writable. It can not be a destination.");
}

// A drive that is both source and destination would be copied onto itself.
TEST(DestinationPickTests, VolumeRootThatIsAlsoASourceIsRefused) {
    Probe probe;
    const auto refused = destination("/media/dit/RAID", {"/media/dit/RAID"}, probe);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("/media/dit/RAID overlaps the source /media/dit/RAID:"));
    EXPECT_TRUE(destination("/media/dit/RAID", {"/media/dit/RAID/Footage"}, probe));
    EXPECT_TRUE(AssignmentOverlap::destinationRefusal("/media/dit/RAID", {"/media/dit/RAID/"}));
    EXPECT_TRUE(AssignmentOverlap::sourceRefusal("/media/dit/RAID", {"/media/dit/RAID"}));
}

TEST(AssignmentOverlapTests, Sources) {
    const auto refused = AssignmentOverlap::sourceRefusal("/media/dit/A001", {"/media/dit/A001/Backup"});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->english(),
              "/media/dit/A001 overlaps the destination /media/dit/A001/Backup: a source cannot be, contain or sit "
              "inside a destination, or the copy would be written onto the tree it is reading.");
    EXPECT_NE(refused->app().find("\u2068/media/dit/A001\u2069"), std::string::npos);
    EXPECT_FALSE(AssignmentOverlap::sourceRefusal("/media/dit/A001", {"/media/dit/RAID", "s3://b/p"}));
    EXPECT_FALSE(AssignmentOverlap::destinationRefusal("s3://b/p", {"s3://b/p"}));
}

}  // namespace
}  // namespace marlox
