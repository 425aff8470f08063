#pragma once
// Framing of requests to the loopback HTTP API: one request per connection, a body framed
// only by Content-Length, no chunked coding. Strict where a body could be read two ways
// (disagreeing Content-Length headers, any Transfer-Encoding), lenient elsewhere.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marlox {

struct HTTPRequest {
    std::string method;  // upper case
    std::string target;  // path and query as sent
    std::map<std::string, std::string> headers;  // names lower case; the last of a repeated name wins
    std::string body;    // exactly Content-Length bytes

    bool operator==(const HTTPRequest&) const = default;

    struct ParseResult;

    // The request at the start of `buffer`, parsed from its first byte. Bytes beyond the
    // framed body are ignored.
    static ParseResult parse(std::string_view buffer);
};

struct HTTPRequest::ParseResult {
    enum class Kind { complete, malformed, lengthRequired, needMore };
    Kind kind = Kind::needMore;
    HTTPRequest request{};  // complete only
    std::string message{};  // malformed and lengthRequired only

    bool operator==(const ParseResult&) const = default;
    static ParseResult needMore() { return {}; }
};

// One connection's bytes as they arrive. Each chunk is scanned once: the end of the header
// section is searched only in the new bytes (and the three before them), and the header
// section is read once, so a client trickling one byte at a time costs no re-parse of the
// whole buffer. Owned by one connection.
class HTTPRequestFramer {
public:
    // Headers and body together; a larger request is answered 413 "request too large".
    static constexpr std::size_t maxRequestBytes = 262'144;

    struct Outcome {
        enum class Kind { complete, malformed, lengthRequired, needMore, tooLarge };
        Kind kind = Kind::needMore;
        HTTPRequest request{};
        std::string message{};
    };

    Outcome append(std::string_view chunk);
    std::size_t bufferedBytes() const { return buffer_.size(); }

private:
    std::string buffer_;
    std::size_t scanned_ = 0;                 // bytes already searched for the header end
    std::optional<std::size_t> bodyStart_;    // after CR LF CR LF, once found
    std::optional<HTTPRequest::ParseResult> head_;  // the header section, read once
    std::int64_t bodyLength_ = 0;
};

}  // namespace marlox
