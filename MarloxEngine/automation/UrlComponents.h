#pragma once
// A small RFC 3986 splitter for automation links and HTTP request targets: scheme, authority,
// path, query, with percent-decoding of the parts read as text. "+" is a plus sign, never a
// space. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox {

struct UrlQueryItem {
    std::string name;                  // percent-decoded
    std::optional<std::string> value;  // percent-decoded; none without "="
    bool operator==(const UrlQueryItem&) const = default;
};

struct UrlComponents {
    std::optional<std::string> scheme;  // as written
    std::optional<std::string> host;    // percent-decoded; present (maybe empty) after "//"
    std::optional<int> port;
    std::string path;                   // percent-decoded
    std::optional<std::string> query;   // as written, without "?"
    std::optional<std::string> fragment;

    // None for text a URL cannot hold: control characters, spaces, a "%" not followed by two
    // hexadecimal digits, a malformed scheme or port.
    static std::optional<UrlComponents> parse(std::string_view text);

    // The query split at "&" and at the first "=" of each item, in order; empty without a query.
    std::vector<UrlQueryItem> queryItems() const;
};

namespace Url {
// "%41" → "A"; a "%" without two hexadecimal digits after it stays as written.
std::string percentDecoded(std::string_view text);
// Every byte outside the unreserved set and `keep` written as %XX (upper-case digits).
std::string percentEncoded(std::string_view text, std::string_view keep = "");
}  // namespace Url

}  // namespace marlox
