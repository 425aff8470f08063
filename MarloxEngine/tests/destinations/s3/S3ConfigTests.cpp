#include "destinations/s3/S3Config.h"

#include <concepts>
#include <ostream>

#include <gtest/gtest.h>

#include "base/JsonWriter.h"
#include "destinations/s3/AWSV4.h"
#include "text/Bidi.h"

namespace {

using namespace marlox;

const std::string fsi = "\u2068", pdi = "\u2069";
const std::string kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

S3Config config(std::string bucket, std::string prefix, std::string region = "us-east-1",
                std::optional<std::string> endpoint = std::nullopt, std::string id = "id-1") {
    return S3Config(std::move(id), "Day one", std::move(region), std::move(bucket), std::move(prefix),
                    "AKIAIOSFODNN7EXAMPLE", std::move(endpoint));
}

std::string refusalSentence(const std::string& uri) {
    return uri + " is already saved with a different region or endpoint. Remove that bucket in Settings first if you "
                 "mean to replace it.";
}

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) { out << value; };

// Nothing that travels with bucket settings prints itself, so no secret can reach a log by accident.
static_assert(!Streamable<S3Config>);
static_assert(!Streamable<S3Error>);
static_assert(!Streamable<AWSV4::Signed>);

TEST(S3Config, AnEmptyEndpointIsAbsentAndNothingElseIsTrimmed) {
    EXPECT_EQ(config("b", "", "us-east-1", "").endpoint, std::nullopt);
    EXPECT_EQ(config("b", "", "us-east-1", std::nullopt).endpoint, std::nullopt);
    EXPECT_EQ(config("b", "", "us-east-1", "  ").endpoint, std::optional<std::string>("  "));
    const S3Config c(" id ", " name ", " us-east-1 ", " b ", " p ", " AK ", "minio.local:9000");
    EXPECT_EQ(c.id, " id ");
    EXPECT_EQ(c.name, " name ");
    EXPECT_EQ(c.region, " us-east-1 ");
    EXPECT_EQ(c.bucket, " b ");
    EXPECT_EQ(c.prefix, " p ");
    EXPECT_EQ(c.accessKeyId, " AK ");
    EXPECT_EQ(c.endpoint, std::optional<std::string>("minio.local:9000"));
}

TEST(S3Config, EqualityTakesEveryField) {
    const S3Config base = config("b", "p", "us-east-1", "e");
    EXPECT_EQ(base, config("b", "p", "us-east-1", "e"));
    for (const S3Config& other : {config("b", "p", "us-east-1", "e", "id-2"), config("B", "p", "us-east-1", "e"),
                                  config("b", "p/", "us-east-1", "e"), config("b", "p", "us-east-2", "e"),
                                  config("b", "p", "us-east-1", std::nullopt)}) {
        EXPECT_NE(base, other);
    }
}

TEST(S3Config, UriNormalisesThePrefix) {
    struct Case {
        std::string bucket, prefix, uri;
    };
    const Case cases[] = {
        {"footage", "", "s3://footage"},
        {"footage", "/", "s3://footage"},
        {"footage", "\\\\//", "s3://footage"},
        {"footage", "proj", "s3://footage/proj"},
        {"footage", "proj\\day1", "s3://footage/proj/day1"},
        {"footage", "proj/day1/", "s3://footage/proj/day1"},
        {"footage", "//proj//day1", "s3://footage/proj/day1"},
        {"footage", "\\proj\\day1\\", "s3://footage/proj/day1"},
        {"footage", "Proj/ a /./../b", "s3://footage/Proj/ a /./../b"},  // only slashes change
        {"Footage", "p", "s3://Footage/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(config(c.bucket, c.prefix).uri(), c.uri) << c.prefix;
    EXPECT_EQ(S3Config::normalizeKey("\\proj\\day1\\A001//clip.mov"), "proj/day1/A001/clip.mov");
    EXPECT_EQ(S3Config::normalizeKey(""), "");
}

TEST(S3Config, JsonHasTheSevenKeysInOrderAndTheEndpointOnlyWhenPresent) {
    const S3Config withEndpoint = config("footage", "proj", "eu-west-1", "https://minio.local:9000");
    EXPECT_EQ(writeJson(withEndpoint.toJson(), JsonStyle{false, false, false}),
              R"({"id":"id-1","name":"Day one","region":"eu-west-1","bucket":"footage","prefix":"proj",)"
              R"("accessKeyId":"AKIAIOSFODNN7EXAMPLE","endpoint":"https://minio.local:9000"})");
    const S3Config emptyEndpoint = config("footage", "proj", "eu-west-1", "");
    EXPECT_FALSE(emptyEndpoint.toJson().contains("endpoint"));
    EXPECT_EQ(emptyEndpoint.toJson().size(), 6u);
}

TEST(S3Config, ReadsBackWhatItWrites) {
    for (const S3Config& c : {config("footage", "proj\\day1", "eu-west-1", "minio.local"), config("f", "")}) {
        const auto read = S3Config::fromJson(nlohmann::json::parse(writeJson(c.toJson()).value()));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c);
    }
}

TEST(S3Config, ReadingTakesStoredValuesAsTheyStand) {
    const nlohmann::json base = {{"id", "i"},          {"name", "n"},     {"region", " US-EAST-1 "},
                                 {"bucket", "b"},      {"prefix", "p\\"}, {"accessKeyId", "AK"}};
    const auto plain = S3Config::fromJson(base);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->region, " US-EAST-1 ");
    EXPECT_EQ(plain->prefix, "p\\");
    EXPECT_EQ(plain->endpoint, std::nullopt);

    auto withEmpty = base;
    withEmpty["endpoint"] = "";
    ASSERT_TRUE(S3Config::fromJson(withEmpty));
    EXPECT_EQ(S3Config::fromJson(withEmpty)->endpoint, std::optional<std::string>(""));

    auto withNull = base;
    withNull["endpoint"] = nullptr;
    ASSERT_TRUE(S3Config::fromJson(withNull));
    EXPECT_EQ(S3Config::fromJson(withNull)->endpoint, std::nullopt);

    auto withExtra = base;
    withExtra["secretAccessKey"] = "ignored";
    ASSERT_TRUE(S3Config::fromJson(withExtra));
}

TEST(S3Config, ReadingRefusesMissingOrMistypedKeys) {
    const nlohmann::json base = {{"id", "i"},     {"name", "n"},   {"region", "r"},
                                 {"bucket", "b"}, {"prefix", "p"}, {"accessKeyId", "AK"}};
    for (const char* key : {"id", "name", "region", "bucket", "prefix", "accessKeyId"}) {
        SCOPED_TRACE(key);
        auto missing = base;
        missing.erase(key);
        EXPECT_FALSE(S3Config::fromJson(missing));
        for (const nlohmann::json& wrong : {nlohmann::json(1), nlohmann::json(nullptr), nlohmann::json::array(),
                                            nlohmann::json(true)}) {
            auto mistyped = base;
            mistyped[key] = wrong;
            EXPECT_FALSE(S3Config::fromJson(mistyped));
        }
    }
    auto badEndpoint = base;
    badEndpoint["endpoint"] = 9000;
    EXPECT_FALSE(S3Config::fromJson(badEndpoint));
    EXPECT_FALSE(S3Config::fromJson(nlohmann::json::array()));
    EXPECT_FALSE(S3Config::fromJson(nlohmann::json("s3://b")));
}

TEST(S3Config, NeitherJsonNorErrorsCarryTheSecret) {
    const S3Config c = config("footage", "proj", "us-east-1", "https://minio.local:9000");
    // The secret is used for signing this setting's requests and must stay out of its stored form.
    const auto s = AWSV4::sign("GET", "/footage", "", {{"host", "minio.local:9000"}}, AWSV4::sha256Hex(""),
                               c.accessKeyId, kSecret, c.region, "s3", "20130524T000000Z", "20130524");
    ASSERT_EQ(s.signature.size(), 64u);
    for (const JsonStyle style : {JsonStyle{}, kCompactSorted, JsonStyle{false, false, false}}) {
        const auto json = writeJson(c.toJson(), style);
        ASSERT_TRUE(json);
        EXPECT_EQ(json->find(kSecret), std::string::npos);
        EXPECT_EQ(json->find("ecret"), std::string::npos);
    }

    const S3ConfigAdd refused = S3ConfigAdd::decide({c}, config("footage", "proj", "eu-west-1"));
    const auto* refusal = std::get_if<S3ConfigAdd::Refuse>(&refused.value());
    ASSERT_TRUE(refusal);
    const S3Error error(refusal->text);
    for (const std::string& text : {error.message(), error.errorDescription(), std::string(error.what()),
                                    error.text().embedded(), error.text().toJson().dump()}) {
        EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    }
}

TEST(S3ConfigAdd, EmptyListOrNoMatchAppends) {
    EXPECT_EQ(S3ConfigAdd::decide({}, config("b", "p")), S3ConfigAdd::append());
    EXPECT_EQ(S3ConfigAdd::decide({config("other", "p"), config("b", "q")}, config("b", "p")), S3ConfigAdd::append());
    // Bucket names are compared exactly.
    EXPECT_EQ(S3ConfigAdd::decide({config("Footage", "p")}, config("footage", "p")), S3ConfigAdd::append());
    // A prefix is a different place than the bucket root.
    EXPECT_EQ(S3ConfigAdd::decide({config("b", "")}, config("b", "p")), S3ConfigAdd::append());
}

TEST(S3ConfigAdd, TheSamePlaceWithTheSameRegionAndEndpointReplaces) {
    const std::vector<S3Config> saved = {config("other", ""), config("footage", "proj/day1/", "us-east-1")};
    EXPECT_EQ(S3ConfigAdd::decide(saved, config("footage", "proj\\day1", "us-east-1", std::nullopt, "new-id")),
              S3ConfigAdd::replace(1));

    struct Case {
        std::string savedRegion;
        std::optional<std::string> savedEndpoint;
        std::string newRegion;
        std::optional<std::string> newEndpoint;
    };
    const Case equalCases[] = {
        {"US-EAST-1 ", std::nullopt, "us-east-1", std::nullopt},
        {"\tus-east-1", std::nullopt, "us-east-1 ", std::nullopt},
        {"us-east-1", "", "us-east-1", std::nullopt},
        {"us-east-1", std::nullopt, "us-east-1", ""},
        {"us-east-1", "  ", "us-east-1", std::nullopt},
        {"us-east-1", "https://MinIO.local:9000", "us-east-1", " https://minio.local:9000\t"},
    };
    for (const auto& c : equalCases) {
        S3Config old = config("b", "p", c.savedRegion);
        old.endpoint = c.savedEndpoint;  // as a stored setting may hold it
        S3Config fresh = config("b", "p", c.newRegion);
        fresh.endpoint = c.newEndpoint;
        EXPECT_EQ(S3ConfigAdd::decide({old}, fresh), S3ConfigAdd::replace(0)) << c.savedRegion << "|" << c.newRegion;
    }
}

TEST(S3ConfigAdd, TheSamePlaceElsewhereIsRefusedNamingTheUri) {
    struct Case {
        S3Config saved;
        S3Config fresh;
    };
    const Case cases[] = {
        {config("footage", "proj", "us-east-1"), config("footage", "proj", "eu-west-1")},
        {config("footage", "proj", "us-east-1", "minio.local"), config("footage", "proj", "us-east-1")},
        {config("footage", "proj", "us-east-1", "a.example"), config("footage", "proj", "us-east-1", "b.example")},
        // Line breaks are not trimmed away.
        {config("footage", "proj", "us-east-1\n"), config("footage", "proj", "us-east-1")},
    };
    for (const auto& c : cases) {
        const S3ConfigAdd decision = S3ConfigAdd::decide({c.saved}, c.fresh);
        const auto* refusal = std::get_if<S3ConfigAdd::Refuse>(&decision.value());
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->text.english(), refusalSentence("s3://footage/proj"));
        ASSERT_TRUE(refusal->text.key());
        EXPECT_EQ(*refusal->text.key(), refusalSentence("%@"));
        ASSERT_EQ(refusal->text.payload().args.size(), 1u);
        EXPECT_EQ(*refusal->text.payload().args[0].string(), fsi + "s3://footage/proj" + pdi);
    }
}

TEST(S3ConfigAdd, OnlyTheFirstMatchCounts) {
    const std::vector<S3Config> saved = {config("b", "p", "eu-west-1"), config("b", "p/", "us-east-1")};
    EXPECT_TRUE(std::holds_alternative<S3ConfigAdd::Refuse>(S3ConfigAdd::decide(saved, config("b", "p")).value()));
    const std::vector<S3Config> reversed = {saved[1], saved[0]};
    EXPECT_EQ(S3ConfigAdd::decide(reversed, config("b", "p")), S3ConfigAdd::replace(0));
}

TEST(S3Error, RendersItsTextAndComparesByEnglish) {
    const S3Error catalogue("listing the bucket answered HTTP %lld", {std::int64_t{403}});
    EXPECT_EQ(catalogue.message(), "listing the bucket answered HTTP 403");
    EXPECT_STREQ(catalogue.what(), "listing the bucket answered HTTP 403");
    ASSERT_TRUE(catalogue.text().key());
    EXPECT_EQ(*catalogue.text().key(), "listing the bucket answered HTTP %lld");
    EXPECT_EQ(catalogue.errorDescription(), catalogue.text().app());

    const S3Error plain = S3Error::plain("listing the bucket answered HTTP 403");
    EXPECT_FALSE(plain.text().key());
    EXPECT_EQ(plain, catalogue);
    EXPECT_FALSE(plain == S3Error::plain("listing the bucket answered HTTP 404"));

    // Thrown and caught as any error, it still gives its own text.
    try {
        throw S3Error(EngineText("HEAD %@ → HTTP %lld: the store would not say whether an object is already there",
                                 {Bidi::isolated("a/b.mov"), std::int64_t{301}}));
    } catch (const std::exception& e) {
        const EngineText text = EngineText::fromError(e);
        ASSERT_TRUE(text.key());
        EXPECT_EQ(text.english(), "HEAD a/b.mov → HTTP 301: the store would not say whether an object is already there");
    }
}

}  // namespace
