#include "destinations/s3/S3Endpoint.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox {
namespace {

constexpr std::string_view kHostCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 1 to 65535, decimal digits only (leading zeros allowed); none otherwise.
std::optional<int> portNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<int>(value);
}

// One piece of a dotted IPv4 address: one to three digits, no leading zero but "0" itself, at most 255.
std::optional<int> octet(std::string_view piece) {
    if (piece.empty() || piece.size() > 3) return std::nullopt;
    if (!std::all_of(piece.begin(), piece.end(), isDigit)) return std::nullopt;
    if (piece.size() > 1 && piece.front() == '0') return std::nullopt;
    int value = 0;
    for (const char c : piece) value = value * 10 + (c - '0');
    if (value > 255) return std::nullopt;
    return value;
}

S3Error refusal(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return S3Error(std::move(key), std::move(args));
}

// A refusal quotes back only a short piece of what was typed: a secret key pasted into the
// field is far longer, and the sentence travels on into every request error of the bucket.
constexpr std::size_t kLongestQuote = 16;

bool quotable(std::string_view piece) {
    return !piece.empty() && UnicodeText::characterCount(piece) <= kLongestQuote;
}

// Quotes "/" and the first component of a short path, marking that more follows. A long path
// is not quoted at all: a secret with a "/" in it would have its first part shown.
S3Error pathRefusal(std::string_view tail) {
    const std::string_view path = tail.substr(1);
    const std::string_view first = path.substr(0, path.find('/'));
    const bool more = first.size() < path.size();
    if (!quotable(path) || first.empty())
        return refusal("The endpoint has a path; enter only the host and port. The bucket and prefix have their own "
                       "fields.");
    return refusal("The endpoint has a path (“%@”); enter only the host and port. The bucket and prefix have "
                   "their own fields.",
                   {Bidi::isolated("/" + std::string(first) + (more ? "/…" : ""))});
}

S3Error userInformationRefusal() {
    return refusal("The endpoint has a user name or password in it; enter only the host and port, and put the keys "
                   "in the credential fields.");
}

}  // namespace

std::variant<S3Endpoint, S3Error> S3Endpoint::parse(std::string_view input) {
    const std::string text = UnicodeText::trimmingWhitespace(input);
    if (text.empty()) return refusal(fmt::format("Enter the endpoint host, for example {}.", exampleHost));

    std::string scheme = "https";
    std::string_view rest = text;
    if (const auto separator = rest.find("://"); separator != std::string_view::npos) {
        scheme = UnicodeText::lowercased(rest.substr(0, separator));
        if (scheme != "https" && scheme != "http")
            return refusal("The endpoint must start with https:// (or be a bare host); “%@://” is not an S3 address.",
                           {scheme});
        rest.remove_prefix(separator + 3);
    }

    const auto split = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, split);
    const std::string_view tail = rest.substr(split);
    if (tail.find('#') != std::string_view::npos)
        return refusal("The endpoint has a fragment (after “#”); enter only the host and port.");
    if (tail.find('?') != std::string_view::npos)
        return refusal("The endpoint has a query string (after “?”); enter only the host and port.");
    // A key pasted as user:secret@host, with a "/" in the secret, splits there: the sentence that
    // quotes the path would quote the secret, so an "@" after the host gets the user-name refusal.
    if (!tail.empty() && tail != "/" && tail.find('@') != std::string_view::npos) return userInformationRefusal();
    if (!tail.empty() && tail != "/") return pathRefusal(tail);

    if (authority.find('@') != std::string_view::npos) return userInformationRefusal();

    std::string_view host;
    std::optional<std::string_view> portText;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return refusal("The endpoint’s IPv6 address is missing its closing “]”.");
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (after.starts_with(':')) portText = after.substr(1);
        else if (!after.empty())
            return refusal("The endpoint has characters after its IPv6 address that are not a port.");
    } else {
        const auto colons = std::count(authority.begin(), authority.end(), ':');
        if (colons >= 2)
            return refusal("The endpoint has more than one “:”; an IPv6 address must be written in brackets, like "
                           "[fd00::1]:9000.");
        host = authority;
        if (colons == 1) {
            const auto colon = authority.find(':');
            host = authority.substr(0, colon);
            portText = authority.substr(colon + 1);
        }
        if (host.empty()) return refusal("The endpoint has no host name.");
        if (host.find_first_not_of(kHostCharacters) != std::string_view::npos) {
            if (!quotable(host)) return refusal("The endpoint host contains characters a host name cannot have.");
            return refusal("The endpoint host “%@” contains characters a host name cannot have.",
                           {Bidi::isolated(host)});
        }
    }
    std::string lowerHost = UnicodeText::lowercased(host);

    std::optional<int> port;
    if (portText) {
        port = portNumber(*portText);
        if (!port && !quotable(*portText)) return refusal("The endpoint port is not a port number (1–65535).");
        if (!port) return refusal("The endpoint port “%@” is not a port number (1–65535).", {std::string(*portText)});
    }

    if (scheme == "http" && !isLocalNetworkHost(lowerHost))
        return refusal("Plain http is refused for a public endpoint; credentials would travel in the clear. Use "
                       "https://, or http:// only for a MinIO on this Mac or your local network.");

    return S3Endpoint(std::move(scheme), std::move(lowerHost), port);
}

bool S3Endpoint::isLocalNetworkHost(std::string_view host) {
    if (host == "localhost" || host.ends_with(".localhost") || host == "[::1]") return true;

    std::vector<int> octets;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        const auto piece = octet(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!piece || octets.size() == 4) return false;
        octets.push_back(*piece);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (octets.size() != 4) return false;
    const int first = octets[0], second = octets[1];
    return first == 10 || first == 127 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

std::string S3Endpoint::hostHeader() const {
    if (!port || (*port == 80 && scheme == "http") || (*port == 443 && scheme != "http")) return host;
    return fmt::format("{}:{}", host, *port);
}

std::string S3Endpoint::origin() const { return scheme + "://" + hostHeader(); }

}  // namespace marlox
