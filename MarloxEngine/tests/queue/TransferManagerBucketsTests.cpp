// Bucket destinations in the queue: folder reservation by listing, the check before the run and
// runs through the bucket file system, against a local S3 server where one can start.
#include <gtest/gtest.h>

#include "QueueFixture.h"
#include "S3FSTestSupport.h"
#include "S3TestServer.h"
#include "destinations/s3/S3FS.h"
#include "text/Bidi.h"

namespace marlox {
namespace {

using test::QueueFixture;
using test::S3TestServer;

const std::string noCredentials = "no credentials are registered for this bucket";

std::string holdsObjects(const std::string& base, const std::string& chosen) {
    return "“" + Bidi::isolated(base) + "” already holds objects in this bucket from an earlier offload, so this one "
           "goes to “" + Bidi::isolated(chosen) + "”";
}

std::string beingWritten(const std::string& base, const std::string& chosen) {
    return "“" + Bidi::isolated(base) + "” is already being written by another transfer in this session, so this one "
           "goes to “" + Bidi::isolated(chosen) + "”";
}

std::string occupiedRefusal(const std::string& name) {
    return "“" + name + "” in the bucket already holds objects from another offload, so this transfer "
           "was not started rather than write into it. Remove it and add the card again to give it a folder of its own.";
}

std::optional<std::string> separateReason(TransferManager& q, const std::string& id) {
    auto decision = q.continuationDecision(id);
    if (!decision || decision->kind() != Continuation::Decision::Kind::separateFolder) return std::nullopt;
    return decision->refusal();
}

// MARK: Without a server

TEST(TransferManagerBuckets, UnregisteredBucketIsNotedAtReservationAndRefusedAtRun) {
    QueueFixture env;
    env.q().add({env.pair("A001", "s3://nowhere/day1")}, QueueFixture::options());
    ASSERT_EQ(env.q().transfers().size(), 1u);
    const Transfer queued = env.at(0);
    EXPECT_EQ(queued.destName, "A001");
    const auto note = env.q().unverifiedBucketFolder("s3://nowhere/day1", "A001");
    ASSERT_TRUE(note);
    EXPECT_NE(note->english().find(noCredentials), std::string::npos) << note->english();
    EXPECT_NE(note->english().find("The bucket could not be checked for an existing “A001” folder (" + noCredentials + ")"),
              std::string::npos);

    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::failed);
    ASSERT_TRUE(env.at(0).failure);
    EXPECT_NE(env.at(0).failure->english().find(noCredentials), std::string::npos);
    EXPECT_TRUE(env.runner->calls().empty()) << "nothing may be written after a refusal";
    // The note stays, so a restart is examined again.
    EXPECT_TRUE(env.q().unverifiedBucketFolder("s3://nowhere/day1", "A001"));
}

TEST(TransferManagerBuckets, EveryNameTakenEndsOnTheLastNameWithANote) {
    QueueFixture env;
    const std::string root = "s3://nowhere";
    // Each reservation holds its name (empty holder), so the next one moves on without listing.
    for (int i = 1; i <= 999; ++i) {
        const auto reservation = env.q().reserveBucketFolder("A001", root);
        ASSERT_EQ(reservation.name, i == 1 ? std::string("A001") : "A001 " + std::to_string(i));
    }
    const auto last = env.q().reserveBucketFolder("A001", root);
    EXPECT_EQ(last.name, "A001 999");
    const auto note = env.q().unverifiedBucketFolder(root, "A001 999");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->english(), "No free folder name was found in the bucket for “A001” (every name up to “A001 999” is "
                               "taken), so this transfer was not started.");
}

TEST(TransferManagerBuckets, LocalDestinationHasNoCheckAndNoBucketFileSystem) {
    QueueFixture env;
    const std::string root = env.localRoot("drive");
    env.q().add({env.pair("A001", root)}, QueueFixture::options());
    EXPECT_FALSE(env.q().bucketRefusal(env.at(0)));
    EXPECT_EQ(env.q().bucketFileSystem(root), nullptr);
    env.settle();
    ASSERT_EQ(env.runner->calls().size(), 1u);
    EXPECT_FALSE(env.runner->calls()[0].hadDestFS);
    EXPECT_EQ(env.at(0).state, TransferState::done);
}

TEST(TransferManagerBuckets, BucketFileSystemUsesTheRegisteredSettingOrTheRegionDefault) {
    QueueFixture env;
    struct Case {
        std::string region;
        std::optional<std::string> endpoint;
        std::string host;
        std::string scheme;
    };
    const std::vector<Case> cases{
        {"us-east-1", std::nullopt, "s3.amazonaws.com", "https"},
        {"eu-west-1", std::string(), "s3.eu-west-1.amazonaws.com", "https"},
        {"us-east-1", std::string("http://127.0.0.1:9000"), "127.0.0.1", "http"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region + " " + c.endpoint.value_or("(none)"));
        S3Config config("id", "name", c.region, "media", "day1", test::testAccessKey);
        config.endpoint = c.endpoint;  // kept present even when empty, as a stored setting may be
        env.q().settings.s3Endpoints["s3://media/day1"] = {config, test::testSecret};
        const auto fs = std::dynamic_pointer_cast<S3FS>(env.q().bucketFileSystem("s3://media/day1"));
        ASSERT_TRUE(fs);
        const auto* endpoint = std::get_if<S3Endpoint>(&fs->endpoint());
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(endpoint->host, c.host);
        EXPECT_EQ(endpoint->scheme, c.scheme);
        EXPECT_EQ(fs->multipartThreshold(), 64LL << 20);
        EXPECT_EQ(fs->configuredPartSize(), 16LL << 20);
        EXPECT_FALSE(fs->uncachedSourceReads());
    }
    EXPECT_EQ(env.q().bucketFileSystem("s3://other"), nullptr) << "a root without an endpoint gets none";
}

// MARK: Against a local S3 server

class TransferManagerBucketServer : public test::S3BucketSuite {
protected:
    void SetUp() override {
        makeBucket("queue");
        root_ = "s3://" + bucket_ + "/day1";
    }

    // The bucket as the queue addresses it (prefix "day1").
    std::shared_ptr<S3FS> store() const { return bucketFS("day1"); }
    S3Config config() const { return bucketConfig("day1"); }
    void registerEndpoint(QueueFixture& env) const {
        env.q().settings.s3Endpoints[root_] = {config(), server_->secret()};
    }
    void putObject(const std::string& rel) const { ASSERT_TRUE(store()->writeData(rel, "earlier offload")); }

    std::string root_;
};

TEST_F(TransferManagerBucketServer, FolderOfAnEarlierOffloadIsAvoided) {
    putObject("A001/clip.mov");
    QueueFixture env;
    registerEndpoint(env);
    env.q().add({env.pair("A001", root_)}, QueueFixture::options());
    EXPECT_EQ(env.at(0).destName, "A001 2");
    EXPECT_EQ(separateReason(env.q(), env.at(0).id), holdsObjects("A001", "A001 2"));
    EXPECT_FALSE(env.q().unverifiedBucketFolder(root_, "A001 2"));
}

TEST_F(TransferManagerBucketServer, SecondQueuedTransferSeesTheFirstsClaimWithoutListing) {
    QueueFixture env;
    registerEndpoint(env);
    env.q().add({env.pair("A001", root_)}, QueueFixture::options());
    env.q().add({env.pair("A001", root_)}, QueueFixture::options());
    ASSERT_EQ(env.q().transfers().size(), 2u);
    EXPECT_EQ(env.at(0).destName, "A001");
    EXPECT_FALSE(separateReason(env.q(), env.at(0).id));
    EXPECT_EQ(env.at(1).destName, "A001 2");
    EXPECT_EQ(separateReason(env.q(), env.at(1).id), beingWritten("A001", "A001 2"));
}

TEST_F(TransferManagerBucketServer, ClaimAndEarlierObjectsTogetherGiveTheHoldsObjectsSentence) {
    putObject("A001 2/clip.mov");
    QueueFixture env;
    registerEndpoint(env);
    env.q().add({env.pair("A001", root_)}, QueueFixture::options());
    env.q().add({env.pair("A001", root_)}, QueueFixture::options());
    EXPECT_EQ(env.at(1).destName, "A001 3");
    EXPECT_EQ(separateReason(env.q(), env.at(1).id), holdsObjects("A001", "A001 3"));
}

TEST_F(TransferManagerBucketServer, UnconfirmedFolderFoundEmptyAtRunTimeIsWrittenThroughTheBucket) {
    QueueFixture env;  // no endpoint yet: the reservation cannot list
    env.q().add({env.pair("A001", root_)}, QueueFixture::options());
    ASSERT_TRUE(env.q().unverifiedBucketFolder(root_, "A001"));
    registerEndpoint(env);
    env.runner->onDestFS = [](DestinationFS& fs, const std::string& folder) {
        fs.writeData(folder + "/clip.mov", "footage");
    };

    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::done);
    EXPECT_FALSE(env.q().unverifiedBucketFolder(root_, "A001"));
    ASSERT_EQ(env.runner->calls().size(), 1u);
    EXPECT_TRUE(env.runner->calls()[0].hadDestFS);
    EXPECT_EQ(env.runner->calls()[0].destDisplay, "s3://" + bucket_ + "/day1/A001");
    EXPECT_TRUE(store()->exists("A001/clip.mov"));
}

TEST_F(TransferManagerBucketServer, UnconfirmedFolderHoldingObjectsAtRunTimeIsRefused) {
    QueueFixture env;
    env.q().add({env.pair("A001", root_)}, QueueFixture::options());
    putObject("A001/other.mov");
    registerEndpoint(env);

    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::failed);
    ASSERT_TRUE(env.at(0).failure);
    EXPECT_EQ(env.at(0).failure->english(), occupiedRefusal("A001"));
    EXPECT_TRUE(env.runner->calls().empty());
    EXPECT_TRUE(env.q().unverifiedBucketFolder(root_, "A001")) << "kept for a restart to examine again";
}

}  // namespace
}  // namespace marlox
