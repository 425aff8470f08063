#include "reports/NLEExport.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/Utf8.h"
#include "media/ReelLookKeying.h"
#include "text/UnicodeText.h"

namespace marlox::NLEExport {

namespace {

// The characters a URL path carries as they are; every other byte is percent-encoded.
bool pathCharacter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

void XmlLines::line(int indent, std::string_view content) {
    text_.append(static_cast<std::size_t>(indent), ' ');
    text_ += content;
    text_ += '\n';
}

void XmlLines::open(int indent, std::string_view name, const Attributes& attributes, bool empty) {
    std::string content = "<" + std::string(name);
    for (const auto& [attribute, value] : attributes) content += fmt::format(" {}=\"{}\"", attribute, value);
    content += empty ? "/>" : ">";
    line(indent, content);
}

void XmlLines::close(int indent, std::string_view name) { line(indent, fmt::format("</{}>", name)); }

void XmlLines::leaf(int indent, std::string_view name, std::string_view text) {
    line(indent, fmt::format("<{0}>{1}</{0}>", name, text));
}

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = Utf8::validSequenceLength(text, at);
        if (length == 0) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        std::size_t decoded = 0;
        const char32_t scalar = Utf8::decode(text, at, decoded);
        switch (scalar) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                if (scalar < 0x20 || scalar == 0xFFFE || scalar == 0xFFFF) out += ' ';
                else out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string emittedPath(const ReportClip& clip, const std::optional<std::string>& relinkRoot) {
    if (!relinkRoot) return clip.absPath;
    std::string root = UnicodeText::trimmingWhitespace(*relinkRoot);
    if (root.empty() || clip.rel.empty() || !clip.absPath.ends_with(clip.rel)) return clip.absPath;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root + "/" + clip.rel;
}

std::string fileURL(std::string_view path, bool localhost) {
    std::string absolute(path);
    if (!absolute.starts_with('/')) {
        // As the platform makes a file URL of a relative path: against the working folder.
        std::error_code error;
        const auto here = std::filesystem::current_path(error);
        absolute = (error ? std::string("/") : here.string() + "/") + absolute;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = localhost ? "file://localhost" : "file://";
    for (const char ch : absolute) {
        const auto c = static_cast<unsigned char>(ch);
        if (pathCharacter(c)) {
            url += ch;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

std::string fnv1a(std::string_view text) { return fmt::format("{:016X}", ReelLookKeying::fnv1a64(text)); }

std::string assetUID(const ReportClip& clip) {
    std::string identity = clip.rel + "\x1F" + fmt::format("{}", clip.sizeBytes);
    if (clip.fileDate) {
        const double milliseconds = std::round(epochSeconds(*clip.fileDate) * 1000);
        // A damaged date outside what the integer holds stays out of the identity's digits.
        if (std::isfinite(milliseconds) && std::fabs(milliseconds) < 9.2e18)
            identity += "\x1F" + fmt::format("{}", static_cast<std::int64_t>(milliseconds));
    }
    return fnv1a(identity);
}

}  // namespace marlox::NLEExport
