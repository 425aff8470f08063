#include "automation/HTTPRequest.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

using Kind = HTTPRequest::ParseResult::Kind;

HTTPRequest::ParseResult parse(std::string_view bytes) { return HTTPRequest::parse(bytes); }

TEST(HTTPRequestTests, FramesCompleteRequests) {
    auto r = parse("post /command/open?token=x HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A:  a:b:c \t\r\nx-a: last\r\n"
                   "Content-Length: 5\r\nNoColonHere\r\n\r\nhelloEXTRA");
    ASSERT_EQ(r.kind, Kind::complete);
    EXPECT_EQ(r.request.method, "POST");
    EXPECT_EQ(r.request.target, "/command/open?token=x");
    EXPECT_EQ(r.request.headers.at("x-a"), "last");
    EXPECT_EQ(r.request.headers.at("host"), "127.0.0.1");
    EXPECT_EQ(r.request.headers.size(), 3u);
    EXPECT_EQ(r.request.body, "hello");

    r = parse("GET /status\r\n\r\nignored");
    ASSERT_EQ(r.kind, Kind::complete);
    EXPECT_EQ(r.request.body, "");
    EXPECT_EQ(parse("GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n").kind, Kind::complete);
    // A no-break space and tabs around a value are trimmed.
    r = parse("GET / HTTP/1.1\r\nContent-Length:\xC2\xA0\t5 \r\n\r\n12345");
    ASSERT_EQ(r.kind, Kind::complete);
    EXPECT_EQ(r.request.body, "12345");
    EXPECT_EQ(parse("GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n12345").kind, Kind::complete);
}

TEST(HTTPRequestTests, RefusalsAndTheirMessages) {
    struct Case {
        std::string bytes;
        Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"\r\n\r\n", Kind::malformed, "malformed request line"},
        {"GET\r\n\r\n", Kind::malformed, "malformed request line"},
        {"GET /\xFF HTTP/1.1\r\n\r\n", Kind::malformed, "request headers are not UTF-8"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Kind::lengthRequired,
         "Transfer-Encoding 'chunked' is not supported — send the body with a Content-Length"},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\ntransfer-encoding: identity\r\n\r\nabc", Kind::lengthRequired,
         "Transfer-Encoding 'identity' is not supported — send the body with a Content-Length"},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 05\r\n\r\n12345", Kind::malformed,
         "the request carries 2 Content-Length headers that disagree ('5', '05'), so its body could be framed more "
         "than one way"},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n123456", Kind::malformed,
         "the request carries 3 Content-Length headers that disagree ('5', '5', '6'), so its body could be framed "
         "more than one way"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.bytes);
        EXPECT_EQ(r.kind, c.kind) << c.bytes;
        EXPECT_EQ(r.message, c.message) << c.bytes;
    }
    for (std::string value : {"+5", "-1", "1.0", "", "\xD9\xA5", "9223372036854775808", "1 2"}) {
        const auto r = parse("POST / HTTP/1.1\r\nContent-Length: " + value + "\r\n\r\n");
        EXPECT_EQ(r.kind, Kind::malformed) << value;
        EXPECT_EQ(r.message, "Content-Length '" + value + "' is not a non-negative integer");
    }
}

TEST(HTTPRequestTests, NeedsMoreUntilFramed) {
    EXPECT_EQ(parse("GET / HTTP/1.1\nHost: x\n\n").kind, Kind::needMore);  // bare LF never ends a line
    EXPECT_EQ(parse("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345").kind, Kind::needMore);
    EXPECT_EQ(parse("GET / HTTP/1.1\r\nHost: x\r\n").kind, Kind::needMore);
}

TEST(HTTPRequestFramerTests, TrickledBytesGiveTheSameRequest) {
    const std::string bytes = "POST /command/actions HTTP/1.1\r\nContent-Length: 12\r\n\r\n[{\"a\":\"b\"}]XYZ";
    HTTPRequestFramer framer;
    HTTPRequestFramer::Outcome outcome;
    std::size_t fed = 0;
    for (; fed < bytes.size(); ++fed) {
        outcome = framer.append(std::string_view(bytes).substr(fed, 1));
        if (outcome.kind != HTTPRequestFramer::Outcome::Kind::needMore) break;
    }
    ASSERT_EQ(outcome.kind, HTTPRequestFramer::Outcome::Kind::complete);
    EXPECT_EQ(fed, bytes.size() - 3);  // complete as soon as the body is in
    EXPECT_EQ(outcome.request, HTTPRequest::parse(bytes).request);
    EXPECT_EQ(outcome.request.body, "[{\"a\":\"b\"}]X");
}

TEST(HTTPRequestFramerTests, MarkerSplitAcrossChunksAndRefusals) {
    HTTPRequestFramer framer;
    EXPECT_EQ(framer.append("GET /status HTTP/1.1\r\n\r").kind, HTTPRequestFramer::Outcome::Kind::needMore);
    EXPECT_EQ(framer.append("\n").kind, HTTPRequestFramer::Outcome::Kind::complete);

    HTTPRequestFramer bad;
    const auto refused = bad.append("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
    EXPECT_EQ(refused.kind, HTTPRequestFramer::Outcome::Kind::lengthRequired);

    // 262,144 bytes are read; one more is too large.
    HTTPRequestFramer big;
    const std::string head = "POST /command/open HTTP/1.1\r\nContent-Length: 300000\r\n\r\n";
    EXPECT_EQ(big.append(head).kind, HTTPRequestFramer::Outcome::Kind::needMore);
    EXPECT_EQ(big.append(std::string(HTTPRequestFramer::maxRequestBytes - head.size(), 'x')).kind,
              HTTPRequestFramer::Outcome::Kind::needMore);
    const auto over = big.append("x");
    EXPECT_EQ(over.kind, HTTPRequestFramer::Outcome::Kind::tooLarge);
    EXPECT_EQ(over.message, "request too large");
}

}  // namespace
}  // namespace marlox
