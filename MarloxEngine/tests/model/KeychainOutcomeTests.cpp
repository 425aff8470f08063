#include "model/KeychainOutcome.h"

#include <gtest/gtest.h>

#include "text/LocalizationTable.h"

namespace {

using marlox::KeychainOutcome;

const std::string fsi = "\u2068", pdi = "\u2069";

// The wording checks below read the English catalogue keys; another interface language
// would render translations instead.
void requireEnglishInterface() {
    if (marlox::EngineLocalization::appLanguage() != marlox::Language::en)
        GTEST_SKIP() << "the application language of this environment is not English";
}

std::string refusal(const std::string& endpoint, const std::string& status) {
    return "This computer's keyring would not release the secret access key for the S3 destination " + endpoint +
           " (error " + status + "). Unlock the login keyring and add the transfers again.";
}

std::string missingKey(const std::string& endpoint) {
    return "No secret access key is stored in this computer's keyring for the S3 destination " + endpoint +
           ". Remove the bucket and add it again with its secret key.";
}

TEST(KeychainOutcome, EqualWhenSameCaseAndPayload) {
    EXPECT_EQ(KeychainOutcome::found("k"), KeychainOutcome::found("k"));
    EXPECT_NE(KeychainOutcome::found("k"), KeychainOutcome::found("K"));
    EXPECT_NE(KeychainOutcome::found(""), KeychainOutcome::absent());
    EXPECT_EQ(KeychainOutcome::failed(-25300), KeychainOutcome::failed(-25300));
    EXPECT_NE(KeychainOutcome::failed(-25300), KeychainOutcome::failed(-25293));
    EXPECT_EQ(KeychainOutcome::absent(), KeychainOutcome::absent());
}

TEST(KeychainOutcome, SignInProblemOnlyForARefusal) {
    EXPECT_FALSE(KeychainOutcome::absent().deviceTokenProblemText());
    EXPECT_FALSE(KeychainOutcome::absent().deviceTokenProblem());
    EXPECT_FALSE(KeychainOutcome::found("token").deviceTokenProblem());

    const auto text = KeychainOutcome::failed(-25308).deviceTokenProblemText();
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->key());
    EXPECT_EQ(*text->key(),
              "This Mac's Keychain would not release Marlox Vudoduz's sign-in (error %d), so Marlox Vudoduz cannot "
              "tell whether this Mac is signed in. This was not a decision by zidodev.marlox.com. Unlock the login "
              "keychain, then quit and reopen Marlox Vudoduz.");
    ASSERT_EQ(text->payload().args.size(), 1u);
    ASSERT_TRUE(text->payload().args[0].int64());
    EXPECT_EQ(*text->payload().args[0].int64(), -25308);
    EXPECT_NE(text->english().find("sign-in (error -25308), so"), std::string::npos) << text->english();
    EXPECT_EQ(KeychainOutcome::failed(-25308).deviceTokenProblem(), text->app());
}

TEST(KeychainOutcome, S3SecretProblemTellsRefusalFromMissingKey) {
    requireEnglishInterface();
    const std::string endpoint = "s3.eu-central-1.example.com";
    const std::string wrapped = fsi + endpoint + pdi;
    const std::pair<KeychainOutcome, std::optional<std::string>> cases[] = {
        {KeychainOutcome::found("wJalrXUtnFEMI"), std::nullopt},
        {KeychainOutcome::found(""), missingKey(wrapped)},
        {KeychainOutcome::absent(), missingKey(wrapped)},
        {KeychainOutcome::failed(-25293), refusal(wrapped, "-25293")},
        {KeychainOutcome::failed(51), refusal(wrapped, "51")},
        {KeychainOutcome::failed(INT32_MIN), refusal(wrapped, "-2147483648")},
    };
    for (const auto& [outcome, expected] : cases) EXPECT_EQ(outcome.s3SecretProblem(endpoint), expected);
}

TEST(KeychainOutcome, EndpointIsolatedOnce) {
    requireEnglishInterface();
    const std::string wrapped = fsi + "bucket.example" + pdi;
    EXPECT_EQ(KeychainOutcome::absent().s3SecretProblem(wrapped), missingKey(wrapped));
    EXPECT_EQ(KeychainOutcome::failed(-1).s3SecretProblem(""), refusal("", "-1"));
    EXPECT_EQ(KeychainOutcome::s3SecretNotStored("bucket.example"),
              "The S3 destination " + wrapped +
                  " was not added: this computer's keyring refused to store its secret access key, so it could not be "
                  "used for an offload. Unlock the login keyring and add the bucket again.");
    // A right-to-left endpoint keeps its own direction inside the sentence.
    EXPECT_NE(KeychainOutcome::s3SecretNotStored("דלי.example").find(fsi + "דלי.example" + pdi), std::string::npos);
}

TEST(KeychainOutcome, StartRefusalListsTheProblemsInOrder) {
    requireEnglishInterface();
    EXPECT_EQ(KeychainOutcome::s3StartRefusal({}), "Nothing was queued.");
    EXPECT_EQ(KeychainOutcome::s3StartRefusal({"First problem.", "Second problem."}),
              "Nothing was queued. First problem. Second problem.");
}

}  // namespace
