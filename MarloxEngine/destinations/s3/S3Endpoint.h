#pragma once
// The endpoint of an S3-compatible store other than AWS, as typed by the user in the bucket
// dialog and kept in the bucket setting: read once, refused with one sentence that says what
// to type instead. Immutable value; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "destinations/s3/S3Config.h"

namespace marlox {

struct S3Endpoint {
    std::string scheme;       // "https" or "http"
    std::string host;         // lower case; an IPv6 literal keeps its brackets
    std::optional<int> port;  // 1 to 65535; absent means the scheme's default

    // The example host named when the endpoint field is empty.
    static constexpr std::string_view exampleHost = "s3.us-west-004.backblazeb2.com";

    S3Endpoint() = default;
    // Checks nothing.
    S3Endpoint(std::string scheme, std::string host, std::optional<int> port = std::nullopt)
        : scheme(std::move(scheme)), host(std::move(host)), port(port) {}

    // The endpoint, or the refusal of the first rule the text breaks. Plain http only towards
    // this machine or the local network, since the keys would otherwise travel in the clear.
    static std::variant<S3Endpoint, S3Error> parse(std::string_view text);

    // Whether a lower-cased host is this machine (localhost, *.localhost, [::1]) or a private
    // IPv4 address (10/8, 127/8, 172.16/12, 192.168/16, dotted quad without leading zeros).
    static bool isLocalNetworkHost(std::string_view host);

    // The host, with ":" and the port unless the port is absent or the scheme's default.
    std::string hostHeader() const;
    // scheme + "://" + hostHeader.
    std::string origin() const;

    friend bool operator==(const S3Endpoint&, const S3Endpoint&) = default;
};

}  // namespace marlox
