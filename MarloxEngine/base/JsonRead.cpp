#include "base/JsonRead.h"

#include <fmt/format.h>

namespace marlox::JsonRead {
namespace {

// Measures nesting without building anything, so a hostile document is refused before the reader
// allocates a tree for it.
class NestingCheck {
public:
    using json = nlohmann::json;
    explicit NestingCheck(int limit) : limit_(limit) {}

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool key(json::string_t&) { return true; }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t position, const std::string&, const json::exception&) {
        errorPosition = position;
        return false;
    }

    bool tooDeep = false;
    std::size_t errorPosition = 0;

private:
    bool enter() {
        if (++depth_ <= limit_) return true;
        tooDeep = true;
        return false;
    }
    bool leave() {
        --depth_;
        return true;
    }

    int limit_;
    int depth_ = 0;
};

}  // namespace

std::variant<nlohmann::json, Refusal> parse(std::string_view text, Limits limits) {
    if (text.size() > limits.maxBytes) return Refusal{Refusal::Kind::tooLarge, 0};
    NestingCheck check(limits.maxNesting);
    bool wellFormed = false;
    try {
        wellFormed = nlohmann::json::sax_parse(text, &check);
    } catch (const nlohmann::json::exception&) {
        wellFormed = false;
    }
    if (!wellFormed) {
        if (check.tooDeep) return Refusal{Refusal::Kind::tooDeep, 0};
        return Refusal{Refusal::Kind::notJson, check.errorPosition};
    }
    nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return Refusal{Refusal::Kind::notJson, 0};
    return json;
}

std::string describe(const Refusal& refusal) {
    switch (refusal.kind) {
    case Refusal::Kind::tooLarge: return "the document is larger than a readable one";
    case Refusal::Kind::tooDeep: return "the document nests its data too deep";
    case Refusal::Kind::notJson: break;
    }
    return fmt::format("the document is not well-formed JSON (the text goes wrong at byte {})", refusal.position);
}

std::optional<nlohmann::json> document(std::string_view text, Limits limits) {
    auto parsed = parse(text, limits);
    if (auto* json = std::get_if<nlohmann::json>(&parsed)) return std::move(*json);
    return std::nullopt;
}

}  // namespace marlox::JsonRead
