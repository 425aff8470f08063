#pragma once
// Localisable engine text: what a message says, independent of language, plus its English
// rendering (records, logs, comparison) and its application-language rendering (display),
// both made once when the text is built. Immutable and shareable across threads.
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/Language.h"

namespace marlox {

class EngineText;
class LocalizationTable;

// A whole catalogue value in the platform's JSON form: {"key": …, "arguments": [{kind: {"_0": v}}]}.
struct LocalizationValue {
    nlohmann::json json;
    friend bool operator==(const LocalizationValue&, const LocalizationValue&) = default;
};

struct LocalizedPayload {
    class Arg {
    public:
        enum class Kind { string, int64, uint64, real, text };

        Arg(std::string s) : value_(std::move(s)) {}
        Arg(const char* s) : value_(std::string(s)) {}
        Arg(std::string_view s) : value_(std::string(s)) {}
        template <std::signed_integral I> Arg(I i) : value_(static_cast<std::int64_t>(i)) {}
        template <std::unsigned_integral U> requires(!std::same_as<U, bool>)
        Arg(U u) : value_(static_cast<std::uint64_t>(u)) {}
        Arg(double d) : value_(d) {}
        Arg(const EngineText& t);
        Arg(bool) = delete;

        Kind kind() const { return static_cast<Kind>(value_.index()); }
        const std::string* string() const { return std::get_if<std::string>(&value_); }
        const std::int64_t* int64() const { return std::get_if<std::int64_t>(&value_); }
        const std::uint64_t* uint64() const { return std::get_if<std::uint64_t>(&value_); }
        const double* real() const { return std::get_if<double>(&value_); }
        const EngineText* text() const;

        // The integer this argument stands for when it chooses a plural form.
        std::int64_t int64Value() const;
        std::size_t hash() const;
        friend bool operator==(const Arg& a, const Arg& b);

    private:
        std::variant<std::string, std::int64_t, std::uint64_t, double, std::shared_ptr<const EngineText>> value_;
    };

    std::optional<std::string> key;
    std::vector<Arg> args;
    std::string verbatim;  // used only when neither key nor opaque is present
    std::optional<LocalizationValue> opaque;
    // False for wording that did not come from this process's own code (a stored English
    // rendering read back from a record, a foreign error's description): embedded text spans
    // in it stay as written, so a crafted name can never turn into engine text.
    bool expandsEmbedded = true;

    static LocalizedPayload keyed(std::string key, std::vector<Arg> args = {});
    static LocalizedPayload fixed(std::string wording);
    // Breaks a platform catalogue value into key and typed arguments; opaque when it cannot.
    static LocalizedPayload from(const LocalizationValue& value);
    // The payload of an embedded text (see EngineText::embedded), read without rendering it.
    static std::optional<LocalizedPayload> fromEmbedded(std::string_view s);
    // The payload of a text's JSON form (no rendering); none when "english" is missing.
    static std::optional<LocalizedPayload> readJson(const nlohmann::json& json, int depth = 0);

    bool isVerbatim() const { return !key && !opaque; }
    std::string text(ReportLanguage language) const;
    // Renders with a table and an optional fallback table. Nested texts and embedded spans
    // stop expanding past a fixed depth and then read as their stored English / as written.
    std::string render(Language language, const LocalizationTable& table, const LocalizationTable* fallback) const;
    // The embedded-text pass over wording the engine itself wrote (never over argument values).
    static std::string renderVerbatim(std::string_view wording, Language language, const LocalizationTable& table,
                                      const LocalizationTable* fallback);
    // True while this thread renders deeper than nested texts may go.
    static bool nestingTooDeep();
    // How deep nested texts and embedded spans may go, in rendering and in stored records.
    static constexpr int kMaxNesting = 32;
};

class EngineText {
public:
    explicit EngineText(LocalizedPayload payload);
    explicit EngineText(const LocalizationValue& value) : EngineText(LocalizedPayload::from(value)) {}
    // A catalogue key (the English wording with %@ / %lld placeholders) and its arguments.
    EngineText(std::string key, std::vector<LocalizedPayload::Arg> args)
        : EngineText(LocalizedPayload::keyed(std::move(key), std::move(args))) {}
    static EngineText verbatim(std::string wording) { return EngineText(LocalizedPayload::fixed(std::move(wording))); }
    static EngineText fromError(const std::exception& error);

    // JSON form kept in records; nullopt when "english" is missing or not text. `depth` is
    // how deep inside another stored text this one stands.
    static std::optional<EngineText> fromJson(const nlohmann::json& json, int depth = 0);
    nlohmann::ordered_json toJson() const;

    const LocalizedPayload& payload() const { return payload_; }
    const std::string& english() const { return english_; }
    const std::string& app() const { return app_; }
    const std::string& description() const { return english_; }
    const std::optional<std::string>& key() const { return payload_.key; }
    bool isVerbatim() const { return payload_.isVerbatim(); }

    // Packed into a plain string: U+FFF9, Base64 of the compact JSON form, U+FFFB.
    std::string embedded() const;
    static std::optional<EngineText> fromEmbedded(std::string_view s);

    // Rendered afresh in a document language on every call.
    std::string text(ReportLanguage language) const { return payload_.text(language); }

    // Equal when the English renderings are canonically equivalent.
    friend bool operator==(const EngineText& a, const EngineText& b);
    std::size_t hash() const;

private:
    struct StoredEnglish {};
    EngineText(LocalizedPayload payload, std::string storedEnglish, StoredEnglish);
    friend struct LocalizedPayload;

    LocalizedPayload payload_;
    std::string english_;
    std::string app_;
};

std::vector<std::string> english(const std::vector<EngineText>& texts);
std::vector<std::string> app(const std::vector<EngineText>& texts);
std::vector<std::string> text(const std::vector<EngineText>& texts, ReportLanguage language);

// A report language rendering a message (the document form of a catalogue value or a text).
std::string textIn(ReportLanguage language, const LocalizationValue& value);
std::string textIn(ReportLanguage language, const EngineText& text);

// Error values that carry a message any caller can show in any language.
class EngineTextError {
public:
    virtual ~EngineTextError() = default;
    virtual EngineText engineText() const = 0;
};

// The sentence of `key` with `args` in the interface language.
std::string appText(std::string key, std::vector<LocalizedPayload::Arg> args = {});

}  // namespace marlox

template <> struct std::hash<marlox::EngineText> {
    std::size_t operator()(const marlox::EngineText& t) const { return t.hash(); }
};
