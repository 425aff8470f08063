#include "hashlists/Manifest.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "base/AsciiText.h"
#include "base/FileIO.h"
#include "base/PathText.h"
#include "base/Utf8.h"
#include "io/DurableFile.h"
#include "text/UnicodeText.h"

namespace marlox::Manifest {
namespace {


unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

bool isLayoutBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The control-character form "&amp;#x" + one or two hex digits + ";" at text[at], with a value
// below 0x20; its value and length.
std::optional<std::pair<char, std::size_t>> controlForm(std::string_view text, std::size_t at) {
    constexpr std::string_view lead = "&amp;#x";
    if (text.substr(at, lead.size()) != lead) return std::nullopt;
    std::size_t i = at + lead.size();
    unsigned value = 0;
    std::size_t digits = 0;
    while (digits < 2 && i < text.size() && AsciiText::isHexDigit(text[i])) {
        value = value * 16 + hexValue(text[i]);
        ++i;
        ++digits;
    }
    if (digits == 0 || i >= text.size() || text[i] != ';' || value >= 0x20) return std::nullopt;
    return std::pair{static_cast<char>(value), i + 1 - at};
}

// A numeric character reference at text[at] ("&#x…;", "&#X…;" or "&#…;", one to eight digits)
// naming a Unicode scalar; the scalar and the reference's length.
std::optional<std::pair<char32_t, std::size_t>> numericReference(std::string_view text, std::size_t at) {
    if (text.substr(at, 2) != "&#") return std::nullopt;
    std::size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (digits < 8 && i < text.size() &&
           (hex ? AsciiText::isHexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9'))) {
        value = value * (hex ? 16 : 10) + (hex ? hexValue(text[i]) : static_cast<unsigned>(text[i] - '0'));
        ++i;
        ++digits;
    }
    if (digits == 0 || i >= text.size() || text[i] != ';') return std::nullopt;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return std::pair{static_cast<char32_t>(value), i + 1 - at};
}

}  // namespace

Escaped xmlEscaped(std::string_view text) {
    Escaped out;
    out.text.reserve(text.size() + text.size() / 8);
    char previous = 0;
    // Every character handled here is ASCII, and ASCII bytes never occur inside a multi-byte
    // UTF-8 sequence, so other characters are copied whole. Bytes that are not UTF-8 (a Linux
    // name can be anything) cannot stand in XML: they become U+FFFD and the name counts as escaped.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = Utf8::validSequenceLength(text, i);
            if (length == 0) {
                out.text += "\uFFFD";
                out.escaped = true;
                ++i;
            } else {
                out.text.append(text.substr(i, length));
                i += length;
            }
            previous = 0;
            continue;
        }
        switch (c) {
            case '\t': out.text += "&#x9;"; break;
            case '\n': out.text += "&#xA;"; break;
            case '\r': out.text += "&#xD;"; break;
            case '"': out.text += "&quot;"; break;
            case '&': out.text += "&amp;"; break;
            case '<': out.text += "&lt;"; break;
            case '>': out.text += "&gt;"; break;
            case '#':
                // Keeps "&amp;#x" unique to the control-character form.
                out.text += previous == '&' ? "&#x23;" : "#";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out.text += fmt::format("&amp;#x{:02x};", static_cast<unsigned>(c));
                    out.escaped = true;
                } else {
                    out.text.push_back(c);
                }
        }
        previous = c;
        ++i;
    }
    return out;
}

std::string xmlUnescaped(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static constexpr std::pair<std::string_view, char> named[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        if (const auto control = controlForm(text, i)) {
            out.push_back(control->first);
            i += control->second;
            continue;
        }
        bool matched = false;
        for (const auto& [entity, character] : named) {
            if (text.substr(i, entity.size()) == entity) {
                out.push_back(character);
                i += entity.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (const auto reference = numericReference(text, i)) {
            Utf8::append(out, reference->first);
            i += reference->second;
            continue;
        }
        out.push_back('&');
        ++i;
    }
    return out;
}

std::string trimmedElementText(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isLayoutBlank(text[start])) ++start;
    const std::string_view leading = text.substr(0, start);
    if (leading.find_first_of("\n\r") == std::string_view::npos) start = 0;
    text.remove_prefix(start);

    std::size_t end = text.size();
    while (end > 0 && isLayoutBlank(text[end - 1])) --end;
    const std::string_view trailing = text.substr(end);
    if (trailing.find_first_of("\n\r") == std::string_view::npos) end = text.size();
    return std::string(text.substr(0, end));
}

std::vector<std::string_view> elementBlocks(std::string_view document, std::string_view tag) {
    const std::string open = fmt::format("<{}>", tag), close = fmt::format("</{}>", tag);
    std::vector<std::string_view> blocks;
    std::size_t from = 0;
    for (;;) {
        const std::size_t start = document.find(open, from);
        if (start == std::string_view::npos) break;
        const std::size_t inner = start + open.size();
        const std::size_t end = document.find(close, inner);
        if (end == std::string_view::npos) break;
        blocks.push_back(document.substr(inner, end - inner));
        from = end + close.size();
    }
    return blocks;
}

std::optional<std::string_view> firstElementText(std::string_view block, std::string_view tag) {
    const std::string open = fmt::format("<{}>", tag), close = fmt::format("</{}>", tag);
    const std::size_t start = block.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t inner = start + open.size();
    const std::size_t end = block.find(close, inner);
    if (end == std::string_view::npos) return std::nullopt;
    return block.substr(inner, end - inner);
}

std::vector<const ChecksumEntry*> sortedByPath(const std::vector<ChecksumEntry>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) keys.push_back(UnicodeText::nfc(entry.rel));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<const ChecksumEntry*> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t i : order) sorted.push_back(&entries[i]);
    return sorted;
}

std::string lowerExtension(std::string_view fileName) {
    const std::string ext = std::filesystem::path(std::string(fileName)).extension().string();
    return AsciiText::lowercased(ext.empty() ? ext : std::string_view(ext).substr(1));
}

bool storeListFile(const std::filesystem::path& folder, std::string_view fileName, std::string_view text) {
    // A name is one path component; a list that is not valid UTF-8 could not be read back.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos || !Utf8::isValid(text))
        return false;
    return !DurableFile::writeBelow(folder, fileName, text);
}

std::string listBaseName(const std::filesystem::path& folder, const std::optional<std::string>& name) {
    if (name) return *name;
    std::error_code ec;
    const std::filesystem::path full = folder.is_absolute() ? folder : std::filesystem::absolute(folder, ec);
    return PathText::lastComponent((ec ? folder : full).lexically_normal().string());
}

EngineText reasonText(std::string key, std::vector<LocalizedPayload::Arg> args) {
    return EngineText(std::move(key), std::move(args));
}

}  // namespace marlox::Manifest
