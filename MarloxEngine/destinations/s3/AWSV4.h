#pragma once
// AWS Signature Version 4 ("AWS4-HMAC-SHA256", Authorization header form) for requests to
// S3-compatible stores. Pure functions over their arguments: no state, no I/O, any thread.
// The secret access key goes in as an argument and is never part of any result.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Clock.h"

namespace marlox::AWSV4 {

inline constexpr std::string_view algorithm = "AWS4-HMAC-SHA256";

// The result of signing one request. Only `authorization` is sent; the rest is for checking.
struct Signed {
    std::string authorization;         // the whole Authorization header value
    std::string signature;             // 64 lower-case hex digits
    std::string canonicalRequestHash;  // SHA-256 of the canonical request, lower-case hex
    std::string stringToSign;
    friend bool operator==(const Signed&, const Signed&) = default;
};

// Ordered (name, value) pairs. Names in any letter case; a name may repeat, and a repeated
// name is signed as one line with its values joined by "," in the order given.
using Header = std::pair<std::string, std::string>;
using HeaderList = std::vector<Header>;

// Query parameters as (name, value) pairs, neither encoded; a name may repeat.
using QueryItems = std::vector<std::pair<std::string, std::string>>;

struct DateStrings {
    std::string amzDate;    // 20130524T000000Z
    std::string dateStamp;  // 20130524
    friend bool operator==(const DateStrings&, const DateStrings&) = default;
};

// Trusts its inputs: the canonical URI and query are used exactly as given (the caller has
// already encoded them, and S3 paths are never normalised), and nothing is validated.
// `payloadHash` is the lower-case hex SHA-256 of the body, the same text the caller sends as
// x-amz-content-sha256.
Signed sign(std::string_view method, std::string_view canonicalURI, std::string_view canonicalQuery,
            const HeaderList& headers, std::string_view payloadHash, std::string_view accessKeyId,
            std::string_view secretAccessKey, std::string_view region, std::string_view service,
            std::string_view amzDate, std::string_view dateStamp);

// The canonical request `sign` hashes: method, URI, query, one line per header name (values
// trimmed, runs of spaces and tabs folded to one space), the signed header names and the
// payload hash, joined with line feeds.
std::string canonicalRequest(std::string_view method, std::string_view canonicalURI, std::string_view canonicalQuery,
                             const HeaderList& headers, std::string_view payloadHash);

// The canonical query string of parameters: names and values encoded (slashes too), sorted by
// encoded name and, for a repeated name, by encoded value, joined as "name=value" with "&".
std::string canonicalQuery(const QueryItems& items);

// kSigning of the key derivation (HMAC-SHA256 chain over date, region, service, "aws4_request").
std::array<unsigned char, 32> signingKey(std::string_view secretAccessKey, std::string_view dateStamp,
                                         std::string_view region, std::string_view service);

std::string sha256Hex(std::span<const std::byte> bytes);
std::string sha256Hex(std::string_view bytes);

// Percent-encodes every UTF-8 byte outside A-Z a-z 0-9 - _ . ~ as %XX (upper-case hex);
// "/" stays as it is unless `encodeSlash`.
std::string uriEncode(std::string_view text, bool encodeSlash);

// Both texts of one instant in UTC (proleptic Gregorian calendar).
DateStrings dateStrings(Moment instant);

// Lower-case hex of digest bytes, two digits per byte, in byte order, without separators.
std::string hexString(std::span<const unsigned char> digest);

}  // namespace marlox::AWSV4
