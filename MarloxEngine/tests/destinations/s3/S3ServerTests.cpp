// The bucket destination against a real S3 server on loopback (moto_server or s3rver).
#include <gtest/gtest.h>

#include "DigestOf.h"
#include "Footage.h"
#include "S3FSTestSupport.h"
#include "S3TestServer.h"
#include "TempDir.h"
#include "destinations/s3/S3FS.h"

namespace marlox {
namespace {

using marlox::test::footage;
using marlox::test::digestOf;
using test::S3TestServer;
using test::TempDir;

constexpr std::int64_t MiB = 1 << 20;

class S3Server : public test::S3BucketSuite {
protected:
    void SetUp() override { makeBucket("bucket"); }

    std::shared_ptr<S3FS> make(std::int64_t threshold, std::int64_t partSize, std::string prefix = "") const {
        return bucketFS(std::move(prefix), threshold, partSize);
    }

    // Multipart uploads still open in the bucket; none where the server cannot list them.
    int openUploads() const {
        if (!server_->managesUploads()) return 0;
        const auto fs = make(S3FS::standardMultipartThreshold, S3FS::standardPartSize);
        const S3Response listing = fs->perform(fs->signedRequest("GET", "", {{"uploads", ""}}, std::nullopt, {}));
        EXPECT_EQ(listing.status, 200) << listing.body;
        int count = 0;
        for (std::size_t at = 0; (at = listing.body.find("<Upload>", at)) != std::string::npos; ++at) ++count;
        return count;
    }

    TempDir dir_;
};

TEST_F(S3Server, SinglePutReadsBackToTheSourceDigest) {
    const auto fs = make(S3FS::standardMultipartThreshold, 256 * 1024);
    const std::string bytes = footage(1'000'003, 1);
    const auto source = dir_.write("A001.mov", bytes);
    const auto hasher = Hashing::makeHasher(HashAlgorithm::xxh128);
    fs->writeFile("Day 1/A001 +1.mov", source, static_cast<std::int64_t>(bytes.size()), 0, hasher, nullptr, nullptr);

    EXPECT_EQ(fs->statChecked("Day 1/A001 +1.mov"), (DestStat{static_cast<std::int64_t>(bytes.size()), -1, true}));
    EXPECT_EQ(fs->readBackHash("Day 1/A001 +1.mov", HashAlgorithm::xxh128), hasher->finalizeHex());
    EXPECT_EQ(hasher->finalizeHex(), digestOf(HashAlgorithm::xxh128, bytes));
    EXPECT_FALSE(fs->exists("Day 1/A001.mov"));
}

TEST_F(S3Server, MultipartAboveTheThresholdReadsBack) {
    // The 64 MiB threshold made small so the test stays quick; parts are the store's 5 MiB least.
    const auto fs = make(6 * MiB, 5 * MiB, "proj\\day2");
    const std::string bytes = footage(12 * MiB + 321, 2);
    const auto source = dir_.write("B001.mov", bytes);
    const auto hasher = Hashing::makeHasher(HashAlgorithm::sha1);
    std::int64_t progress = 0;
    fs->writeFile("B001.mov", source, static_cast<std::int64_t>(bytes.size()), 0, hasher, nullptr,
                  [&](std::int64_t n) { progress += n; });
    EXPECT_EQ(progress, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(fs->readBackHash("B001.mov", HashAlgorithm::sha1), digestOf(HashAlgorithm::sha1, bytes));
    EXPECT_EQ(hasher->finalizeHex(), digestOf(HashAlgorithm::sha1, bytes));
    EXPECT_EQ(fs->displayPath(""), "s3://" + bucket_ + "/proj/day2");
    EXPECT_EQ(openUploads(), 0);
}

TEST_F(S3Server, ConditionalWriteRefusesAnObjectAlreadyThere) {
    if (!server_->honoursConditionalWrites())
        GTEST_SKIP() << "this S3 server answers 200 to a conditional write it ignored, which no client can detect";
    const std::string first = footage(5000, 3), second = footage(5000, 4);
    // A single PUT, then a multipart upload of one part ending in CompleteMultipartUpload.
    for (const std::int64_t threshold : {S3FS::standardMultipartThreshold, std::int64_t{1000}}) {
        SCOPED_TRACE(threshold);
        const auto fs = make(threshold, 5 * MiB);
        const std::string rel = "C001-" + std::to_string(threshold) + ".mov";
        fs->writeFile(rel, dir_.write("first", first), 5000, 0, nullptr, nullptr, nullptr);
        try {
            fs->writeFile(rel, dir_.write("second", second), 5000, 0, nullptr, nullptr, nullptr);
            if (fs->conditional()->unsupported())
                GTEST_SKIP() << "this S3 server does not support conditional writes";
            ADD_FAILURE() << "the second upload replaced the first";
        } catch (const S3Error& e) {
            EXPECT_EQ(e.text(), S3FS::existingObjectText(fs->objectKey(rel))) << e.message();
        }
        EXPECT_EQ(fs->readBackHash(rel, HashAlgorithm::md5), digestOf(HashAlgorithm::md5, first));
        EXPECT_EQ(openUploads(), 0);
    }
}

TEST_F(S3Server, ListingTellsAFreeFolderName) {
    const auto fs = make(S3FS::standardMultipartThreshold, S3FS::standardPartSize, "cards");
    EXPECT_FALSE(fs->prefixHasObjects("Day 1"));
    ASSERT_TRUE(fs->writeData("Day 1/list.md5", "d41d8cd98f00b204e9800998ecf8427e  a.mov\n"));
    EXPECT_TRUE(fs->prefixHasObjects("Day 1"));
    EXPECT_FALSE(fs->prefixHasObjects("Day"));
    EXPECT_FALSE(fs->prefixHasObjects("Day 2"));
    EXPECT_TRUE(fs->prefixHasObjects(""));
    // writeData replaces: it is never conditional.
    EXPECT_TRUE(fs->writeData("Day 1/list.md5", "x"));
    EXPECT_EQ(fs->statChecked("Day 1/list.md5")->size, 1);
}

TEST_F(S3Server, CancelAbortsTheUpload) {
    if (!server_->managesUploads()) GTEST_SKIP() << "this S3 server cannot abort a multipart upload";
    const auto fs = make(1000, 5 * MiB);
    const std::string bytes = footage(11 * MiB, 5);
    std::int64_t sent = 0;
    EXPECT_THROW(fs->writeFile("D001.mov", dir_.write("D001.mov", bytes), static_cast<std::int64_t>(bytes.size()), 0,
                               nullptr, [&] { return sent > 5 * MiB; }, [&](std::int64_t n) { sent += n; }),
                 CopyCancelled);
    EXPECT_EQ(openUploads(), 0);
    EXPECT_FALSE(fs->existsChecked("D001.mov"));
    EXPECT_TRUE(fs->warningLines().empty());
}

}  // namespace
}  // namespace marlox
