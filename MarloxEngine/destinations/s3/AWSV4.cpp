#include "destinations/s3/AWSV4.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/AsciiText.h"
#include "hashing/Hashing.h"

namespace marlox::AWSV4 {
namespace {

using Key = std::array<unsigned char, 32>;

Key hmac(std::span<const unsigned char> key, std::string_view message) {
    Key out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &length);
    return out;
}

// Runs of spaces and tabs become one space; those at the ends go.
std::string normalizedValue(std::string_view value) {
    std::string out;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t start = value.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = value.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = value.size();
        if (!out.empty()) out += ' ';
        out.append(value.substr(start, end - start));
        at = end;
    }
    return out;
}

struct CanonicalHeaders {
    std::string lines;   // each "name:value\n"
    std::string names;   // the signed headers: names joined with ";"
};

// One line per name: the values of a repeated name joined with "," in the order given.
CanonicalHeaders canonicalHeaders(const HeaderList& headers) {
    std::vector<std::pair<std::string, std::string>> sorted;
    sorted.reserve(headers.size());
    for (const auto& [name, value] : headers) sorted.emplace_back(AsciiText::lowercased(name), normalizedValue(value));
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    CanonicalHeaders out;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const auto& [name, value] = sorted[i];
        if (i > 0 && sorted[i - 1].first == name) {
            out.lines.insert(out.lines.size() - 1, "," + value);
            continue;
        }
        out.lines.append(name).append(":").append(value).append("\n");
        if (i > 0) out.names += ';';
        out.names += name;
    }
    return out;
}

std::string canonicalRequestText(std::string_view method, std::string_view canonicalURI,
                                 std::string_view canonicalQuery, const CanonicalHeaders& headers,
                                 std::string_view payloadHash) {
    std::string out;
    out.append(method).append("\n");
    out.append(canonicalURI).append("\n");
    out.append(canonicalQuery).append("\n");
    out.append(headers.lines).append("\n");  // the block's own final line feed leaves an empty line
    out.append(headers.names).append("\n");
    out.append(payloadHash);
    return out;
}

}  // namespace

std::string canonicalRequest(std::string_view method, std::string_view canonicalURI, std::string_view canonicalQuery,
                             const HeaderList& headers, std::string_view payloadHash) {
    return canonicalRequestText(method, canonicalURI, canonicalQuery, canonicalHeaders(headers), payloadHash);
}

Key signingKey(std::string_view secretAccessKey, std::string_view dateStamp, std::string_view region,
               std::string_view service) {
    std::string seed = "AWS4";
    seed.append(secretAccessKey);
    Key date = hmac(std::span(reinterpret_cast<const unsigned char*>(seed.data()), seed.size()), dateStamp);
    OPENSSL_cleanse(seed.data(), seed.size());
    Key inRegion = hmac(date, region);
    Key inService = hmac(inRegion, service);
    Key signing = hmac(inService, "aws4_request");
    OPENSSL_cleanse(date.data(), date.size());
    OPENSSL_cleanse(inRegion.data(), inRegion.size());
    OPENSSL_cleanse(inService.data(), inService.size());
    return signing;
}

Signed sign(std::string_view method, std::string_view canonicalURI, std::string_view canonicalQuery,
            const HeaderList& headers, std::string_view payloadHash, std::string_view accessKeyId,
            std::string_view secretAccessKey, std::string_view region, std::string_view service,
            std::string_view amzDate, std::string_view dateStamp) {
    const CanonicalHeaders canonical = canonicalHeaders(headers);
    Signed out;
    out.canonicalRequestHash =
        sha256Hex(canonicalRequestText(method, canonicalURI, canonicalQuery, canonical, payloadHash));

    std::string scope;
    scope.append(dateStamp).append("/").append(region).append("/").append(service).append("/aws4_request");

    out.stringToSign.append(algorithm).append("\n");
    out.stringToSign.append(amzDate).append("\n");
    out.stringToSign.append(scope).append("\n");
    out.stringToSign.append(out.canonicalRequestHash);

    Key key = signingKey(secretAccessKey, dateStamp, region, service);
    out.signature = hexString(hmac(key, out.stringToSign));
    OPENSSL_cleanse(key.data(), key.size());

    out.authorization.append(algorithm).append(" Credential=").append(accessKeyId).append("/").append(scope);
    out.authorization.append(", SignedHeaders=").append(canonical.names);
    out.authorization.append(", Signature=").append(out.signature);
    return out;
}

std::string canonicalQuery(const QueryItems& items) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(items.size());
    for (const auto& [name, value] : items) encoded.emplace_back(uriEncode(name, true), uriEncode(value, true));
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) out += '&';
        out.append(name).append("=").append(value);
    }
    return out;
}

std::string sha256Hex(std::span<const std::byte> bytes) {
    SHA256Hasher hasher;
    hasher.update(bytes);
    return hasher.finalizeHex();
}

std::string sha256Hex(std::string_view bytes) { return sha256Hex(std::as_bytes(std::span(bytes.data(), bytes.size()))); }

std::string uriEncode(std::string_view text, bool encodeSlash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                                byte == '~';
        if (unreserved || (byte == '/' && !encodeSlash)) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

DateStrings dateStrings(Moment instant) {
    using namespace std::chrono;
    // Years 1 to 9999 keep both texts at their fixed widths; no clock reads outside them.
    constexpr double first = -62135596800.0;  // 0001-01-01T00:00:00Z
    constexpr double last = 253402300799.0;   // 9999-12-31T23:59:59Z
    double seconds = epochSeconds(instant);
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(std::floor(seconds), first, last);

    const auto whole = static_cast<std::int64_t>(seconds);
    std::int64_t dayCount = whole / 86400;
    std::int64_t inDay = whole % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --dayCount;
    }
    const year_month_day date{sys_days{days{dayCount}}};
    const int hour = static_cast<int>(inDay / 3600);
    const int minute = static_cast<int>(inDay / 60 % 60);
    const int second = static_cast<int>(inDay % 60);
    const int year = static_cast<int>(date.year());
    const unsigned month = static_cast<unsigned>(date.month());
    const unsigned day = static_cast<unsigned>(date.day());

    DateStrings out;
    out.dateStamp = fmt::format("{:04}{:02}{:02}", year, month, day);
    out.amzDate = fmt::format("{}T{:02}{:02}{:02}Z", out.dateStamp, hour, minute, second);
    return out;
}

std::string hexString(std::span<const unsigned char> digest) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

}  // namespace marlox::AWSV4
