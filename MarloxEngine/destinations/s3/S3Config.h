#pragma once
// Bucket destinations: the saved setting of one bucket, the rule for adding a new setting
// beside the saved ones, and the error every bucket operation throws. The secret access key
// is not part of a setting: it lives in the secret store under the setting's `uri` and goes
// straight to the request signer. Immutable values; any thread.
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/EngineText.h"

namespace marlox {

struct S3Config {
    std::string id;           // identity of the setting in lists
    std::string name;         // display name chosen by the user
    std::string region;       // signing region, e.g. us-east-1
    std::string bucket;
    std::string prefix;       // key prefix; may be empty, may hold "/" or "\"
    std::string accessKeyId;
    std::optional<std::string> endpoint;  // a store other than AWS; absent means AWS S3 of the region

    S3Config() = default;
    // An endpoint that is present but empty is stored as absent; nothing else is trimmed or tested.
    S3Config(std::string id, std::string name, std::string region, std::string bucket, std::string prefix,
             std::string accessKeyId, std::optional<std::string> endpoint = std::nullopt);

    // "s3://" + bucket, then "/" + the normalised prefix when that is not empty. Names the
    // place the setting addresses, and the secret store entry of its key.
    std::string uri() const;

    // "id", "name", "region", "bucket", "prefix", "accessKeyId" always; "endpoint" when present.
    nlohmann::ordered_json toJson() const;
    // None when one of the six text keys is missing or not text, or "endpoint" is there but
    // neither text nor null. Values are taken as stored: an empty endpoint stays present.
    static std::optional<S3Config> fromJson(const nlohmann::json& json);

    // Backslashes become "/", empty pieces between slashes go; nothing else changes.
    static std::string normalizeKey(std::string_view key);

    friend bool operator==(const S3Config&, const S3Config&) = default;
};

// Whether a setting the user has just entered replaces a saved one, is refused, or is added.
class S3ConfigAdd {
public:
    struct Replace {
        std::size_t index;  // position in the saved list
        friend bool operator==(const Replace&, const Replace&) = default;
    };
    struct Refuse {
        EngineText text;  // why the setting is not saved
        friend bool operator==(const Refuse&, const Refuse&) = default;
    };
    struct Append {
        friend bool operator==(const Append&, const Append&) = default;
    };
    using Value = std::variant<Replace, Refuse, Append>;

    static S3ConfigAdd replace(std::size_t index) { return S3ConfigAdd(Replace{index}); }
    static S3ConfigAdd refuse(EngineText text) { return S3ConfigAdd(Refuse{std::move(text)}); }
    static S3ConfigAdd append() { return S3ConfigAdd(Append{}); }

    // The first saved setting with the same `uri` is the match; it is replaced when region and
    // endpoint agree (trimmed, case-insensitive, absent endpoint as empty), else the new one is refused.
    static S3ConfigAdd decide(const std::vector<S3Config>& existing, const S3Config& newConfig);

    const Value& value() const { return value_; }
    friend bool operator==(const S3ConfigAdd&, const S3ConfigAdd&) = default;

private:
    explicit S3ConfigAdd(Value value) : value_(std::move(value)) {}
    Value value_;
};

// The error of every bucket operation. Its text never carries a secret access key: nothing
// that builds one is handed the key.
class S3Error : public std::exception, public EngineTextError {
public:
    explicit S3Error(EngineText text) : text_(std::move(text)) {}
    // A catalogue sentence: the English wording with %@ / %lld placeholders, and its arguments.
    S3Error(std::string key, std::vector<LocalizedPayload::Arg> args) : text_(std::move(key), std::move(args)) {}
    // Plain wording shown as written in every language.
    static S3Error plain(std::string wording) { return S3Error(EngineText::verbatim(std::move(wording))); }

    EngineText engineText() const override { return text_; }
    const EngineText& text() const { return text_; }
    // English rendering.
    const std::string& message() const { return text_.english(); }
    // Application-language rendering, what a screen shows.
    const std::string& errorDescription() const { return text_.app(); }
    const char* what() const noexcept override { return text_.english().c_str(); }

    friend bool operator==(const S3Error& a, const S3Error& b) { return a.message() == b.message(); }

private:
    EngineText text_;
};

}  // namespace marlox
