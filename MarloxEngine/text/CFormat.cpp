#include "text/CFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "base/Utf8.h"
#include "text/EngineText.h"
#include "text/LocalizationTable.h"

namespace marlox::CFormat {
namespace {

constexpr std::string_view kConversions = "@dDiuUxXoOfFeEgGaAcCsSp";
constexpr std::string_view kFlags = "-+ #0'";
constexpr std::string_view kEmbedOpen = "\uFFF9";
constexpr std::string_view kEmbedClose = "\uFFFB";
// Crafted widths and precisions are cut to this, so a stored key cannot ask for gigabytes.
constexpr int kMaxFieldDigits = 4096;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string clampDigits(const std::string& digits) {
    if (digits.empty()) return digits;
    int v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec != std::errc() || v > kMaxFieldDigits) v = kMaxFieldDigits;
    return std::to_string(v);
}

// "%", flags without "'", width and precision: the part of a specifier the formatter keeps.
std::string prefixOf(const Spec& spec) {
    std::string p = "%";
    for (char f : spec.flags)
        if (f != '\'') p += f;
    p += clampDigits(spec.width);
    if (!spec.precision.empty()) p += "." + clampDigits(spec.precision.substr(1));
    return p;
}

template <class T>
std::string printf1(const std::string& fmtText, T value) {
    try {
        return fmt::sprintf(fmtText, value);
    } catch (const fmt::format_error&) {
        return fmt::format("{}", value);
    }
}

std::int64_t doubleToInt64(double d) {
    if (std::isnan(d) || std::isinf(d)) return 0;
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

bool isFloatConversion(char c) { return std::string_view("fFeEgGaA").find(c) != std::string_view::npos; }
bool isUnsignedConversion(char c) { return c == 'u' || c == 'U' || c == 'x' || c == 'X' || c == 'o'; }
bool isSignedConversion(char c) { return c == 'd' || c == 'D' || c == 'i'; }
char unsignedLetter(char c) { return c == 'U' ? 'u' : c; }

std::string shortestDouble(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

}  // namespace

std::optional<Spec> spec(std::string_view f, std::size_t at) {
    Spec s;
    std::size_t i = at + 1;
    if (i >= f.size()) return std::nullopt;
    if (f[i] == '%') {
        s.conversion = '%';
        s.end = i + 1;
        return s;
    }
    // Position: digits followed by "$".
    std::size_t j = i;
    while (j < f.size() && isDigit(f[j])) ++j;
    if (j > i && j < f.size() && f[j] == '$') {
        std::int64_t v = 0;
        auto r = std::from_chars(f.data() + i, f.data() + j, v);
        if (r.ec == std::errc()) s.position = v;
        i = j + 1;
    }
    // Plural variable: "#@name@".
    if (i + 1 < f.size() && f[i] == '#' && f[i + 1] == '@') {
        const std::size_t close = f.find('@', i + 2);
        if (close == std::string_view::npos) return std::nullopt;
        s.variable = std::string(f.substr(i + 2, close - i - 2));
        s.conversion = '@';
        s.end = close + 1;
        return s;
    }
    while (i < f.size() && kFlags.find(f[i]) != std::string_view::npos) s.flags += f[i++];
    while (i < f.size() && isDigit(f[i])) s.width += f[i++];
    if (i < f.size() && f[i] == '.') {
        s.precision = ".";
        ++i;
        while (i < f.size() && isDigit(f[i])) s.precision += f[i++];
    }
    for (std::string_view len : {"hh", "ll", "h", "l", "q", "L", "z", "t", "j"}) {
        if (f.substr(i).starts_with(len)) {
            s.length = std::string(len);
            i += len.size();
            break;
        }
    }
    if (i >= f.size() || kConversions.find(f[i]) == std::string_view::npos) return std::nullopt;
    s.conversion = f[i];
    s.end = i + 1;
    return s;
}

std::string format(const LocalizedPayload::Arg& arg, const Spec& spec, const Renderer& render) {
    const char c = spec.conversion;
    const std::string prefix = prefixOf(spec);
    using Kind = LocalizedPayload::Arg::Kind;
    switch (arg.kind()) {
    case Kind::string: return *arg.string();
    case Kind::text: return render(*arg.text());
    case Kind::int64: {
        const std::int64_t v = *arg.int64();
        if (isFloatConversion(c)) return printf1(prefix + c, static_cast<double>(v));
        if (isUnsignedConversion(c)) return printf1(prefix + "ll" + unsignedLetter(c), static_cast<std::uint64_t>(v));
        if (isSignedConversion(c)) return printf1(prefix + "lld", v);
        if (c == 'c' || c == 'C') {
            if (v < 0) return std::string(1, '\0');
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return {};
            std::string out;
            Utf8::append(out, static_cast<char32_t>(v));
            return out;
        }
        return std::to_string(v);
    }
    case Kind::uint64: {
        const std::uint64_t v = *arg.uint64();
        if (isFloatConversion(c)) return printf1(prefix + c, static_cast<double>(v));
        if (isSignedConversion(c))
            return printf1(prefix + "lld", static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX)));
        if (isUnsignedConversion(c)) return printf1(prefix + "ll" + unsignedLetter(c), v);
        return std::to_string(v);
    }
    case Kind::real: {
        const double v = *arg.real();
        if (isFloatConversion(c)) return printf1(prefix + c, v);
        if (isSignedConversion(c) || c == 'u' || c == 'U') return printf1(prefix + "lld", doubleToInt64(v));
        return shortestDouble(v);
    }
    }
    return {};
}

std::string render(std::string_view f, const std::vector<LocalizedPayload::Arg>& args, Language language,
                   const LocalizationTable& table, const LocalizationTable* fallback) {
    const Renderer nested = [&](const EngineText& t) {
        return LocalizedPayload::nestingTooDeep() ? t.english() : t.payload().render(language, table, fallback);
    };
    std::string out, literal;
    // Only the wording's own characters take the embedded-text pass; substituted values never
    // do, so a file name can never be read as engine text.
    const auto flush = [&] {
        out += LocalizedPayload::renderVerbatim(literal, language, table, fallback);
        literal.clear();
    };
    std::int64_t counter = 0;
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            const std::size_t next = std::min(f.find('%', i), f.size());
            literal.append(f.substr(i, next - i));
            i = next;
            continue;
        }
        const auto s = spec(f, i);
        if (!s) {
            literal += f[i++];
            continue;
        }
        if (s->conversion == '%') {
            literal += '%';
        } else {
            const std::int64_t number = s->position ? *s->position : ++counter;
            if (number >= 1 && number <= static_cast<std::int64_t>(args.size())) {
                flush();
                out += format(args[static_cast<std::size_t>(number - 1)], *s, nested);
            }
        }
        i = s->end;
    }
    flush();
    return out;
}

std::string numbered(std::string_view text, std::int64_t from) {
    std::string out;
    std::int64_t n = from;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        const auto s = spec(text, i);
        if (!s) {
            out += text[i++];
            continue;
        }
        if (s->position || s->conversion == '%') {
            out.append(text.substr(i, s->end - i));
        } else {
            out += '%';
            out += std::to_string(n++);
            out += '$';
            out.append(text.substr(i + 1, s->end - i - 1));
        }
        i = s->end;
    }
    return out;
}

std::string expandEmbedded(std::string_view text, const std::function<std::string(const LocalizedPayload&)>& render) {
    std::size_t open = text.find(kEmbedOpen);
    if (open == std::string_view::npos) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (open != std::string_view::npos) {
        out.append(text.substr(i, open - i));
        i = open + kEmbedOpen.size();
        const std::size_t close = text.find(kEmbedClose, i);
        if (close != std::string_view::npos) {
            if (auto p = LocalizedPayload::fromEmbedded(text.substr(open, close + kEmbedClose.size() - open))) {
                out += render(*p);
                i = close + kEmbedClose.size();
            } else {
                out.append(kEmbedOpen);
            }
        } else {
            out.append(kEmbedOpen);
        }
        open = text.find(kEmbedOpen, i);
    }
    out.append(text.substr(i));
    return out;
}

std::string expandPlurals(std::string_view f, const nlohmann::json& rules, const std::vector<LocalizedPayload::Arg>& args,
                          Language language) {
    std::string out;
    std::int64_t counter = 0;
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            out += f[i++];
            continue;
        }
        const auto s = spec(f, i);
        if (!s) {
            out += f[i++];
            continue;
        }
        if (s->conversion == '%') {
            out += "%%";
            i = s->end;
            continue;
        }
        const std::int64_t number = s->position ? *s->position : ++counter;
        const nlohmann::json* variable = nullptr;
        if (s->variable) {
            auto it = rules.find(*s->variable);
            if (it != rules.end() && it->is_object()) variable = &*it;
        }
        if (!variable) {
            out.append(f.substr(i, s->end - i));
            i = s->end;
            continue;
        }
        const std::int64_t count = number >= 1 && number <= static_cast<std::int64_t>(args.size())
                                       ? args[static_cast<std::size_t>(number - 1)].int64Value()
                                       : 0;
        const std::string category(language.pluralCategory(count));
        std::string wording;
        if (auto it = variable->find(category); it != variable->end() && it->is_string()) wording = *it;
        else if (auto other = variable->find("other"); other != variable->end() && other->is_string()) wording = *other;
        out += s->position ? wording : numbered(wording, number);
        i = s->end;
    }
    return out;
}

}  // namespace marlox::CFormat
