#include "destinations/s3/AWSV4.h"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TempDir.h"

namespace {

using namespace marlox;

const std::string kEmptySHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

nlohmann::json loadData(const std::string& name) {
    const std::string text = test::readFile(std::string(MARLOX_TEST_DATA) + "/aws-sigv4/" + name);
    return nlohmann::json::parse(text, nullptr, false);
}

AWSV4::HeaderList headerList(const nlohmann::json& pairs) {
    AWSV4::HeaderList headers;
    for (const auto& pair : pairs) headers.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    return headers;
}

std::string signedHeadersOf(const std::string& authorization) {
    const auto start = authorization.find("SignedHeaders=") + 14;
    return authorization.substr(start, authorization.find(',', start) - start);
}

// The header-form cases of the AWS Signature Version 4 test suite that this signer applies to.
// Left out on purpose:
// - get-header-value-multiline: this signer sends no header value that spans lines.
// - get-relative*, get-slash*, get-slashes: the suite normalises paths; S3 does not, and the
//   signer takes the canonical URI as it will be sent.
// - post-x-www-form-urlencoded-parameters: its published canonical request, string to sign and
//   signature do not agree with one another.
TEST(AWSV4, SignsTheTestSuiteCases) {
    const nlohmann::json suite = loadData("suite.json");
    ASSERT_TRUE(suite.is_object()) << "test data missing or unreadable";
    const auto text = [&](const char* key) { return suite.at(key).get<std::string>(); };
    ASSERT_GE(suite.at("cases").size(), 20u);

    for (const auto& c : suite.at("cases")) {
        const std::string name = c.at("name").get<std::string>();
        SCOPED_TRACE(name);
        const auto headers = headerList(c.at("headers"));
        const std::string payloadHash = AWSV4::sha256Hex(c.at("body").get<std::string>());
        const std::string uri = c.at("canonicalURI").get<std::string>();
        const std::string query = c.at("canonicalQuery").get<std::string>();
        const std::string method = c.at("method").get<std::string>();

        const AWSV4::Signed s = AWSV4::sign(method, uri, query, headers, payloadHash, text("accessKeyId"),
                                            text("secretAccessKey"), text("region"), text("service"),
                                            text("amzDate"), text("dateStamp"));
        EXPECT_EQ(s.stringToSign, c.at("stringToSign").get<std::string>());
        EXPECT_EQ(s.authorization, c.at("authorization").get<std::string>());
        EXPECT_EQ(s.signature, s.authorization.substr(s.authorization.size() - 64));
        EXPECT_EQ(s.canonicalRequestHash, s.stringToSign.substr(s.stringToSign.size() - 64));
        if (c.contains("canonicalRequest")) {
            EXPECT_EQ(AWSV4::canonicalRequest(method, uri, query, headers, payloadHash),
                      c.at("canonicalRequest").get<std::string>());
        }
        // Where the suite starts from the request's own parameters, they give the canonical query.
        if (c.contains("query")) {
            AWSV4::QueryItems items;
            for (const auto& pair : c.at("query")) items.emplace_back(pair.at(0), pair.at(1));
            EXPECT_EQ(AWSV4::canonicalQuery(items), query);
        }
        // Where the suite starts from an unencoded path, encoding it (slashes kept) gives the canonical URI.
        if (c.contains("path")) {
            EXPECT_EQ(AWSV4::uriEncode(c.at("path").get<std::string>(), false), uri);
        }
    }
}

// The worked examples of the S3 documentation. The documentation prints the Authorization
// header without spaces after its commas; this signer writes ", " as the test suite does.
TEST(AWSV4, SignsTheS3DocumentationExamples) {
    const nlohmann::json doc = loadData("s3-examples.json");
    ASSERT_TRUE(doc.is_object()) << "test data missing or unreadable";
    const auto text = [&](const char* key) { return doc.at(key).get<std::string>(); };
    ASSERT_EQ(doc.at("examples").size(), 4u);

    for (const auto& example : doc.at("examples")) {
        SCOPED_TRACE(example.at("name").get<std::string>());
        const auto headers = headerList(example.at("headers"));
        const std::string payloadHash = example.at("payloadHash").get<std::string>();
        if (example.contains("body")) {
            EXPECT_EQ(AWSV4::sha256Hex(example.at("body").get<std::string>()), payloadHash);
        }
        const std::string method = example.at("method").get<std::string>();
        const std::string uri = example.at("canonicalURI").get<std::string>();
        const std::string query = example.at("canonicalQuery").get<std::string>();

        const std::string canonical = AWSV4::canonicalRequest(method, uri, query, headers, payloadHash);
        EXPECT_EQ(canonical, example.at("canonicalRequest").get<std::string>());

        const AWSV4::Signed s =
            AWSV4::sign(method, uri, query, headers, payloadHash, text("accessKeyId"), text("secretAccessKey"),
                        text("region"), text("service"), text("amzDate"), text("dateStamp"));
        EXPECT_EQ(s.canonicalRequestHash, AWSV4::sha256Hex(canonical));
        EXPECT_EQ(s.stringToSign, example.at("stringToSign").get<std::string>());
        EXPECT_EQ(s.signature, example.at("signature").get<std::string>());
        EXPECT_EQ(s.authorization, "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
                                   "aws4_request, SignedHeaders=" +
                                       example.at("signedHeaders").get<std::string>() +
                                       ", Signature=" + s.signature);
    }
}

TEST(AWSV4, DerivesTheDocumentedSigningKey) {
    const auto key = AWSV4::signingKey("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20120215", "us-east-1", "iam");
    EXPECT_EQ(AWSV4::hexString(key), "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(AWSV4, HashesBytesAsLowerCaseHex) {
    EXPECT_EQ(AWSV4::sha256Hex(std::string_view()), kEmptySHA256);
    EXPECT_EQ(AWSV4::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(AWSV4::sha256Hex(std::as_bytes(std::span(withNul.data(), withNul.size()))), AWSV4::sha256Hex(withNul));
    EXPECT_NE(AWSV4::sha256Hex(withNul), AWSV4::sha256Hex("ab"));

    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(AWSV4::hexString(bytes), "000fa0ff");
    EXPECT_EQ(AWSV4::hexString({}), "");
}

TEST(AWSV4, EncodesEveryByteOutsideTheUnreservedSet) {
    struct Case {
        std::string text;
        bool encodeSlash;
        std::string expected;
    };
    const Case cases[] = {
        {"", false, ""},
        {"", true, ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~", true,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~"},
        {"a b", false, "a%20b"},
        {"a/b/", false, "a/b/"},
        {"a/b/", true, "a%2Fb%2F"},
        {"caf\u00e9", true, "caf%C3%A9"},
        {"%+=*", false, "%25%2B%3D%2A"},
        {"\u1234", true, "%E1%88%B4"},
        {"test$file.text", true, "test%24file.text"},
        {std::string("\0\x7f\xff", 3), true, "%00%7F%FF"},  // bytes, not characters: ill-formed UTF-8 too
        {"?#&:@!'()[]", false, "%3F%23%26%3A%40%21%27%28%29%5B%5D"},
    };
    for (const auto& c : cases) EXPECT_EQ(AWSV4::uriEncode(c.text, c.encodeSlash), c.expected) << c.text;
}

TEST(AWSV4, SortsHeadersByLowerCasedNameAndNormalisesValues) {
    // X-Amz-Date before host: names lower-cased, sorted, values unchanged.
    const std::string canonical = AWSV4::canonicalRequest(
        "GET", "/b/k", "", {{"X-Amz-Date", "20130524T000000Z"}, {"host", "Example.COM"}}, kEmptySHA256);
    EXPECT_EQ(canonical, "GET\n/b/k\n\nhost:Example.COM\nx-amz-date:20130524T000000Z\n\nhost;x-amz-date\n" +
                             kEmptySHA256);

    struct Case {
        std::string value;
        std::string line;
    };
    const Case values[] = {
        {"  a   b  ", "x:a b\n"},
        {"   ", "x:\n"},
        {"", "x:\n"},
        {"a\tb", "x:a b\n"},
        {"\t a \t", "x:a\n"},
        {" a\t  b ", "x:a b\n"},
        {"a \t\t b\tc", "x:a b c\n"},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.value);
        const std::string c = AWSV4::canonicalRequest("PUT", "/", "", {{"X", v.value}}, kEmptySHA256);
        EXPECT_EQ(c, "PUT\n/\n\n" + v.line + "\nx\n" + kEmptySHA256);
    }
}

TEST(AWSV4, JoinsRepeatedNamesOnOneLineInTheirOrder) {
    const AWSV4::HeaderList headers = {
        {"x-amz-meta-b", "2"}, {"Host", "h"}, {"X-Amz-Meta-A", " second  half "}, {"x-amz-meta-a", "first"}};
    const std::string canonical = AWSV4::canonicalRequest("GET", "/", "", headers, kEmptySHA256);
    EXPECT_EQ(canonical, "GET\n/\n\nhost:h\nx-amz-meta-a:second half,first\nx-amz-meta-b:2\n\n"
                         "host;x-amz-meta-a;x-amz-meta-b\n" +
                             kEmptySHA256);
    const auto s = AWSV4::sign("GET", "/", "", headers, kEmptySHA256, "AK", "SK", "r", "s3", "20130524T000000Z",
                               "20130524");
    EXPECT_EQ(signedHeadersOf(s.authorization), "host;x-amz-meta-a;x-amz-meta-b");
}

// Sorted by the encoded names, which is not the order of the names themselves: "%" sorts before
// every letter and "~" after them; a repeated name by its encoded values.
TEST(AWSV4, CanonicalQuerySortsByEncodedNameThenValue) {
    struct Case {
        AWSV4::QueryItems items;
        std::string query;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"uploads", ""}}, "uploads="},
        {{{"~a", "1"}, {"\u00e9", "2"}, {"b", "3"}}, "%C3%A9=2&b=3&~a=1"},
        {{{"p", "b"}, {"p", "a"}, {"p", "A"}}, "p=A&p=a&p=b"},
        {{{"p", "a b"}, {"p", "a+b"}, {"p", "a/b"}}, "p=a%20b&p=a%2Bb&p=a%2Fb"},
        {{{"prefix", "x/"}, {"max-keys", "1"}, {"list-type", "2"}}, "list-type=2&max-keys=1&prefix=x%2F"},
    };
    for (const auto& c : cases) EXPECT_EQ(AWSV4::canonicalQuery(c.items), c.query);
}

TEST(AWSV4, EmptyQueryAndNoHeadersStillGiveEveryLine) {
    EXPECT_EQ(AWSV4::canonicalRequest("HEAD", "/b", "", {}, kEmptySHA256), "HEAD\n/b\n\n\n\n" + kEmptySHA256);
    EXPECT_EQ(AWSV4::canonicalRequest("GET", "/b", "list-type=2", {{"host", "h"}}, kEmptySHA256),
              "GET\n/b\nlist-type=2\nhost:h\n\nhost\n" + kEmptySHA256);
}

TEST(AWSV4, SignatureIsDeterministicAndCoversEveryInput) {
    const AWSV4::HeaderList headers = {{"host", "s3.amazonaws.com"}, {"x-amz-date", "20240229T235959Z"}};
    const auto sign = [&](std::string_view method, std::string_view uri, std::string_view query,
                          const AWSV4::HeaderList& h, std::string_view payload, std::string_view key,
                          std::string_view secret, std::string_view region, std::string_view service,
                          std::string_view amzDate, std::string_view dateStamp) {
        return AWSV4::sign(method, uri, query, h, payload, key, secret, region, service, amzDate, dateStamp);
    };
    const auto base = sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3",
                           "20240229T235959Z", "20240229");
    EXPECT_EQ(base, sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3",
                         "20240229T235959Z", "20240229"));
    EXPECT_EQ(base.signature.size(), 64u);
    EXPECT_EQ(base.signature.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(base.canonicalRequestHash,
              AWSV4::sha256Hex(AWSV4::canonicalRequest("PUT", "/b/k", "", headers, kEmptySHA256)));
    EXPECT_EQ(base.stringToSign, "AWS4-HMAC-SHA256\n20240229T235959Z\n20240229/us-east-1/s3/aws4_request\n" +
                                     base.canonicalRequestHash);

    const AWSV4::Signed variants[] = {
        sign("GET", "/b/k", "", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3", "20240229T235959Z", "20240229"),
        sign("PUT", "/b/K", "", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3", "20240229T235959Z", "20240229"),
        sign("PUT", "/b/k", "a=", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3", "20240229T235959Z", "20240229"),
        sign("PUT", "/b/k", "", {{"host", "s3.amazonaws.com"}}, kEmptySHA256, "AK", "SK", "us-east-1", "s3",
             "20240229T235959Z", "20240229"),
        sign("PUT", "/b/k", "", headers, AWSV4::sha256Hex("x"), "AK", "SK", "us-east-1", "s3", "20240229T235959Z",
             "20240229"),
        sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK", "Sk", "us-east-1", "s3", "20240229T235959Z", "20240229"),
        sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK", "SK", "eu-west-1", "s3", "20240229T235959Z", "20240229"),
        sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s4", "20240229T235959Z", "20240229"),
        sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3", "20240229T235958Z", "20240229"),
        sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3", "20240229T235959Z", "20240228"),
    };
    for (const auto& v : variants) EXPECT_NE(v.signature, base.signature) << v.stringToSign;
    // The access key id is named in the header but is not signed.
    const auto otherKey = sign("PUT", "/b/k", "", headers, kEmptySHA256, "AK2", "SK", "us-east-1", "s3",
                               "20240229T235959Z", "20240229");
    EXPECT_EQ(otherKey.signature, base.signature);
    EXPECT_NE(otherKey.authorization, base.authorization);
}

TEST(AWSV4, SecretAppearsInNoPartOfTheResult) {
    const std::string secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    const auto s = AWSV4::sign("GET", "/" + secret, secret.substr(0, 8), {{"host", "h"}}, kEmptySHA256, "AKID",
                               secret, "us-east-1", "s3", "20130524T000000Z", "20130524");
    for (const std::string* field : {&s.authorization, &s.signature, &s.canonicalRequestHash, &s.stringToSign})
        EXPECT_EQ(field->find(secret), std::string::npos) << *field;
}

TEST(AWSV4, DateStringsAreUTCAtWholeSeconds) {
    struct Case {
        double epoch;
        std::string amzDate;
        std::string dateStamp;
    };
    const Case cases[] = {
        {1369353600.0, "20130524T000000Z", "20130524"},
        {1440938160.0, "20150830T123600Z", "20150830"},
        {1709251199.999, "20240229T235959Z", "20240229"},  // fractions are dropped, never rounded up
        {0.0, "19700101T000000Z", "19700101"},
        {-0.5, "19691231T235959Z", "19691231"},
        {951782400.0, "20000229T000000Z", "20000229"},
        {4102444799.0, "20991231T235959Z", "20991231"},
        {253402300799.0, "99991231T235959Z", "99991231"},
    };
    for (const auto& c : cases) {
        const auto d = AWSV4::dateStrings(momentFromEpoch(c.epoch));
        EXPECT_EQ(d.amzDate, c.amzDate) << c.epoch;
        EXPECT_EQ(d.dateStamp, c.dateStamp) << c.epoch;
    }
    // Values no clock gives stay within four-digit years instead of failing.
    for (const double wild : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300}) {
        const auto d = AWSV4::dateStrings(momentFromEpoch(wild));
        EXPECT_EQ(d.amzDate.size(), 16u);
        EXPECT_EQ(d.amzDate.substr(0, 8), d.dateStamp);
    }
}

TEST(AWSV4, SignsOnManyThreadsAtOnce) {
    const AWSV4::HeaderList headers = {{"host", "examplebucket.s3.amazonaws.com"}, {"x-amz-date", "20130524T000000Z"}};
    const auto expected = AWSV4::sign("GET", "/", "lifecycle=", headers, kEmptySHA256, "AK", "SK", "us-east-1", "s3",
                                      "20130524T000000Z", "20130524");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto s = AWSV4::sign("GET", "/", "lifecycle=", headers, kEmptySHA256, "AK", "SK", "us-east-1",
                                           "s3", "20130524T000000Z", "20130524");
                if (!(s == expected)) ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
