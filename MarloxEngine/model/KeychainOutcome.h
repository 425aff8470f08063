#pragma once
// The result of one Keychain read and the sentences that explain a secret that was not
// handed over. A found secret is carried in the clear, so this type deliberately has no
// printing, streaming or JSON form. Immutable value; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/EngineText.h"

namespace marlox {

class KeychainOutcome {
public:
    struct Found {
        std::string secret;
        friend bool operator==(const Found&, const Found&) = default;
    };
    struct Failed {
        std::int32_t status;  // the secret store's own error code
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Absent {
        friend bool operator==(const Absent&, const Absent&) = default;
    };
    using Value = std::variant<Found, Failed, Absent>;

    // Host of the cloud service the device signs in to; the cloud client will own it.
    static constexpr std::string_view cloudServiceHost = "zidodev.marlox.com";

    static KeychainOutcome found(std::string secret) { return KeychainOutcome(Found{std::move(secret)}); }
    static KeychainOutcome failed(std::int32_t status) { return KeychainOutcome(Failed{status}); }
    static KeychainOutcome absent() { return KeychainOutcome(Absent{}); }

    const Value& value() const { return value_; }
    friend bool operator==(const KeychainOutcome&, const KeychainOutcome&) = default;

    // Why the device's sign-in could not be read; none unless the read failed.
    std::optional<EngineText> deviceTokenProblemText() const;
    std::optional<std::string> deviceTokenProblem() const;
    // Why an S3 destination's secret access key cannot be used; none when a non-empty key was found.
    std::optional<std::string> s3SecretProblem(std::string_view endpoint) const;

    // "Nothing was queued." followed by each problem sentence, space-separated.
    static std::string s3StartRefusal(const std::vector<std::string>& problems);
    // For a new S3 destination whose secret access key could not be stored.
    static std::string s3SecretNotStored(std::string_view endpoint);

private:
    explicit KeychainOutcome(Value value) : value_(std::move(value)) {}
    Value value_;
};

}  // namespace marlox
