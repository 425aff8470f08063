#include "base/PropertyList.h"

#include <charconv>
#include <pugixml.hpp>
#include <unicode/unistr.h>

#include "base/Base64.h"
#include "base/Utf8.h"

namespace marlox::PropertyList {
namespace {

// Recursive-descent reader of the text form.
class TextReader {
public:
    explicit TextReader(std::string_view s) : s_(s) {}

    std::optional<nlohmann::json> document() {
        skipSpace();
        if (atEnd()) return nlohmann::json::object();
        // A file that opens with a dictionary, array or data is one old-style value.
        if (peek() == '{' || peek() == '(' || peek() == '<') {
            auto v = value(0);
            skipSpace();
            if (!v || !atEnd()) return std::nullopt;
            return v;
        }
        // Otherwise the strings-file form: pairs up to the end, as in a dictionary body.
        auto dict = pairs(0, /*closing=*/0);
        if (!dict || !atEnd()) return std::nullopt;
        return dict;
    }

private:
    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return s_[pos_]; }

    void skipSpace() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                while (!atEnd() && peek() != '\n' && peek() != '\r') ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                const auto close = s_.find("*/", pos_ + 2);
                pos_ = close == std::string_view::npos ? s_.size() : close + 2;
            } else {
                return;
            }
        }
    }

    static bool isUnquotedChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    // Key and value pairs until `closing` ('}' or 0 for end of input).
    std::optional<nlohmann::json> pairs(int depth, char closing) {
        nlohmann::json dict = nlohmann::json::object();
        for (;;) {
            skipSpace();
            if (closing ? (!atEnd() && peek() == closing) : atEnd()) return dict;
            if (atEnd()) return std::nullopt;
            auto key = string();
            if (!key) return std::nullopt;
            skipSpace();
            if (atEnd()) return std::nullopt;
            if (peek() == ';') {  // `"key";` stands for `"key" = "key";`
                ++pos_;
                dict[*key] = *key;
                continue;
            }
            if (peek() != '=') return std::nullopt;
            ++pos_;
            skipSpace();
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            skipSpace();
            if (atEnd() || peek() != ';') return std::nullopt;
            ++pos_;
            dict[*key] = std::move(*v);
        }
    }

    std::optional<nlohmann::json> value(int depth) {
        if (depth > kMaxDepth || atEnd()) return std::nullopt;
        const char c = peek();
        if (c == '{') {
            ++pos_;
            auto d = pairs(depth, '}');
            if (!d) return std::nullopt;
            ++pos_;
            return d;
        }
        if (c == '(') {
            ++pos_;
            nlohmann::json array = nlohmann::json::array();
            skipSpace();
            if (!atEnd() && peek() == ')') { ++pos_; return array; }
            for (;;) {
                skipSpace();
                auto v = value(depth + 1);
                if (!v) return std::nullopt;
                array.push_back(std::move(*v));
                skipSpace();
                if (atEnd()) return std::nullopt;
                if (peek() == ')') { ++pos_; return array; }
                if (peek() != ',') return std::nullopt;
                ++pos_;
                skipSpace();
                if (!atEnd() && peek() == ')') { ++pos_; return array; }
            }
        }
        if (c == '<') return data();
        auto str = string();
        if (!str) return std::nullopt;
        return nlohmann::json(std::move(*str));
    }

    std::optional<nlohmann::json> data() {
        ++pos_;
        std::string bytes;
        int nibbles = 0;
        unsigned acc = 0;
        while (!atEnd() && peek() != '>') {
            const char c = peek();
            ++pos_;
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
            unsigned v;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
            else return std::nullopt;
            acc = acc << 4 | v;
            if (++nibbles == 2) { bytes += static_cast<char>(acc); nibbles = 0; acc = 0; }
        }
        if (atEnd() || nibbles) return std::nullopt;
        ++pos_;
        return nlohmann::json(Base64::encode(bytes));
    }

    std::optional<std::string> string() {
        if (atEnd()) return std::nullopt;
        if (peek() != '"') {
            const size_t start = pos_;
            while (!atEnd() && isUnquotedChar(peek())) ++pos_;
            if (pos_ == start) return std::nullopt;
            return std::string(s_.substr(start, pos_ - start));
        }
        ++pos_;
        std::string out;
        while (!atEnd()) {
            const char c = peek();
            ++pos_;
            if (c == '"') return out;
            if (c != '\\') { out += c; continue; }
            if (atEnd()) return std::nullopt;
            const char e = peek();
            ++pos_;
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U': case 'u': {
                auto cp = hex4();
                if (!cp) return std::nullopt;
                char32_t c32 = *cp;
                // A surrogate pair written as two escapes.
                if (c32 >= 0xD800 && c32 <= 0xDBFF && s_.substr(pos_, 2).size() == 2 && s_[pos_] == '\\' &&
                    (s_[pos_ + 1] == 'U' || s_[pos_ + 1] == 'u')) {
                    const size_t save = pos_;
                    pos_ += 2;
                    auto low = hex4();
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
                    else pos_ = save;
                }
                Utf8::append(out, c32);  // a lone surrogate becomes U+FFFD
                break;
            }
            default:
                if (e >= '0' && e <= '7') {  // up to three octal digits
                    unsigned v = e - '0';
                    for (int k = 0; k < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++k) v = v * 8 + (s_[pos_++] - '0');
                    Utf8::append(out, v & 0xFF);
                } else {
                    out += e;  // \" \\ and any other character stand for themselves
                }
            }
        }
        return std::nullopt;
    }

    std::optional<char32_t> hex4() {
        if (s_.size() - pos_ < 4) return std::nullopt;
        unsigned v = 0;
        auto r = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, v, 16);
        if (r.ptr != s_.data() + pos_ + 4) return std::nullopt;
        pos_ += 4;
        return static_cast<char32_t>(v);
    }

    std::string_view s_;
    size_t pos_ = 0;
};

std::optional<nlohmann::json> xmlValue(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const std::string_view name = node.name();
    if (name == "dict") {
        nlohmann::json dict = nlohmann::json::object();
        for (pugi::xml_node k = node.first_child(); k; k = k.next_sibling()) {
            if (k.type() != pugi::node_element) continue;
            if (std::string_view(k.name()) != "key") return std::nullopt;
            pugi::xml_node v = k.next_sibling();
            while (v && v.type() != pugi::node_element) v = v.next_sibling();
            if (!v) return std::nullopt;
            auto parsed = xmlValue(v, depth + 1);
            if (!parsed) return std::nullopt;
            dict[k.child_value()] = std::move(*parsed);
            k = v;
        }
        return dict;
    }
    if (name == "array") {
        nlohmann::json array = nlohmann::json::array();
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            auto parsed = xmlValue(c, depth + 1);
            if (!parsed) return std::nullopt;
            array.push_back(std::move(*parsed));
        }
        return array;
    }
    if (name == "string" || name == "date" || name == "data") return nlohmann::json(node.child_value());
    if (name == "true") return nlohmann::json(true);
    if (name == "false") return nlohmann::json(false);
    if (name == "integer") {
        const std::string_view t = node.child_value();
        std::int64_t v = 0;
        const char* first = t.data() + (t.starts_with('+') ? 1 : 0);
        auto r = std::from_chars(first, t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty()) return std::nullopt;
        return nlohmann::json(v);
    }
    if (name == "real") {
        const std::string_view t = node.child_value();
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty()) return std::nullopt;
        return nlohmann::json(v);
    }
    return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> parseText(std::string_view utf8) { return TextReader(utf8).document(); }

std::optional<nlohmann::json> parseXml(std::string_view bytes) {
    pugi::xml_document doc;
    // No entity expansion beyond the predefined ones; DOCTYPE is skipped, never fetched.
    if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) return std::nullopt;
    pugi::xml_node plist = doc.child("plist");
    if (!plist) return std::nullopt;
    for (pugi::xml_node c = plist.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return xmlValue(c, 0);
    return std::nullopt;
}

std::optional<nlohmann::json> parse(std::string_view bytes) {
    std::string text;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            units += static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
        }
        icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(text);
    } else {
        text.assign(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
    }
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && (text.compare(start, 5, "<?xml") == 0 || text.compare(start, 6, "<plist") == 0))
        return parseXml(text);
    if (std::string_view(text).starts_with("bplist")) return std::nullopt;  // binary lists are not read
    return parseText(text);
}

}  // namespace marlox::PropertyList
