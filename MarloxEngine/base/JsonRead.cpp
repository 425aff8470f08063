#include "base/JsonRead.h"

#include <fmt/format.h>

namespace marlox::JsonRead {

bool withinDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::variant<nlohmann::json, Refusal> parse(std::string_view text, Limits limits) {
    if (text.size() > limits.maxBytes) return Refusal{Refusal::Kind::tooLarge, 0};
    if (!withinDepth(text, limits.maxNesting)) return Refusal{Refusal::Kind::tooDeep, 0};
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return Refusal{Refusal::Kind::notJson, e.byte};
    } catch (const nlohmann::json::exception&) {
        return Refusal{Refusal::Kind::notJson, 0};
    }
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
