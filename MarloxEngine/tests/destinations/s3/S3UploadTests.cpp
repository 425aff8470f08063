// Uploads against a scripted store: the error shapes a real server will not give on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "FakeHttpServer.h"
#include "Footage.h"
#include "S3FSTestSupport.h"
#include "TempDir.h"
#include "destinations/s3/S3FS.h"
#include "io/CopyPipeline.h"

namespace marlox {
namespace {

using marlox::test::footage;
using test::bucketAt;
using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;
using test::TempDir;

constexpr std::int64_t MiB = 1 << 20;

// A store with one knob per answer. Every request is recorded by the server.
struct Store {
    FakeResponse conditionalPut{200, {}, ""};
    FakeResponse plainPut{200, {}, ""};
    FakeResponse initiate{200, {}, "<InitiateMultipartUploadResult><UploadId>UP-1</UploadId></InitiateMultipartUploadResult>"};
    int partStatus = 200;
    std::function<std::optional<std::string>(int)> partETag = [](int n) {
        return std::optional<std::string>("\"etag-" + std::to_string(n) + "\"");
    };
    FakeResponse conditionalComplete{200, {}, "<CompleteMultipartUploadResult><Key>k</Key></CompleteMultipartUploadResult>"};
    std::optional<FakeResponse> plainComplete;  // as the conditional one when none
    std::optional<FakeResponse> head;           // by default 200 with the bytes of the parts
    int deleteStatus = 204;

    std::atomic<std::int64_t> partBytes{0};

    FakeResponse answer(const FakeRequest& r) {
        const bool conditional = r.header("If-None-Match").has_value();
        const std::string query = r.query();
        if (r.method == "PUT" && query.starts_with("partNumber=")) {
            partBytes += static_cast<std::int64_t>(r.body.size());
            FakeResponse out{partStatus, {}, ""};
            const int number = std::stoi(query.substr(11));
            if (const auto etag = partETag(number)) out.headers.emplace_back("ETag", *etag);
            return out;
        }
        if (r.method == "PUT") return conditional ? conditionalPut : plainPut;
        if (r.method == "POST" && query == "uploads=") return initiate;
        if (r.method == "POST") return conditional || !plainComplete ? conditionalComplete : *plainComplete;
        if (r.method == "HEAD")
            return head.value_or(FakeResponse{200, {{"Content-Length", std::to_string(partBytes.load())}}, "", false});
        if (r.method == "DELETE") return FakeResponse{deleteStatus, {}, ""};
        return FakeResponse{500, {}, ""};
    }
};

struct Upload {
    TempDir dir;
    Store store;
    FakeHttpServer server{[this](const FakeRequest& r) { return store.answer(r); }};

    std::shared_ptr<S3FS> bucket(std::int64_t threshold = 1000, std::int64_t partSize = 5 * MiB) {
        return bucketAt(server.endpoint(), threshold, partSize);
    }
    std::filesystem::path source(const std::string& bytes) { return dir.write("src.bin", bytes); }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
        return out;
    }
};

// The English wording of what writeFile threw, or "" when it returned.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const S3Error& e) {
        return e.message();
    } catch (const CopyCancelled&) {
        return "<cancelled>";
    } catch (const std::exception& e) {
        return std::string("<other> ") + e.what();
    }
    return "";
}

TEST(S3UploadSingle, ConditionalPutOfTheWholeSourceHashedAsRead) {
    Upload u;
    const auto fs = u.bucket(1000);
    const std::string bytes = footage(1000);
    const auto hasher = Hashing::makeHasher(HashAlgorithm::xxh128);
    std::int64_t progress = 0;
    fs->writeFile("day1/A001.mov", u.source(bytes), 1000, 0, hasher, [] { return false; },
                  [&](std::int64_t n) { progress += n; });
    const auto requests = u.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/footage/day1/A001.mov");
    EXPECT_EQ(requests[0].header("If-None-Match"), "*");
    EXPECT_EQ(requests[0].body, bytes);
    EXPECT_EQ(requests[0].header("x-amz-content-sha256"), AWSV4::sha256Hex(bytes));
    EXPECT_EQ(requests[0].raw.find(test::testSecret), std::string::npos);
    EXPECT_EQ(hasher->finalizeHex(), XXH3_128::hashHex(bytes));
    EXPECT_EQ(progress, 1000);
}

TEST(S3UploadSingle, UncachedSourceReadsSendTheSameBytesAndShareTheNotices) {
    Upload u;
    u.store.conditionalPut = {501, {}, ""};
    const auto fs = u.bucket();
    const auto uncached = fs->withUncachedSourceReads();
    const std::string bytes = footage(999);
    testing::internal::CaptureStderr();
    uncached->writeFile("k", u.source(bytes), 999, 0, nullptr, nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    const auto requests = u.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, bytes);
    // What the uncached copy learnt is shown with the transfer that made it.
    EXPECT_EQ(fs->warningLines().size(), 1u);
}

TEST(S3UploadSingle, EmptySourceIsOneEmptyPut) {
    Upload u;
    u.bucket()->writeFile("empty", u.source(""), 0, 0, nullptr, nullptr, nullptr);
    const auto requests = u.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Content-Length"), "0");
    EXPECT_EQ(requests[0].header("If-None-Match"), "*");
}

TEST(S3UploadSingle, RefusalsByStatus) {
    struct Case {
        int status;
        std::string message;
    };
    const std::string existing =
        "cannot put k into place: a file appeared at that path while this one was being written; it was "
        "left in place";
    const Case cases[] = {{412, existing}, {409, existing}, {403, "PUT k → HTTP 403"},
                          {500, "PUT k → HTTP 500"}};
    for (const auto& c : cases) {
        Upload u;
        u.store.conditionalPut = {c.status, {}, "<Error><Code>Whatever</Code></Error>"};
        const auto fs = u.bucket();
        EXPECT_EQ(failureOf([&] { fs->writeFile("k", u.source("abc"), 3, 0, nullptr, nullptr, nullptr); }), c.message);
        EXPECT_EQ(u.server.requests().size(), 1u) << "no resend after a real refusal";
        EXPECT_TRUE(fs->warningLines().empty());
    }
}

TEST(S3UploadSingle, SourceOfAnotherLengthIsNotSent) {
    Upload u;
    const auto fs = u.bucket();
    EXPECT_EQ(failureOf([&] { fs->writeFile("k", u.source("abcd"), 3, 0, nullptr, nullptr, nullptr); }),
              "k: the source gave 4 of 3 bytes (it changed or became unreadable during the upload), not "
              "uploaded");
    EXPECT_TRUE(u.server.requests().empty());
}

TEST(S3UploadSingle, MissingSourceIsThePlatformError) {
    Upload u;
    EXPECT_THROW(u.bucket()->writeFile("k", u.dir / "missing", 3, 0, nullptr, nullptr, nullptr), PosixError);
    EXPECT_TRUE(u.server.requests().empty());
}

TEST(S3UploadConditional, UnsupportedConditionFallsBackOnceAndIsShownWithTheTransfer) {
    const FakeResponse rejections[] = {
        {501, {}, ""},
        {400, {}, "<Error><Code>NotImplemented</Code><Message>no</Message></Error>"},
    };
    for (const auto& rejection : rejections) {
        Upload u;
        u.store.conditionalPut = rejection;
        const auto fs = u.bucket();
        const auto copy = std::make_shared<S3FS>(*fs);  // copies share what the store taught them
        testing::internal::CaptureStderr();
        fs->writeFile("a", u.source("abc"), 3, 0, nullptr, nullptr, nullptr);
        fs->writeFile("b", u.source("abc"), 3, 0, nullptr, nullptr, nullptr);
        copy->writeFile("c", u.source("abc"), 3, 0, nullptr, nullptr, nullptr);
        const std::string errors = testing::internal::GetCapturedStderr();

        const auto requests = u.server.requests();
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_TRUE(requests[0].header("If-None-Match"));
        for (std::size_t i = 1; i < requests.size(); ++i)
            EXPECT_FALSE(requests[i].header("If-None-Match")) << i;
        EXPECT_EQ(errors, "S3: footage answered HTTP " + std::to_string(rejection.status) +
                              " to a conditional PUT (If-None-Match), so this endpoint does not support it; uploads to "
                              "it fall back to a plain write that can replace an object put at the same key between "
                              "the check and the write\n");
        EXPECT_EQ(errors.find(test::testSecret), std::string::npos);
        const auto warnings = fs->warningLines();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].english().find("does not support it"), std::string::npos);
        EXPECT_EQ(copy->warningLines(), warnings);
    }
}

TEST(S3UploadMultipart, PartsInOrderThenConditionalCompletionAndConfirmation) {
    Upload u;
    const auto fs = u.bucket(5 * MiB, 5 * MiB);
    const std::string bytes = footage(11 * MiB + 5);
    const auto hasher = Hashing::makeHasher(HashAlgorithm::md5);
    std::int64_t progress = 0;
    fs->writeFile("clip.mov", u.source(bytes), static_cast<std::int64_t>(bytes.size()), 0, hasher, nullptr,
                  [&](std::int64_t n) { progress += n; });
    EXPECT_EQ(u.methods(), (std::vector<std::string>{
                               "POST /footage/clip.mov?uploads=",
                               "PUT /footage/clip.mov?partNumber=1&uploadId=UP-1",
                               "PUT /footage/clip.mov?partNumber=2&uploadId=UP-1",
                               "PUT /footage/clip.mov?partNumber=3&uploadId=UP-1",
                               "POST /footage/clip.mov?uploadId=UP-1",
                               "HEAD /footage/clip.mov",
                           }));
    const auto requests = u.server.requests();
    EXPECT_EQ(requests[1].body, bytes.substr(0, 5 * MiB));
    EXPECT_EQ(requests[3].body, bytes.substr(10 * MiB));
    for (const std::size_t i : {0, 1, 2, 3, 5}) EXPECT_FALSE(requests[i].header("If-None-Match")) << i;
    EXPECT_EQ(requests[4].header("If-None-Match"), "*");
    EXPECT_EQ(requests[4].body,
              "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"etag-1\"</ETag></Part><Part><PartNumber>"
              "2</PartNumber><ETag>\"etag-2\"</ETag></Part><Part><PartNumber>3</PartNumber><ETag>\"etag-3\"</ETag>"
              "</Part></CompleteMultipartUpload>");
    const auto expected = Hashing::makeHasher(HashAlgorithm::md5);
    expected->update(std::string_view(bytes));
    EXPECT_EQ(hasher->finalizeHex(), expected->finalizeHex());
    EXPECT_EQ(progress, static_cast<std::int64_t>(bytes.size()));
}

TEST(S3Upload, ASourceWrittenToDuringTheUploadIsNeverPublished) {
    for (const bool multipart : {false, true}) {
        SCOPED_TRACE(multipart ? "multipart" : "single PUT");
        Upload u;
        const auto fs = u.bucket(5 * MiB, 5 * MiB);
        const std::string bytes = footage(multipart ? 11 * MiB : 4000);
        const auto src = u.source(bytes);
        bool written = false;
        const std::string failure = failureOf([&] {
            fs->writeFile("clip.mov", src, static_cast<std::int64_t>(bytes.size()), 0, nullptr, nullptr,
                          [&](std::int64_t) {
                              if (written) return;
                              written = true;
                              std::ofstream(src, std::ios::binary | std::ios::in | std::ios::out) << 'z';  // same size
                          });
        });
        EXPECT_TRUE(written);
        EXPECT_EQ(failure, "<other> the source changed while it was being copied");
        for (const std::string& request : u.methods()) {
            EXPECT_NE(request, "PUT /footage/clip.mov") << "the object was published";
            EXPECT_NE(request, "POST /footage/clip.mov?uploadId=UP-1") << "the upload was completed";
        }
    }
}

TEST(S3UploadMultipart, ThresholdDecidesTheWay) {
    for (const std::int64_t size : {1000, 1001}) {
        Upload u;
        u.bucket(1000)->writeFile("k", u.source(footage(static_cast<std::size_t>(size))), size, 0, nullptr, nullptr,
                                  nullptr);
        EXPECT_EQ(u.server.requests().size(), size == 1000 ? 1u : 4u) << size;
    }
}

TEST(S3UploadMultipart, ETagsMissingOrWithAmpersand) {
    Upload u;
    u.store.partETag = [](int n) -> std::optional<std::string> {
        if (n == 1) return std::nullopt;
        return "\"a&b<c>\"";
    };
    const std::string bytes = footage(5 * MiB + 1);
    u.bucket()->writeFile("k", u.source(bytes), static_cast<std::int64_t>(bytes.size()), 0, nullptr, nullptr, nullptr);
    const auto requests = u.server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].body,
              "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"part1\"</ETag></Part><Part><PartNumber>"
              "2</PartNumber><ETag>\"a&amp;b<c>\"</ETag></Part></CompleteMultipartUpload>");
}

TEST(S3UploadMultipart, FailuresAfterCreationAbort) {
    const std::string existing =
        "cannot put k into place: a file appeared at that path while this one was being written; it was "
        "left in place";
    struct Case {
        std::string name;
        std::function<void(Store&)> script;
        std::string message;
        bool aborts = true;
    };
    const std::vector<Case> cases = {
        {"complete 412", [](Store& s) { s.conditionalComplete = {412, {}, ""}; }, existing},
        {"complete 409", [](Store& s) { s.conditionalComplete = {409, {}, ""}; }, existing},
        {"precondition inside 200",
         [](Store& s) { s.conditionalComplete = {200, {}, "<Error><Code>PreconditionFailed</Code></Error>"}; }, existing},
        {"error inside 200",
         [](Store& s) {
             s.conditionalComplete = {200, {}, "<Error><Code>InternalError</Code><Message>try again</Message></Error>"};
         },
         "CompleteMultipartUpload returned an error inside HTTP 200: InternalError: try again"},
        {"error inside 200 without code",
         [](Store& s) { s.conditionalComplete = {200, {}, "<Error></Error>"}; },
         "CompleteMultipartUpload returned an error inside HTTP 200: unknown"},
        {"empty 200", [](Store& s) { s.conditionalComplete = {200, {}, ""}; },
         "CompleteMultipartUpload returned HTTP 200 without a completion result (0 bytes), not treated as delivered"},
        {"complete 500", [](Store& s) { s.conditionalComplete = {500, {}, ""}; }, "CompleteMultipartUpload → HTTP 500"},
        {"part 500", [](Store& s) { s.partStatus = 500; }, "UploadPart 1 → HTTP 500"},
        {"head 404", [](Store& s) { s.head = FakeResponse{404, {}, "", false}; },
         "k: after completion the store reports HTTP 404, not the 1001 bytes sent"},
        {"head without length", [](Store& s) { s.head = FakeResponse{200, {}, "", false}; },
         "k: after completion the store reports no bytes, not the 1001 bytes sent"},
        {"head other length", [](Store& s) { s.head = FakeResponse{200, {{"Content-Length", "1000"}}, "", false}; },
         "k: after completion the store reports 1000 bytes, not the 1001 bytes sent"},
        {"initiate 403", [](Store& s) { s.initiate = {403, {}, ""}; }, "multipart initiate failed (HTTP 403)", false},
        {"initiate without id", [](Store& s) { s.initiate = {200, {}, "<X/>"}; }, "multipart initiate failed (HTTP 200)",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Upload u;
        c.script(u.store);
        u.store.deleteStatus = 404;  // gone already counts as aborted
        const auto fs = u.bucket();
        EXPECT_EQ(failureOf([&] { fs->writeFile("k", u.source(footage(1001)), 1001, 0, nullptr, nullptr, nullptr); }),
                  c.message);
        const auto methods = u.methods();
        ASSERT_FALSE(methods.empty());
        EXPECT_EQ(methods.back() == "DELETE /footage/k?uploadId=UP-1", c.aborts) << methods.back();
    }
}

TEST(S3UploadMultipart, SourceOfAnotherLengthSendsWhatItReadThenAborts) {
    struct Case {
        std::size_t actual;
        std::int64_t size;
        std::size_t parts;
    };
    for (const Case c : {Case{0, 2000, 1}, Case{1500, 2000, 1}, Case{2500, 2000, 1}}) {
        Upload u;
        const auto fs = u.bucket();
        EXPECT_EQ(failureOf([&] { fs->writeFile("k", u.source(footage(c.actual)), c.size, 0, nullptr, nullptr, nullptr); }),
                  "k: the source gave " + std::to_string(c.actual) + " of " + std::to_string(c.size) +
                      " bytes (it changed or became unreadable during the upload), not completed");
        const auto requests = u.server.requests();
        ASSERT_EQ(requests.size(), 2 + c.parts);
        EXPECT_EQ(requests[1].body.size(), c.actual);
        EXPECT_EQ(requests.back().method, "DELETE");
    }
}

TEST(S3UploadMultipart, CancelAbortsAndStaysACancel) {
    for (const int deleteStatus : {204, 500}) {
        Upload u;
        u.store.deleteStatus = deleteStatus;
        const auto fs = u.bucket(1000, 5 * MiB);
        const std::string bytes = footage(6 * MiB);
        testing::internal::CaptureStderr();
        // Answers true after the first part has gone.
        const std::string outcome = failureOf([&] {
            fs->writeFile("k", u.source(bytes), static_cast<std::int64_t>(bytes.size()), 0, nullptr,
                          [&] { return u.store.partBytes > 0; }, nullptr);
        });
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome, "<cancelled>");
        EXPECT_EQ(u.methods().back(), "DELETE /footage/k?uploadId=UP-1");
        EXPECT_EQ(u.methods().size(), 3u);
        if (deleteStatus == 500) {
            EXPECT_EQ(errors, "S3: canceled upload of k could not be aborted (AbortMultipartUpload → HTTP 500); its "
                              "parts remain in the bucket until a lifecycle rule removes them\n");
            const auto warnings = fs->warningLines();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].english(),
                      "canceled upload of k could not be aborted (AbortMultipartUpload → HTTP 500); its "
                      "parts remain in the bucket until a lifecycle rule removes them");
        } else {
            EXPECT_EQ(errors, "");
            EXPECT_TRUE(fs->warningLines().empty());
        }
    }
}

TEST(S3UploadMultipart, FailedAbortJoinsTheFailure) {
    Upload u;
    u.store.partStatus = 503;
    u.store.deleteStatus = 403;
    const auto fs = u.bucket();
    EXPECT_EQ(failureOf([&] { fs->writeFile("k", u.source(footage(1001)), 1001, 0, nullptr, nullptr, nullptr); }),
              "UploadPart 1 → HTTP 503. The unfinished upload could not be aborted either (AbortMultipartUpload → HTTP "
              "403); its parts remain in the bucket until a lifecycle rule removes them");
}

TEST(S3UploadMultipart, OversizedObjectRefusedBeforeAnything) {
    Upload u;
    EXPECT_EQ(failureOf([&] {
                  u.bucket()->writeFile("k", u.dir / "not-there", S3FS::maxObjectBytes + 1, 0, nullptr, nullptr, nullptr);
              }),
              "k is 5497558138881 bytes, over the 5 TiB largest object S3 accepts (10,000 parts of at most "
              "5 GiB), not uploaded");
    EXPECT_TRUE(u.server.requests().empty());
}

TEST(S3UploadWriteData, PlainPutStoredOnlyFor2xxAndSaysWhyNot) {
    for (const int status : {200, 204, 403, 500}) {
        Upload u;
        u.store.plainPut = {status, {}, ""};
        u.store.conditionalPut = {599, {}, ""};
        const DataWrite written = u.bucket()->writeData("day1/list.md5", "abc  a.mov\n");
        EXPECT_EQ(written.ok(), status < 300) << status;
        if (status >= 300)
            EXPECT_EQ(written.failure->english(), "PUT day1/list.md5 → HTTP " + std::to_string(status));
        const auto requests = u.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_FALSE(requests[0].header("If-None-Match"));
        EXPECT_EQ(requests[0].body, "abc  a.mov\n");
    }
}

}  // namespace
}  // namespace marlox
