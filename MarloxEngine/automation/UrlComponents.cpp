#include "automation/UrlComponents.h"

#include <cctype>
#include <charconv>

namespace marlox {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool validEscapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte <= 0x20 || byte == 0x7F) return false;
        if (text[i] == '%') {
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
        }
    }
    return true;
}

bool validScheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

}  // namespace

namespace Url {

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string percentEncoded(std::string_view text, std::string_view keep) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || keep.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace Url

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    if (!validEscapes(text)) return std::nullopt;
    UrlComponents parts;
    std::string_view rest = text;

    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // A scheme is what stands before the first ":" when no "/" comes earlier.
    if (const auto colon = rest.find(':'); colon != std::string_view::npos && rest.find('/') > colon) {
        const auto scheme = rest.substr(0, colon);
        if (!validScheme(scheme)) return std::nullopt;
        parts.scheme = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
        std::string_view host = authority;
        const auto closeBracket = authority.rfind(']');
        const auto portColon = authority.rfind(':');
        if (portColon != std::string_view::npos && (closeBracket == std::string_view::npos || portColon > closeBracket)) {
            host = authority.substr(0, portColon);
            const auto portText = authority.substr(portColon + 1);
            if (!portText.empty()) {
                int port = 0;
                const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
                if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535)
                    return std::nullopt;
                parts.port = port;
            }
        }
        parts.host = Url::percentDecoded(host);
    }
    parts.path = Url::percentDecoded(rest);
    return parts;
}

std::vector<UrlQueryItem> UrlComponents::queryItems() const {
    std::vector<UrlQueryItem> items;
    if (!query) return items;
    std::string_view rest = *query;
    for (;;) {
        const auto amp = rest.find('&');
        const auto item = rest.substr(0, amp);
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) items.push_back({Url::percentDecoded(item), std::nullopt});
        else items.push_back({Url::percentDecoded(item.substr(0, eq)), Url::percentDecoded(item.substr(eq + 1))});
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

}  // namespace marlox
