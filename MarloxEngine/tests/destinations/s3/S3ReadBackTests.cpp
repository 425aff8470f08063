// Read-back of a bucket object against a scripted store: ranges, lengths and stores that
// ignore Range.
#include <gtest/gtest.h>

#include "DigestOf.h"
#include "FakeHttpServer.h"
#include "Footage.h"
#include "S3FSTestSupport.h"
#include "destinations/s3/S3FS.h"

namespace marlox {
namespace {

using marlox::test::footage;
using marlox::test::digestOf;
using test::bucketAt;
using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;

constexpr std::int64_t MiB = 1 << 20;

// An object served honestly in ranges, with hooks to spoil one answer.
struct Object {
    std::string bytes;
    std::function<std::optional<FakeResponse>(const FakeRequest&, std::int64_t first, std::int64_t last)> spoil;

    FakeResponse answer(const FakeRequest& r) const {
        if (r.method == "HEAD")
            return FakeResponse{200, {{"Content-Length", std::to_string(bytes.size())}}, "", false};
        const auto range = r.header("Range").value_or("");
        const auto dash = range.find('-');
        const std::int64_t first = std::stoll(range.substr(6, dash - 6)), last = std::stoll(range.substr(dash + 1));
        if (spoil)
            if (auto spoiled = spoil(r, first, last)) return *spoiled;
        const std::string body = bytes.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
        return FakeResponse{206,
                            {{"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                   std::to_string(bytes.size())}},
                            body};
    }
};

struct ReadBack {
    Object object;
    FakeHttpServer server{[this](const FakeRequest& r) { return object.answer(r); }};
    std::shared_ptr<S3FS> bucket(std::int64_t partSize) {
        return bucketAt(server.endpoint(), S3FS::standardMultipartThreshold, partSize);
    }
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.method == "GET" ? r.header("Range").value_or("GET without range") : r.method);
        return out;
    }
};

std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const S3Error& e) {
        return e.message();
    }
    return "";
}

TEST(S3ReadBack, RangesOfPartSize) {
    struct Case {
        std::size_t size;
        std::vector<std::string> requests;
    };
    const std::int64_t part = 1000;
    const Case cases[] = {
        {0, {"HEAD"}},
        {1000, {"HEAD", "bytes=0-999"}},
        {1001, {"HEAD", "bytes=0-999", "bytes=1000-1000"}},
        {2500, {"HEAD", "bytes=0-999", "bytes=1000-1999", "bytes=2000-2499"}},
    };
    for (const auto& c : cases) {
        for (const auto algo : {HashAlgorithm::xxh128, HashAlgorithm::xxh64, HashAlgorithm::md5, HashAlgorithm::sha1}) {
            ReadBack rb;
            rb.object.bytes = footage(c.size);
            EXPECT_EQ(rb.bucket(part)->readBackHash("a.mov", algo), digestOf(algo, rb.object.bytes));
            EXPECT_EQ(rb.ranges(), c.requests) << c.size;
        }
    }
}

TEST(S3ReadBack, RangeIsNotSigned) {
    ReadBack rb;
    rb.object.bytes = "hello";
    rb.bucket(MiB)->readBackHash("a.mov", HashAlgorithm::md5);
    const auto requests = rb.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto authorization = requests[1].header("Authorization").value_or("");
    EXPECT_NE(authorization.find("SignedHeaders=host;x-amz-content-sha256;x-amz-date,"), std::string::npos)
        << authorization;
    EXPECT_EQ(requests[1].raw.find(test::testSecret), std::string::npos);
}

TEST(S3ReadBack, StoreIgnoringRangeIsHashedWholeAndStreamed) {
    ReadBack rb;
    // Far more than one range: the body is hashed as it arrives, never held whole.
    rb.object.bytes = footage(3 * MiB + 17);
    rb.object.spoil = [&](const FakeRequest&, std::int64_t, std::int64_t) {
        return std::optional(FakeResponse{200, {}, rb.object.bytes});
    };
    EXPECT_EQ(rb.bucket(64 * 1024)->readBackHash("a.mov", HashAlgorithm::xxh128),
              digestOf(HashAlgorithm::xxh128, rb.object.bytes));
    EXPECT_EQ(rb.ranges(), (std::vector<std::string>{"HEAD", "bytes=0-65535"}));
}

TEST(S3ReadBack, Refusals) {
    struct Case {
        std::string name;
        std::function<std::optional<FakeResponse>(const Object&, std::int64_t, std::int64_t)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"200 later", [](const Object& o, std::int64_t first, std::int64_t) -> std::optional<FakeResponse> {
             if (first == 0) return std::nullopt;
             return FakeResponse{200, {}, o.bytes};
         },
         "GET a.mov ignored Range at offset 1000 and returned 2500 bytes of 2500: cannot verify"},
        {"200 short", [](const Object& o, std::int64_t, std::int64_t) -> std::optional<FakeResponse> {
             return FakeResponse{200, {}, o.bytes.substr(1)};
         },
         "GET a.mov ignored Range at offset 0 and returned 2499 bytes of 2500: cannot verify"},
        {"200 long", [](const Object& o, std::int64_t, std::int64_t) -> std::optional<FakeResponse> {
             return FakeResponse{200, {}, o.bytes + "x"};
         },
         "GET a.mov ignored Range at offset 0 and returned 2501 bytes of 2500: cannot verify"},
        {"short range", [](const Object& o, std::int64_t first, std::int64_t) -> std::optional<FakeResponse> {
             if (first != 1000) return std::nullopt;
             return FakeResponse{206, {}, o.bytes.substr(1000, 10)};
         },
         "GET a.mov bytes 1000-1999 → 10 of 1000 bytes (short range)"},
        {"other range", [](const Object& o, std::int64_t first, std::int64_t) -> std::optional<FakeResponse> {
             if (first != 0) return std::nullopt;
             return FakeResponse{206, {{"Content-Range", "bytes 1000-1999/2500"}}, o.bytes.substr(1000, 1000)};
         },
         "GET a.mov bytes 0-999 → out-of-order range 'bytes 1000-1999/2500'"},
        {"403", [](const Object&, std::int64_t first, std::int64_t) -> std::optional<FakeResponse> {
             if (first != 2000) return std::nullopt;
             return FakeResponse{403, {}, "<Error/>"};
         },
         "GET a.mov bytes 2000-2499 → HTTP 403"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadBack rb;
        rb.object.bytes = footage(2500);
        rb.object.spoil = [&](const FakeRequest&, std::int64_t first, std::int64_t last) {
            return c.spoil(rb.object, first, last);
        };
        EXPECT_EQ(failureOf([&] { rb.bucket(1000)->readBackHash("a.mov", HashAlgorithm::sha1); }), c.message);
    }
}

TEST(S3ReadBack, RangeWithoutContentRangePassesOnLength) {
    ReadBack rb;
    rb.object.bytes = footage(1500);
    rb.object.spoil = [&](const FakeRequest&, std::int64_t first, std::int64_t last) {
        return std::optional(FakeResponse{206, {}, rb.object.bytes.substr(first, last - first + 1)});
    };
    EXPECT_EQ(rb.bucket(1000)->readBackHash("a.mov", HashAlgorithm::xxh64), digestOf(HashAlgorithm::xxh64, rb.object.bytes));
}

TEST(S3ReadBack, UnknownLengthIsRefusedBeforeAnyGet) {
    const FakeResponse heads[] = {{404, {}, "", false}, {200, {}, "", false}};
    for (const auto& head : heads) {
        FakeHttpServer server([&](const FakeRequest&) { return head; });
        EXPECT_EQ(failureOf([&] { bucketAt(server.endpoint())->readBackHash("d/a.mov", HashAlgorithm::md5); }),
                  "HEAD d/a.mov failed: refusing to verify an object of unknown length");
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(S3ReadBack, HeadFailurePassesThrough) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse{500, {}, "", false}; });
    EXPECT_EQ(failureOf([&] { bucketAt(server.endpoint())->readBackHash("a", HashAlgorithm::md5); }),
              "HEAD a → HTTP 500: the store would not say whether an object is already there");
}

TEST(S3ContentRange, MatchesExactlyTheRangeAsked) {
    struct Case {
        std::string value;
        bool expected;
    };
    const Case cases[] = {
        {"bytes 0-99/1000", true},       {"BYTES 0-99/1000", true},     {" \tbytes 0-99/*\t", true},
        {"bytes  0-99 /1000", true},     {"bytes 100-199/1000", false}, {"bytes 0-99", false},
        {"bytes 0 - 99/1000", false},    {"bytes -99/1000", false},     {"bytes 0-/1000", false},
        {"bytes=0-99/1000", false},      {"items 0-99/1000", false},    {"bytes +0-+99/1000", true},
        {"bytes 0-99x/1000", false},     {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(S3FS::contentRangeMatches(c.value, 0, 99), c.expected) << c.value;
}

}  // namespace
}  // namespace marlox
