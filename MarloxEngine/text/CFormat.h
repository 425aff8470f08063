#pragma once
// printf-style substitution of an engine text's typed arguments into its wording, and the
// specifier parser shared with plural expansion. Locale-free: full stop, no grouping.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/EngineText.h"

namespace marlox::CFormat {

struct Spec {
    std::optional<std::int64_t> position;  // from "N$", counted from 1
    std::string flags;
    std::string width;
    std::string precision;  // "." and its digits, or empty
    std::string length;
    char conversion = '@';  // '@' also for a plural variable, '%' for a literal percent sign
    std::optional<std::string> variable;
    std::size_t end = 0;    // index just after the specifier
};

// The specifier whose "%" stands at `at`, or none.
std::optional<Spec> spec(std::string_view format, std::size_t at);

// Renders a nested text in the language and tables of the outer text.
using Renderer = std::function<std::string(const EngineText&)>;

std::string render(std::string_view format, const std::vector<LocalizedPayload::Arg>& args, Language language,
                   const LocalizationTable& table, const LocalizationTable* fallback);
std::string format(const LocalizedPayload::Arg& arg, const Spec& spec, const Renderer& render);
std::string numbered(std::string_view text, std::int64_t from);
// Replaces each embedded text span (U+FFF9 … U+FFFB) by `render` of its payload; other
// characters stay.
std::string expandEmbedded(std::string_view text, const std::function<std::string(const LocalizedPayload&)>& render);
std::string expandPlurals(std::string_view format, const nlohmann::json& rules,
                          const std::vector<LocalizedPayload::Arg>& args, Language language);

}  // namespace marlox::CFormat
