#include "base/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/Utf8.h"

namespace marlox {
namespace {

void appendNumber(std::string& out, double d) {
    char buf[32];
    // Whole numbers within the exactly representable range print without a fraction.
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        out.append(buf, r.ptr);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

template <class Json>
class Writer {
public:
    Writer(std::string& out, JsonStyle style) : out_(out), style_(style) {}

    bool write(const Json& v, int depth) {
        switch (v.type()) {
        case nlohmann::json::value_t::object: return writeObject(v, depth);
        case nlohmann::json::value_t::array: return writeArray(v, depth);
        case nlohmann::json::value_t::string:
            appendJsonString(out_, v.template get_ref<const std::string&>(), style_.escapeSlashes);
            return true;
        case nlohmann::json::value_t::boolean: out_ += v.template get<bool>() ? "true" : "false"; return true;
        case nlohmann::json::value_t::number_integer: out_ += std::to_string(v.template get<std::int64_t>()); return true;
        case nlohmann::json::value_t::number_unsigned: out_ += std::to_string(v.template get<std::uint64_t>()); return true;
        case nlohmann::json::value_t::number_float: {
            const double d = v.template get<double>();
            if (!std::isfinite(d)) return false;
            appendNumber(out_, d);
            return true;
        }
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: out_ += "null"; return true;
        case nlohmann::json::value_t::binary: return false;
        }
        return false;
    }

private:
    void newline(int depth) {
        if (!style_.pretty) return;
        out_ += '\n';
        out_.append(static_cast<size_t>(depth) * 2, ' ');
    }

    bool writeObject(const Json& v, int depth) {
        if (v.empty()) { out_ += "{}"; return true; }
        std::vector<typename Json::const_iterator> members;
        for (auto it = v.begin(); it != v.end(); ++it) members.push_back(it);
        if (style_.sortedKeys)
            std::stable_sort(members.begin(), members.end(), [](auto a, auto b) { return a.key() < b.key(); });
        out_ += '{';
        bool first = true;
        for (auto it : members) {
            if (!first) out_ += ',';
            first = false;
            newline(depth + 1);
            appendJsonString(out_, it.key(), style_.escapeSlashes);
            out_ += style_.pretty ? " : " : ":";
            if (!write(it.value(), depth + 1)) return false;
        }
        newline(depth);
        out_ += '}';
        return true;
    }

    bool writeArray(const Json& v, int depth) {
        if (v.empty()) { out_ += "[]"; return true; }
        out_ += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out_ += ',';
            first = false;
            newline(depth + 1);
            if (!write(e, depth + 1)) return false;
        }
        newline(depth);
        out_ += ']';
        return true;
    }

    std::string& out_;
    JsonStyle style_;
};

template <class Json>
std::optional<std::string> writeAny(const Json& value, JsonStyle style) {
    std::string out;
    if (!Writer<Json>(out, style).write(value, 0)) return std::nullopt;
    return out;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s, bool escapeSlashes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t len = Utf8::validSequenceLength(s, i);
            if (len == 0) { out += "\xEF\xBF\xBD"; ++i; }
            else { out.append(s.substr(i, len)); i += len; }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += escapeSlashes ? "\\/" : "/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

std::optional<std::string> writeJson(const nlohmann::json& value, JsonStyle style) { return writeAny(value, style); }
std::optional<std::string> writeJson(const nlohmann::ordered_json& value, JsonStyle style) { return writeAny(value, style); }

}  // namespace marlox
