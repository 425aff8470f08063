#include "destinations/s3/S3FS.h"

#include <gtest/gtest.h>

#include "FakeHttpServer.h"
#include "S3FSTestSupport.h"

namespace marlox {
namespace {

using test::bucketAt;
using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;

constexpr std::int64_t MiB = 1 << 20;

// A loopback port nobody listens on.
std::string unreachableEndpoint() {
    int port = 0;
    {
        FakeHttpServer server([](const FakeRequest&) { return FakeResponse{}; });
        port = server.port();
    }
    return "http://127.0.0.1:" + std::to_string(port);
}

TEST(S3FSPartSize, FollowsTheStoreLimits) {
    struct Case {
        std::int64_t objectSize, preferred;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {0, 16 * MiB, 16 * MiB},
        {1'000'000'000, 0, 5 * MiB},
        {-7, 0, 5 * MiB},
        {S3FS::maxObjectBytes, 16 * MiB, 525 * MiB},
        {S3FS::maxObjectBytes + 1, 16 * MiB, std::nullopt},
        {100, S3FS::maxPartBytes, S3FS::maxPartBytes},
        {100, S3FS::maxPartBytes + 1, std::nullopt},
        {100, 5 * MiB + 1, 6 * MiB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S3FS::partSize(c.objectSize, c.preferred), c.expected) << c.objectSize << " / " << c.preferred;
}

TEST(S3FSKeys, JoinNormalisedPrefixAndPathAsGiven) {
    struct Case {
        std::string prefix, rel, key;
    };
    const Case cases[] = {
        {"\\proj\\day1\\", "A001/clip.mov", "proj/day1/A001/clip.mov"},
        {"", "", ""},
        {"proj", "", "proj"},
        {"", "Card 1/./../x.mov", "Card 1/./../x.mov"},
        // A backslash is part of a file's name here, not a separator.
        {"/Mixed Case/", "a\\b", "Mixed Case/a\\b"},
    };
    for (const auto& c : cases) {
        const auto fs = bucketAt("http://127.0.0.1:9", S3FS::standardMultipartThreshold, S3FS::standardPartSize,
                                 "footage", c.prefix);
        EXPECT_EQ(fs->objectKey(c.rel), c.key) << c.prefix << " + " << c.rel;
        EXPECT_EQ(fs->displayPath(c.rel), c.key.empty() ? "s3://footage" : "s3://footage/" + c.key);
    }
}

// Two names never share one key: a name with an empty part is refused with the reason instead
// of being folded into the name without it.
TEST(S3FSKeys, NameWithAnEmptyPartIsRefused) {
    const auto fs = bucketAt("http://127.0.0.1:9", S3FS::standardMultipartThreshold, S3FS::standardPartSize,
                             "footage", "day1");
    for (const std::string rel : {"A001//clip.mov", "/A001/clip.mov", "A001/clip.mov/", "//"}) {
        SCOPED_TRACE(rel);
        try {
            (void)fs->objectKey(rel);
            FAIL() << "an empty key part must be refused";
        } catch (const S3Error& e) {
            EXPECT_NE(e.message().find("has an empty part"), std::string::npos) << e.message();
        }
        EXPECT_FALSE(fs->writeData(rel, "x"));
    }
    EXPECT_EQ(fs->objectKey("A001/clip.mov"), "day1/A001/clip.mov");
    // A folder may be named with a trailing slash.
    EXPECT_EQ(fs->displayPath("A001/"), "s3://footage/day1/A001");
}

TEST(S3FSEndpoint, AwsHostsByRegionAndRefusalsReported) {
    const auto aws = [](std::string region, std::optional<std::string> endpoint) {
        return S3FS(S3Config("i", "n", std::move(region), "b", "", "AK", std::move(endpoint)), "s", nullptr, 1, 1,
                    [] { return momentFromEpoch(0); });
    };
    const auto global = aws("us-east-1", std::nullopt);
    EXPECT_EQ(std::get<S3Endpoint>(global.endpoint()).origin(), "https://s3.amazonaws.com");
    EXPECT_EQ(global.signedRequest("GET", "k", {}, std::nullopt, {}).url, "https://s3.amazonaws.com/b/k");
    const auto regional = aws("eu-west-3", std::nullopt);
    EXPECT_EQ(std::get<S3Endpoint>(regional.endpoint()).origin(), "https://s3.eu-west-3.amazonaws.com");
    EXPECT_NE(regional.signedRequest("GET", "k", {}, std::nullopt, {}).headers.at(3).second.find("/eu-west-3/s3/"),
              std::string::npos);

    // The refusal every request repeats shows no secret pasted after the host.
    const auto pasted = aws("us-east-1", "https://minio.example/wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
    try {
        pasted.signedRequest("GET", "k", {}, std::nullopt, {});
        FAIL() << "a refused endpoint must refuse every request";
    } catch (const S3Error& e) {
        EXPECT_EQ(e.message(), "The S3 endpoint for this bucket was refused: The endpoint has a path; enter only the "
                               "host and port. The bucket and prefix have their own fields.");
    }

    const auto spaces = aws("us-east-1", "   ");
    ASSERT_TRUE(std::holds_alternative<S3Error>(spaces.endpoint()));
    try {
        spaces.signedRequest("GET", "k", {}, std::nullopt, {});
        FAIL() << "a refused endpoint must refuse every request";
    } catch (const S3Error& e) {
        EXPECT_TRUE(e.message().starts_with("The S3 endpoint for this bucket was refused: ")) << e.message();
        EXPECT_EQ(e.text().key(), "The S3 endpoint for this bucket was refused: %@");
    }
}

TEST(S3FSSignedRequest, EncodesKeySortsQueryAndSendsTheSignedHost) {
    const auto fs = bucketAt("http://127.0.0.1:9000");
    const S3Request request = fs->signedRequest("GET", "day 1/a+b.mov", {{"prefix", "x/"}, {"max-keys", "1"}, {"list-type", "2"}},
                                                std::nullopt, {{"If-None-Match", "*"}});
    EXPECT_EQ(request.url, "http://127.0.0.1:9000/footage/day%201/a%2Bb.mov?list-type=2&max-keys=1&prefix=x%2F");
    ASSERT_GE(request.headers.size(), 5u);
    EXPECT_EQ(request.headers[0], (AWSV4::Header{"Host", "127.0.0.1:9000"}));
    EXPECT_EQ(request.headers[1], (AWSV4::Header{"x-amz-date", "20231114T221320Z"}));
    EXPECT_EQ(request.headers[2].first, "x-amz-content-sha256");
    EXPECT_EQ(request.headers[2].second, AWSV4::sha256Hex(std::string_view()));
    EXPECT_EQ(request.headers[3].first, "Authorization");
    EXPECT_NE(request.headers[3].second.find("SignedHeaders=host;if-none-match;x-amz-content-sha256;x-amz-date"),
              std::string::npos)
        << request.headers[3].second;
    EXPECT_EQ(request.headers[4], (AWSV4::Header{"If-None-Match", "*"}));
    EXPECT_EQ(request.timeoutSeconds, 60);

    const S3Request root = fs->signedRequest("GET", "", {}, std::nullopt, {});
    EXPECT_EQ(root.url, "http://127.0.0.1:9000/footage");

    // Parameters in the order of their encoded names, a repeated name by value.
    const S3Request sorted =
        fs->signedRequest("GET", "", {{"~a", "1"}, {"p", "b"}, {"\u00e9", "2"}, {"p", "a"}}, std::nullopt, {});
    EXPECT_EQ(sorted.url, "http://127.0.0.1:9000/footage?%C3%A9=2&p=a&p=b&~a=1");
    // The key is sent byte for byte: an empty part is not dropped.
    EXPECT_EQ(fs->signedRequest("GET", "a//b", {}, std::nullopt, {}).url, "http://127.0.0.1:9000/footage/a//b");
}

TEST(S3FSSignedRequest, PathAndQueryReachTheServerAsSigned) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse{404, {}, ""}; });
    const auto fs = bucketAt(server.endpoint());
    EXPECT_FALSE(fs->existsChecked("Card 1/./../A+B.mov"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].target, "/footage/Card%201/./../A%2BB.mov");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[0].raw.find(test::testSecret), std::string::npos);
}

TEST(S3FSRejectsConditionalHeader, TellsMissingSupportFromARealRefusal) {
    const std::string notImplemented = "<Error><Code>NotImplemented</Code></Error>";
    const std::string other = "<Error><Code>AccessDenied</Code></Error>";
    struct Case {
        long status;
        std::string body;
        bool expected;
    };
    const Case cases[] = {
        {501, "", true},          {412, notImplemented, false}, {409, notImplemented, false},
        {400, notImplemented, true}, {400, other, false},      {403, "", false},
        {500, notImplemented, false}, {200, notImplemented, false}, {400, "\xff<Code>NotImplemented</Code>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S3FS::rejectsConditionalHeader(c.status, c.body), c.expected) << c.status << " " << c.body;
}

TEST(S3FSXmlElementText, LiteralFirstElementTrimmed) {
    EXPECT_EQ(S3FS::xmlElementText("<a><Code>\n  X &amp; Y \n</Code><Code>2</Code></a>", "Code"), "X &amp; Y");
    EXPECT_EQ(S3FS::xmlElementText("<Code a=\"1\">X</Code>", "Code"), std::nullopt);
    EXPECT_EQ(S3FS::xmlElementText("<code>X</code>", "Code"), std::nullopt);
    EXPECT_EQ(S3FS::xmlElementText("<Code>X", "Code"), std::nullopt);
    EXPECT_EQ(S3FS::xmlElementText("<Code></Code>", "Code"), "");
}

TEST(S3FSExistingObjectText, NamesTheKeyAndCarriesTheReason) {
    const EngineText text = S3FS::existingObjectText("day1/A001.mov");
    EXPECT_EQ(text.key(), "cannot put %@ into place: %@");
    EXPECT_EQ(text.english(), "cannot put day1/A001.mov into place: a file appeared at that path while "
                              "this one was being written; it was left in place");
    // Shown with the key isolated, so it reads right inside a right-to-left sentence.
    EXPECT_NE(text.app().find("\u2068day1/A001.mov\u2069"), std::string::npos) << text.app();
}

TEST(S3FSStat, HeadAnswers) {
    struct Case {
        FakeResponse answer;
        std::optional<DestStat> stat;  // none with `throws` false: absent
        bool throws;
    };
    const Case cases[] = {
        {{200, {{"Content-Length", "1234"}}, "", false}, DestStat{1234, -1, true}, false},
        {{200, {}, "", false}, DestStat{-1, -1, true}, false},
        {{404, {}, "", false}, std::nullopt, false},
        {{403, {}, "", false}, std::nullopt, true},
        {{301, {{"Location", "http://elsewhere/"}}, "", false}, std::nullopt, true},
        {{204, {}, "", false}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        FakeHttpServer server([&](const FakeRequest&) { return c.answer; });
        const auto fs = bucketAt(server.endpoint());
        SCOPED_TRACE(c.answer.status);
        if (c.throws) {
            try {
                fs->statChecked("a.mov");
                ADD_FAILURE() << "expected a refusal";
            } catch (const S3Error& e) {
                EXPECT_EQ(e.message(), "HEAD a.mov → HTTP " + std::to_string(c.answer.status) +
                                           ": the store would not say whether an object is already there");
            }
            EXPECT_THROW(fs->existsChecked("a.mov"), S3Error);
            EXPECT_FALSE(fs->exists("a.mov"));
            EXPECT_EQ(fs->stat("a.mov"), std::nullopt);
        } else {
            EXPECT_EQ(fs->statChecked("a.mov"), c.stat);
            EXPECT_EQ(fs->exists("a.mov"), c.stat.has_value());
        }
    }
}

TEST(S3FSStat, UnreachableStoreIsAbsentUnlessChecked) {
    const auto fs = bucketAt(unreachableEndpoint());
    EXPECT_FALSE(fs->exists("a.mov"));
    EXPECT_EQ(fs->stat("a.mov"), std::nullopt);
    EXPECT_THROW(fs->existsChecked("a.mov"), S3TransportError);
    EXPECT_THROW(fs->statChecked("a.mov"), S3TransportError);
}

TEST(S3FSListing, AnswersFromKeyCountOrContents) {
    struct Case {
        FakeResponse answer;
        std::optional<bool> expected;  // none: refused
        std::string message;
    };
    const Case cases[] = {
        {{200, {}, "<ListBucketResult><KeyCount>0</KeyCount></ListBucketResult>"}, false, ""},
        {{200, {}, "<ListBucketResult><KeyCount>\n 1 \n</KeyCount></ListBucketResult>"}, true, ""},
        {{200, {}, "<ListBucketResult><Contents><Key>a</Key></Contents></ListBucketResult>"}, true, ""},
        {{200, {}, "<ListBucketResult><KeyCount>x</KeyCount></ListBucketResult>"}, false, ""},
        {{200, {}, "<html><body>Welcome</body></html>"}, std::nullopt,
         "listing the bucket returned something that is not a listing"},
        {{403, {}, "<Error/>"}, std::nullopt, "listing the bucket answered HTTP 403"},
    };
    for (const auto& c : cases) {
        FakeHttpServer server([&](const FakeRequest&) { return c.answer; });
        const auto fs = bucketAt(server.endpoint(), S3FS::standardMultipartThreshold, S3FS::standardPartSize, "footage",
                                 "proj");
        if (c.expected) {
            EXPECT_EQ(fs->prefixHasObjects("Day 1"), *c.expected) << c.answer.body;
        } else {
            try {
                fs->prefixHasObjects("Day 1");
                ADD_FAILURE() << "expected a refusal for " << c.answer.body;
            } catch (const S3Error& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/footage?list-type=2&max-keys=1&prefix=proj%2FDay%201%2F");
    }
}

TEST(S3FSSlots, AnswersWithoutAnyRequest) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse{500, {}, ""}; });
    const auto fs = bucketAt(server.endpoint(), 100, 7 * MiB);
    fs->mkdir("a/b", 123);
    fs->syncDirectory("a/b");
    EXPECT_FALSE(fs->reusesManifest());
    EXPECT_FALSE(fs->mtimeReliable());
    EXPECT_FALSE(fs->supportsMove());
    EXPECT_FALSE(fs->supportsConcurrentVerify());
    EXPECT_EQ(fs->chunkBytes(), 7 * MiB);
    EXPECT_EQ(fs->readableSidecarRoots(), std::nullopt);
    try {
        fs->openWrite("a", "/nonexistent", 1, 0);
        ADD_FAILURE();
    } catch (const SimpleDestError& e) {
        EXPECT_EQ(e.text().english(), "this destination cannot be written from an external read stream");
    }
    try {
        fs->moveFile("a", "/nonexistent", 0);
        ADD_FAILURE();
    } catch (const SimpleDestError& e) {
        EXPECT_EQ(e.text().english(), "move not supported by this destination");
    }
    const auto outcome = fs->writeFingerprint("a", ChecksumKind::xxh128, "00", CopyMode::verified);
    const auto* na = std::get_if<Fingerprint::WriteOutcome::NotApplicable>(&outcome.value());
    ASSERT_NE(na, nullptr);
    EXPECT_TRUE(na->reason.english().starts_with("an S3 destination holds no extended attributes")) << na->reason.english();
    EXPECT_TRUE(server.requests().empty());
}

TEST(S3FSSlots, UncachedCopyStartsItsOwnConditionalMemory) {
    const auto fs = bucketAt("http://127.0.0.1:9", 100, 6 * MiB);
    fs->conditional()->markUnsupported();
    const auto copy = std::dynamic_pointer_cast<S3FS>(fs->withUncachedSourceReads());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->uncachedSourceReads());
    EXPECT_FALSE(copy->conditional()->unsupported());
    EXPECT_EQ(copy->multipartThreshold(), 100);
    EXPECT_EQ(copy->chunkBytes(), 6 * MiB);
    EXPECT_EQ(copy->config(), fs->config());
}

}  // namespace
}  // namespace marlox
