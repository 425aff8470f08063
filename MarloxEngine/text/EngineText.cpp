#include "text/EngineText.h"

#include <cmath>
#include <functional>


#include "base/Base64.h"
#include "base/JsonFields.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "text/Bidi.h"
#include "text/CFormat.h"
#include "text/EngineTextRetiredKeys.h"
#include "text/LocalizationTable.h"
#include "text/UnicodeText.h"

namespace marlox {
namespace {

constexpr std::string_view kEmbedOpen = "\uFFF9";
constexpr std::string_view kEmbedClose = "\uFFFB";

// Rendering recursion on this thread: how deep, and how many renders the outermost call may
// still spend. Texts inside embedded spans are built (and so rendered) again at every level,
// so without a budget a crafted chain of spans costs time exponential in its depth.
thread_local int renderDepth = 0;
thread_local long renderBudget = 0;
constexpr long kRenderBudget = 200000;

struct DepthGuard {
    DepthGuard() {
        if (renderDepth++ == 0) renderBudget = kRenderBudget;
        --renderBudget;
    }
    ~DepthGuard() { --renderDepth; }
};

// A string that is U+2068, then a non-empty part without isolation marks, then U+2069.
bool isWrappedOnce(const std::string& s) {
    if (!s.starts_with(Bidi::firstStrongIsolate) || !s.ends_with(Bidi::popDirectionalIsolate) || s.size() <= 6)
        return false;
    const std::string_view inner = std::string_view(s).substr(3, s.size() - 6);
    return inner.find(Bidi::firstStrongIsolate) == std::string_view::npos &&
           inner.find(Bidi::popDirectionalIsolate) == std::string_view::npos;
}

// The number of a platform value's argument, leniently: 0 when it is not a number.
template <class T>
T lenientNumber(const nlohmann::json& v) {
    if (!v.is_number()) return 0;
    if constexpr (std::is_same_v<T, double>) {
        return v.get<double>();
    } else {
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
                d >= static_cast<double>(std::numeric_limits<T>::max()))
                return 0;
            return static_cast<T>(d);
        }
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) ? 0 : static_cast<T>(u);
        }
        const auto i = v.get<std::int64_t>();
        return i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ? 0 : static_cast<T>(i);
    }
}

}  // namespace

// MARK: Arguments

LocalizedPayload::Arg::Arg(const EngineText& t) : value_(std::make_shared<const EngineText>(t)) {}

const EngineText* LocalizedPayload::Arg::text() const {
    auto p = std::get_if<std::shared_ptr<const EngineText>>(&value_);
    return p ? p->get() : nullptr;
}

std::int64_t LocalizedPayload::Arg::int64Value() const {
    switch (kind()) {
    case Kind::int64: return *int64();
    case Kind::uint64: return static_cast<std::int64_t>(std::min<std::uint64_t>(*uint64(), INT64_MAX));
    case Kind::real: {
        const double d = *real();
        if (std::isnan(d) || std::isinf(d)) return 0;
        if (d >= 9223372036854775808.0) return INT64_MAX;
        if (d <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    case Kind::string: {
        const std::string& s = *string();
        std::string_view digits = s;
        bool negative = false;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        if (digits.empty()) return 0;
        std::uint64_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return 0;
            if (v > (UINT64_MAX - 9) / 10) return 0;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (negative) return v > static_cast<std::uint64_t>(INT64_MAX) + 1 ? 0 : static_cast<std::int64_t>(0 - v);
        return v > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(v);
    }
    case Kind::text: return 0;
    }
    return 0;
}

std::size_t LocalizedPayload::Arg::hash() const {
    std::size_t h = std::hash<std::size_t>{}(value_.index());
    std::size_t v = 0;
    switch (kind()) {
    case Kind::string: v = std::hash<std::string>{}(*string()); break;
    case Kind::int64: v = std::hash<std::int64_t>{}(*int64()); break;
    case Kind::uint64: v = std::hash<std::uint64_t>{}(*uint64()); break;
    case Kind::real: v = std::hash<double>{}(*real() == 0 ? 0.0 : *real()); break;
    case Kind::text: v = text()->hash(); break;
    }
    return h * 31 + v;
}

bool operator==(const LocalizedPayload::Arg& a, const LocalizedPayload::Arg& b) {
    if (a.kind() != b.kind()) return false;
    if (a.kind() == LocalizedPayload::Arg::Kind::text) return *a.text() == *b.text();
    return a.value_ == b.value_;
}

// MARK: Payload

LocalizedPayload LocalizedPayload::keyed(std::string key, std::vector<Arg> args) {
    LocalizedPayload p;
    p.key = std::move(key);
    p.args = std::move(args);
    return p;
}

LocalizedPayload LocalizedPayload::fixed(std::string wording) {
    LocalizedPayload p;
    p.verbatim = std::move(wording);
    return p;
}

LocalizedPayload LocalizedPayload::from(const LocalizationValue& value) {
    LocalizedPayload opaque;
    opaque.opaque = value;
    const nlohmann::json& j = value.json;
    if (!j.is_object()) return opaque;
    auto key = j.find("key");
    if (key == j.end() || !key->is_string()) return opaque;

    std::vector<Arg> args;
    auto list = j.find("arguments");
    const bool usable = list != j.end() && list->is_array() &&
                        std::all_of(list->begin(), list->end(), [](const auto& a) { return a.is_object(); });
    if (usable) {
        for (const auto& argument : *list) {
            if (argument.empty()) return opaque;
            const auto first = argument.begin();
            const std::string& kind = first.key();
            const nlohmann::json& box = first.value();
            if (!box.is_object() || !box.contains("_0")) return opaque;
            const nlohmann::json& v = box["_0"];
            if (kind == "string") {
                std::string s = v.is_string() ? v.get<std::string>() : std::string();
                if (auto t = EngineText::fromEmbedded(s)) args.emplace_back(*t);
                else args.emplace_back(std::move(s));
            } else if (kind == "int64" || kind == "int32" || kind == "int16" || kind == "int8" || kind == "int") {
                args.emplace_back(lenientNumber<std::int64_t>(v));
            } else if (kind == "uint64" || kind == "uint32" || kind == "uint16" || kind == "uint8" || kind == "uint") {
                args.emplace_back(lenientNumber<std::uint64_t>(v));
            } else if (kind == "double" || kind == "float" || kind == "cgfloat") {
                args.emplace_back(lenientNumber<double>(v));
            } else {
                return opaque;
            }
        }
    }
    return keyed(key->get<std::string>(), std::move(args));
}

bool LocalizedPayload::nestingTooDeep() { return renderDepth > kMaxNesting || renderBudget <= 0; }

std::string LocalizedPayload::render(Language language, const LocalizationTable& table,
                                     const LocalizationTable* fallback) const {
    DepthGuard guard;
    if (key) {
        std::optional<std::string> f = table.format(*key, args, language);
        if (!f && fallback) f = fallback->format(*key, args, Language::en);
        const std::string& wording = f ? *f : *key;
        if (!args.empty()) return CFormat::render(wording, args, language, table, fallback);
        return renderVerbatim(wording, language, table, fallback);
    }
    if (opaque) {
        // Without the platform's catalogue machinery, an opaque value is its key looked up.
        std::string wording;
        const auto& j = opaque->json;
        if (j.is_object() && j.contains("key") && j["key"].is_string()) {
            const std::string k = j["key"].get<std::string>();
            const LocalizationTable& lookup = table.bundle || !fallback ? table : *fallback;
            auto it = lookup.strings.find(k);
            wording = it != lookup.strings.end() ? it->second : k;
        }
        return renderVerbatim(wording, language, table, fallback);
    }
    return expandsEmbedded ? renderVerbatim(verbatim, language, table, fallback) : verbatim;
}

std::string LocalizedPayload::renderVerbatim(std::string_view wording, Language language,
                                             const LocalizationTable& table, const LocalizationTable* fallback) {
    if (nestingTooDeep()) return std::string(wording);
    return CFormat::expandEmbedded(wording,
                                   [&](const LocalizedPayload& p) { return p.render(language, table, fallback); });
}

std::string LocalizedPayload::text(ReportLanguage language) const {
    const auto english = LocalizationTable::english();
    if (language.language() == Language::en) return render(Language::en, *english, nullptr);
    const auto folder = language.tableURL();
    const auto table = folder ? LocalizationTable::load(*folder) : LocalizationTable::empty();
    return render(language.language(), *table, english.get());
}

// MARK: Engine text

EngineText::EngineText(LocalizedPayload payload) : payload_(std::move(payload)) {
    const auto englishTable = LocalizationTable::english();
    std::string rendered = payload_.render(Language::en, *englishTable, nullptr);
    english_ = Bidi::stripped(rendered);
    const auto [language, table] = LocalizationTable::forAppLanguage();
    app_ = language == Language::en ? std::move(rendered) : payload_.render(language, *table, englishTable.get());
}

EngineText::EngineText(LocalizedPayload payload, std::string storedEnglish, StoredEnglish)
    : payload_(std::move(payload)), english_(Bidi::stripped(storedEnglish)) {
    const auto englishTable = LocalizationTable::english();
    const auto [language, table] = LocalizationTable::forAppLanguage();
    if (language != Language::en) {
        app_ = payload_.render(language, *table, englishTable.get());
        return;
    }
    // Keep the English words the record was written with when today's catalogue says otherwise.
    std::string rendered = payload_.render(Language::en, *englishTable, nullptr);
    app_ = Bidi::stripped(rendered) == english_ ? std::move(rendered) : english_;
}

EngineText EngineText::fromError(const std::exception& error) {
    if (auto carrier = dynamic_cast<const EngineTextError*>(&error)) return carrier->engineText();
    LocalizedPayload p = LocalizedPayload::fixed(error.what());
    p.expandsEmbedded = false;  // a foreign description may quote names from disk
    return EngineText(std::move(p));
}

namespace {

// The stored English of a JSON-form text, or none when the object is not one.
const std::string* storedEnglish(const nlohmann::json& json) {
    if (!json.is_object()) return nullptr;
    auto english = json.find("english");
    return english != json.end() && english->is_string() ? &english->get_ref<const std::string&>() : nullptr;
}

// A stored English rendering is finished text: it never expands embedded spans again.
LocalizedPayload literal(const std::string& stored) {
    LocalizedPayload p = LocalizedPayload::fixed(stored);
    p.expandsEmbedded = false;
    return p;
}

std::optional<LocalizedPayload::Arg> readArg(const nlohmann::json& a, int depth) {
    if (!a.is_object()) return std::nullopt;
    if (auto s = a.find("s"); s != a.end()) {
        if (!s->is_string()) return std::nullopt;
        auto b = a.find("b");
        const bool wrapped = b != a.end() && b->is_boolean() && b->get<bool>();
        return wrapped ? Bidi::isolated(s->get<std::string>()) : s->get<std::string>();
    }
    if (auto i = a.find("i"); i != a.end()) {
        auto v = JsonFields::int64(*i);
        return v ? std::optional<LocalizedPayload::Arg>(*v) : std::nullopt;
    }
    if (auto u = a.find("u"); u != a.end()) {
        auto v = JsonFields::uint64(*u);
        return v ? std::optional<LocalizedPayload::Arg>(*v) : std::nullopt;
    }
    if (auto d = a.find("d"); d != a.end()) {
        return d->is_number() ? std::optional<LocalizedPayload::Arg>(d->get<double>()) : std::nullopt;
    }
    if (auto t = a.find("t"); t != a.end()) {
        auto nested = EngineText::fromJson(*t, depth + 1);
        return nested ? std::optional<LocalizedPayload::Arg>(*nested) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<LocalizedPayload> LocalizedPayload::readJson(const nlohmann::json& json, int depth) {
    const std::string* stored = storedEnglish(json);
    if (!stored) return std::nullopt;
    if (depth >= kMaxNesting) return literal(*stored);

    auto key = json.find("key");
    if (key != json.end() && key->is_string()) {
        LocalizedPayload payload = keyed(EngineTextRetiredKeys::current(key->get<std::string>()));
        // One unreadable argument empties the list.
        auto args = json.find("args");
        if (args != json.end() && args->is_array()) {
            std::vector<Arg> read;
            for (const auto& a : *args) {
                auto arg = readArg(a, depth);
                if (!arg) return payload;
                read.push_back(std::move(*arg));
            }
            payload.args = std::move(read);
        }
        return payload;
    }
    if (auto value = json.find("value"); value != json.end() && value->is_object()) {
        LocalizedPayload payload;
        payload.opaque = LocalizationValue{*value};
        return payload;
    }
    return literal(*stored);
}

std::optional<EngineText> EngineText::fromJson(const nlohmann::json& json, int depth) {
    auto payload = LocalizedPayload::readJson(json, depth);
    if (!payload) return std::nullopt;
    return EngineText(std::move(*payload), *storedEnglish(json), StoredEnglish{});
}

nlohmann::ordered_json EngineText::toJson() const {
    nlohmann::ordered_json j;
    j["english"] = english_;
    if (payload_.key) {
        j["key"] = *payload_.key;
        if (!payload_.args.empty()) {
            auto args = nlohmann::ordered_json::array();
            for (const auto& a : payload_.args) {
                nlohmann::ordered_json o;
                switch (a.kind()) {
                case LocalizedPayload::Arg::Kind::string:
                    o["s"] = Bidi::stripped(*a.string());
                    if (isWrappedOnce(*a.string())) o["b"] = true;
                    break;
                case LocalizedPayload::Arg::Kind::int64: o["i"] = *a.int64(); break;
                case LocalizedPayload::Arg::Kind::uint64: o["u"] = *a.uint64(); break;
                case LocalizedPayload::Arg::Kind::real: o["d"] = *a.real(); break;
                case LocalizedPayload::Arg::Kind::text: o["t"] = a.text()->toJson(); break;
                }
                args.push_back(std::move(o));
            }
            j["args"] = std::move(args);
        }
    } else if (payload_.opaque) {
        j["value"] = payload_.opaque->json;
    }
    return j;
}

std::string EngineText::embedded() const {
    auto json = writeJson(toJson(), JsonStyle{false, false, true});
    if (!json) return english_;
    std::string out(kEmbedOpen);
    out += Base64::encode(*json);
    out += kEmbedClose;
    return out;
}

namespace {

std::optional<nlohmann::json> embeddedJson(std::string_view s) {
    if (!s.starts_with(kEmbedOpen) || !s.ends_with(kEmbedClose)) return std::nullopt;
    if (s.size() < kEmbedOpen.size() + kEmbedClose.size() + 1) return std::nullopt;
    const std::string_view inner = s.substr(kEmbedOpen.size(), s.size() - kEmbedOpen.size() - kEmbedClose.size());
    if (inner.find(kEmbedOpen) != std::string_view::npos) return std::nullopt;
    auto bytes = Base64::decode(inner);
    if (!bytes) return std::nullopt;
    return JsonRead::document(*bytes, {bytes->size(), 64});
}

}  // namespace

std::optional<EngineText> EngineText::fromEmbedded(std::string_view s) {
    auto json = embeddedJson(s);
    return json ? fromJson(*json) : std::nullopt;
}

std::optional<LocalizedPayload> LocalizedPayload::fromEmbedded(std::string_view s) {
    auto json = embeddedJson(s);
    return json ? readJson(*json, 0) : std::nullopt;
}

bool operator==(const EngineText& a, const EngineText& b) {
    return a.english_ == b.english_ || UnicodeText::nfc(a.english_) == UnicodeText::nfc(b.english_);
}

std::size_t EngineText::hash() const { return std::hash<std::string>{}(UnicodeText::nfc(english_)); }

std::vector<std::string> english(const std::vector<EngineText>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.english());
    return out;
}

std::vector<std::string> app(const std::vector<EngineText>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.app());
    return out;
}

std::vector<std::string> text(const std::vector<EngineText>& texts, ReportLanguage language) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.text(language));
    return out;
}

std::string textIn(ReportLanguage language, const LocalizationValue& value) {
    return LocalizedPayload::from(value).text(language);
}

std::string textIn(ReportLanguage language, const EngineText& text) { return text.text(language); }

std::string appText(std::string key, std::vector<LocalizedPayload::Arg> args) {
    return EngineText(std::move(key), std::move(args)).app();
}

}  // namespace marlox
