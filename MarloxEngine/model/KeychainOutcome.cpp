#include "model/KeychainOutcome.h"

#include "text/Bidi.h"

namespace marlox {
namespace {

std::string signInKey() {
    return std::string("This Mac's Keychain would not release Marlox Vudoduz's sign-in (error %d), so Marlox Vudoduz "
                       "cannot tell whether this Mac is signed in. This was not a decision by ") +
           std::string(KeychainOutcome::cloudServiceHost) +
           ". Unlock the login keychain, then quit and reopen Marlox Vudoduz.";
}

}  // namespace

std::optional<EngineText> KeychainOutcome::deviceTokenProblemText() const {
    const auto* failure = std::get_if<Failed>(&value_);
    if (!failure) return std::nullopt;
    return EngineText(signInKey(), {failure->status});
}

std::optional<std::string> KeychainOutcome::deviceTokenProblem() const {
    const auto text = deviceTokenProblemText();
    if (!text) return std::nullopt;
    return text->app();
}

std::optional<std::string> KeychainOutcome::s3SecretProblem(std::string_view endpoint) const {
    if (const auto* stored = std::get_if<Found>(&value_); stored && !stored->secret.empty()) return std::nullopt;
    if (const auto* failure = std::get_if<Failed>(&value_)) {
        return EngineText("This Mac's Keychain would not release the secret access key for the S3 destination %@ "
                          "(error %d). Unlock the login keychain and add the transfers again.",
                          {Bidi::isolated(endpoint), failure->status})
            .app();
    }
    // An empty stored secret is as good as none.
    return EngineText("No secret access key is stored in this Mac's Keychain for the S3 destination %@. "
                      "Remove the bucket and add it again with its secret key.",
                      {Bidi::isolated(endpoint)})
        .app();
}

std::string KeychainOutcome::s3StartRefusal(const std::vector<std::string>& problems) {
    std::string sentence = EngineText("Nothing was queued.", {}).app();
    for (const auto& problem : problems) sentence.append(" ").append(problem);
    return sentence;
}

std::string KeychainOutcome::s3SecretNotStored(std::string_view endpoint) {
    return EngineText("The S3 destination %@ was not added: this Mac's Keychain refused to store its secret access "
                      "key, so it could not be used for an offload. Unlock the login keychain and add the bucket again.",
                      {Bidi::isolated(endpoint)})
        .app();
}

}  // namespace marlox
