#include "destinations/s3/S3Endpoint.h"

#include <gtest/gtest.h>

namespace {

using namespace marlox;

const std::string fsi = "\u2068", pdi = "\u2069";

const std::string kEmpty = "Enter the endpoint host, for example s3.us-west-004.backblazeb2.com.";
const std::string kFragment = "The endpoint has a fragment (after “#”); enter only the host and port.";
const std::string kQuery = "The endpoint has a query string (after “?”); enter only the host and port.";
const std::string kUserInformation =
    "The endpoint has a user name or password in it; enter only the host and port, and put the keys in the "
    "credential fields.";
const std::string kOpenBracket = "The endpoint’s IPv6 address is missing its closing “]”.";
const std::string kAfterBracket = "The endpoint has characters after its IPv6 address that are not a port.";
const std::string kColons =
    "The endpoint has more than one “:”; an IPv6 address must be written in brackets, like [fd00::1]:9000.";
const std::string kNoHost = "The endpoint has no host name.";
const std::string kPlainHttp =
    "Plain http is refused for a public endpoint; credentials would travel in the clear. Use https://, or http:// "
    "only for a MinIO on this Mac or your local network.";
// The same refusal as the English table words it on this system.
const std::string kPlainHttpShown =
    "Plain http is refused for a public endpoint; credentials would travel in the clear. Use https://, or http:// "
    "only for a MinIO on this computer or your local network.";

std::string scheme(const std::string& s) {
    return "The endpoint must start with https:// (or be a bare host); “" + s + "://” is not an S3 address.";
}
std::string path(const std::string& tail) {
    return "The endpoint has a path (“" + tail +
           "”); enter only the host and port. The bucket and prefix have their own fields.";
}
const std::string kPathUnquoted =
    "The endpoint has a path; enter only the host and port. The bucket and prefix have their own fields.";
const std::string kHostUnquoted = "The endpoint host contains characters a host name cannot have.";
const std::string kPortUnquoted = "The endpoint port is not a port number (1–65535).";

std::string hostCharacters(const std::string& host) {
    return "The endpoint host “" + host + "” contains characters a host name cannot have.";
}
std::string port(const std::string& text) {
    return "The endpoint port “" + text + "” is not a port number (1–65535).";
}

const S3Error* refusalOf(const std::variant<S3Endpoint, S3Error>& result) { return std::get_if<S3Error>(&result); }

TEST(S3Endpoint, AcceptsHostsWithOptionalSchemeAndPort) {
    struct Case {
        std::string text;
        S3Endpoint expected;
        std::string hostHeader;
    };
    const Case cases[] = {
        {"s3.us-west-004.backblazeb2.com", {"https", "s3.us-west-004.backblazeb2.com"}, "s3.us-west-004.backblazeb2.com"},
        {"HTTPS://S3.Example.COM:443/", {"https", "s3.example.com", 443}, "s3.example.com"},
        {" \t\nminio.lan:9000\r\n", {"https", "minio.lan", 9000}, "minio.lan:9000"},
        {"https://minio.example:80", {"https", "minio.example", 80}, "minio.example:80"},
        {"minio.example:0080", {"https", "minio.example", 80}, "minio.example:80"},
        {"minio.example:1", {"https", "minio.example", 1}, "minio.example:1"},
        {"minio.example:65535", {"https", "minio.example", 65535}, "minio.example:65535"},
        {"hTTp://LOCALHOST", {"http", "localhost"}, "localhost"},
        {"http://localhost:80", {"http", "localhost", 80}, "localhost"},
        {"http://localhost:443", {"http", "localhost", 443}, "localhost:443"},
        {"http://minio.localhost:9000/", {"http", "minio.localhost", 9000}, "minio.localhost:9000"},
        {"http://[::1]:9000", {"http", "[::1]", 9000}, "[::1]:9000"},
        {"http://10.1.2.3:9000", {"http", "10.1.2.3", 9000}, "10.1.2.3:9000"},
        {"http://127.0.0.1", {"http", "127.0.0.1"}, "127.0.0.1"},
        {"http://172.16.0.1", {"http", "172.16.0.1"}, "172.16.0.1"},
        {"http://172.31.255.255", {"http", "172.31.255.255"}, "172.31.255.255"},
        {"http://192.168.1.1", {"http", "192.168.1.1"}, "192.168.1.1"},
        {"[fd00::1]:9000", {"https", "[fd00::1]", 9000}, "[fd00::1]:9000"},
        {"https://[FD00::1]/", {"https", "[fd00::1]"}, "[fd00::1]"},
        {"https://[fd00::1]:443", {"https", "[fd00::1]", 443}, "[fd00::1]"},
        {"https://a..b-", {"https", "a..b-"}, "a..b-"},  // shape only: names are not checked further
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = S3Endpoint::parse(c.text);
        const auto* endpoint = std::get_if<S3Endpoint>(&result);
        ASSERT_TRUE(endpoint) << refusalOf(result)->message();
        EXPECT_EQ(endpoint->scheme, c.expected.scheme);
        EXPECT_EQ(endpoint->host, c.expected.host);
        EXPECT_EQ(endpoint->port, c.expected.port);
        EXPECT_EQ(endpoint->hostHeader(), c.hostHeader);
        EXPECT_EQ(endpoint->origin(), c.expected.scheme + "://" + c.hostHeader);
    }
}

TEST(S3Endpoint, RefusesWithOneSentenceSayingWhatToTypeInstead) {
    struct Case {
        std::string text;
        std::string english;
    };
    const Case cases[] = {
        {"", kEmpty},
        {" \t\r\n", kEmpty},
        {"\u00a0\u3000", kEmpty},
        {"ftp://files.example", scheme("ftp")},
        {"S3://bucket", scheme("s3")},
        {"://host", scheme("")},
        {"HTTPS ://host", scheme("https ")},
        {"ftp://user:pw@host/path?q#f", scheme("ftp")},
        {"https://host#", kFragment},
        {"https://host/#top", kFragment},
        {"https://host/a?b#c", kFragment},
        {"host?x=1", kQuery},
        {"https://host/bucket?x", kQuery},
        {"https://host/bucket", path("/bucket")},
        {"https://host//", kPathUnquoted},
        {"minio.lan:9000/footage/day1/", path("/footage/…")},
        {"https://host/sixteen-chars-ok", path("/sixteen-chars-ok")},
        {"https://host/seventeen-chars-no", kPathUnquoted},
        {"https://host/a/long/path/goes/unquoted", kPathUnquoted},
        {"[fd00::1]/x", path("/x")},
        {"https://user:pw@host", kUserInformation},
        {"key@host:9000", kUserInformation},
        {"https://a:b:c@host", kUserInformation},
        {"[fd00::1", kOpenBracket},
        {"https://[fd00::1:9000", kOpenBracket},
        {"https://[fd00::1]x", kAfterBracket},
        {"[fd00::1]9000", kAfterBracket},
        {"fd00::1", kColons},
        {"fd00::1:9000", kColons},
        {"host:1:2", kColons},
        {":9000", kNoHost},
        {"https://", kNoHost},
        {"https:///", kNoHost},
        {"bad_host", hostCharacters("bad_host")},
        {"my host:9000", hostCharacters("my host")},
        {"h\u00f4st.example", hostCharacters("h\u00f4st.example")},
        {"http://bad_host", hostCharacters("bad_host")},
        {"host:", kPortUnquoted},
        {"[fd00::1]:", kPortUnquoted},
        {"host:0", port("0")},
        {"host:65536", port("65536")},
        {"host:+80", port("+80")},
        {"host:-1", port("-1")},
        {"host:8 0", port("8 0")},
        {"host:99999999999999999999999", kPortUnquoted},
        {"host:9999999999999999", port("9999999999999999")},
        {"a_very_long_host_name.example", kHostUnquoted},
        {"http://host:0", port("0")},
        {"http://example.com", kPlainHttpShown},
        {"http://minio.local:9000", kPlainHttpShown},
        {"http://localhost.", kPlainHttpShown},
        {"http://172.32.0.1", kPlainHttpShown},
        {"http://172.15.255.255", kPlainHttpShown},
        {"http://192.169.0.1", kPlainHttpShown},
        {"http://010.0.0.1", kPlainHttpShown},
        {"http://10.0.0", kPlainHttpShown},
        {"http://8.8.8.8", kPlainHttpShown},
        {"http://[fd00::1]:9000", kPlainHttpShown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = S3Endpoint::parse(c.text);
        const S3Error* refusal = refusalOf(result);
        ASSERT_TRUE(refusal) << std::get<S3Endpoint>(result).origin();
        EXPECT_EQ(refusal->message(), c.english);
        EXPECT_TRUE(refusal->text().key()) << "every refusal is a catalogue sentence";
        // The same text always gives the same answer.
        EXPECT_EQ(*refusalOf(S3Endpoint::parse(c.text)), *refusal);
    }
}

TEST(S3Endpoint, RefusalKeysHoldPlaceholdersAndIsolatedValues) {
    struct Case {
        std::string text;
        std::string key;
        std::optional<std::string> argument;
    };
    const Case cases[] = {
        {"", kEmpty, std::nullopt},
        {"Ftp://x", scheme("%@"), "ftp"},
        {"https://host/a/b", path("%@"), fsi + "/a/…" + pdi},
        {"https://host/a-path-much-longer-than-that", kPathUnquoted, std::nullopt},
        {"bad_host", hostCharacters("%@"), fsi + "bad_host" + pdi},
        {"host:+80", port("%@"), "+80"},  // the port text as typed, not isolated
        {"http://example.com", kPlainHttp, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = S3Endpoint::parse(c.text);
        const S3Error* refusal = refusalOf(result);
        ASSERT_TRUE(refusal);
        ASSERT_TRUE(refusal->text().key());
        EXPECT_EQ(*refusal->text().key(), c.key);
        const auto& args = refusal->text().payload().args;
        if (!c.argument) {
            EXPECT_TRUE(args.empty());
            continue;
        }
        ASSERT_EQ(args.size(), 1u);
        ASSERT_TRUE(args[0].string());
        EXPECT_EQ(*args[0].string(), *c.argument);
    }
}

// A secret access key pasted into the endpoint field after the host, or in place of it, or
// after a colon, never comes back in the refusal.
TEST(S3Endpoint, RefusalNeverQuotesAPastedSecret) {
    const std::string secret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    const std::string pieces[] = {"wJalrXUtnFEMI", "K7MDENG", "bPxRfiCYEXAMPLEKEY"};
    const std::string texts[] = {
        "https://s3.example.com/" + secret,
        "s3.example.com:9000/" + secret,
        "https://s3.example.com/" + secret.substr(14),
        "https://" + secret.substr(14),
        "s3.example.com:" + secret.substr(14),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto result = S3Endpoint::parse(text);
        const S3Error* refusal = refusalOf(result);
        ASSERT_TRUE(refusal);
        for (const std::string& piece : pieces)
            EXPECT_EQ(refusal->message().find(piece), std::string::npos) << refusal->message();
    }
}

TEST(S3Endpoint, LocalNetworkHosts) {
    const std::pair<std::string, bool> cases[] = {
        {"localhost", true},
        {"minio.localhost", true},
        {".localhost", true},
        {"[::1]", true},
        {"10.0.0.0", true},
        {"10.255.255.255", true},
        {"127.0.0.1", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.0.1", true},
        {"192.168.255.255", true},
        {"", false},
        {"localhost.", false},
        {"mylocalhost", false},
        {"localhost.example", false},
        {"minio.local", false},
        {"[fd00::1]", false},
        {"[::ffff:127.0.0.1]", false},
        {"::1", false},
        {"0.0.0.0", false},
        {"11.0.0.1", false},
        {"126.0.0.1", false},
        {"172.15.0.1", false},
        {"172.32.0.1", false},
        {"192.167.1.1", false},
        {"192.169.0.1", false},
        {"8.8.8.8", false},
        {"010.0.0.1", false},
        {"10.00.0.1", false},
        {"10.0.0", false},
        {"10.0.0.1.2", false},
        {"10.0.0.1.", false},
        {"10..0.1", false},
        {"10.0.0.256", false},
        {"10.0.0.1000", false},
        {"10.0.0.-1", false},
        {"10.0.0.+1", false},
        {"10.0.0.0x1", false},
        {"1000.0.0.1", false},
    };
    for (const auto& [host, local] : cases) EXPECT_EQ(S3Endpoint::isLocalNetworkHost(host), local) << host;
}

TEST(S3Endpoint, HostHeaderLeavesOutOnlyTheSchemesDefaultPort) {
    struct Case {
        S3Endpoint endpoint;
        std::string hostHeader;
    };
    const Case cases[] = {
        {{"https", "h"}, "h"},
        {{"https", "h", 443}, "h"},
        {{"https", "h", 80}, "h:80"},
        {{"http", "h", 80}, "h"},
        {{"http", "h", 443}, "h:443"},
        {{"http", "h", 9000}, "h:9000"},
        {{"https", "[fd00::1]", 9000}, "[fd00::1]:9000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.endpoint.hostHeader(), c.hostHeader);
        EXPECT_EQ(c.endpoint.origin(), c.endpoint.scheme + "://" + c.hostHeader);
    }
    EXPECT_EQ(S3Endpoint("https", "h"), S3Endpoint("https", "h", std::nullopt));
    EXPECT_NE(S3Endpoint("https", "h"), S3Endpoint("https", "h", 443));
}

TEST(S3Endpoint, KeysPastedIntoTheAddressAreNeverQuoted) {
    const std::string secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    const std::string inputs[] = {
        "https://AKIAIOSFODNN7EXAMPLE:" + secret + "@minio.lan:9000",
        "AKIAIOSFODNN7EXAMPLE:" + secret + "@minio.lan",
        "http://AKIAIOSFODNN7EXAMPLE:" + secret + "@example.com/bucket",
        "https://" + secret + "@host",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        const auto result = S3Endpoint::parse(input);
        const S3Error* refusal = refusalOf(result);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->message(), kUserInformation);
        for (const std::string& text : {refusal->message(), refusal->errorDescription(), std::string(refusal->what()),
                                        refusal->text().embedded(), refusal->text().toJson().dump()}) {
            EXPECT_EQ(text.find("EXAMPLEKEY"), std::string::npos) << text;
            EXPECT_EQ(text.find("wJalrXUtnFEMI"), std::string::npos) << text;
        }
    }
}

TEST(S3Endpoint, HostileTextGivesARefusalNeverACrash) {
    const std::string inputs[] = {
        std::string(100000, 'a') + ":" + std::string(100000, '9'),
        std::string("ho\0st", 5),
        "\xff\xfe://host",
        "host\xc3",
        "%@%lld%s%n://host",
        "https://%@/%lld",
        "[" + std::string(5000, ':') + "]:x",
        std::string(10000, '['),
        "\u202ehttps://host",
    };
    for (const auto& input : inputs) {
        const auto result = S3Endpoint::parse(input);
        ASSERT_TRUE(refusalOf(result)) << input.substr(0, 40);
        EXPECT_FALSE(refusalOf(result)->message().empty());
    }
    // Placeholders in the typed text stay text.
    EXPECT_EQ(refusalOf(S3Endpoint::parse("%@%lld://host"))->message(), scheme("%@%lld"));
}

}  // namespace
