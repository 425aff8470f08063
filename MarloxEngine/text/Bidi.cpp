#include "text/Bidi.h"

#include <algorithm>

#include "base/Utf8.h"

namespace marlox::Bidi {
namespace {

size_t scalarCount(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0, len = 0; i < s.size(); i += len, ++n) Utf8::decode(s, i, len);
    return n;
}

}  // namespace

std::string isolated(std::string_view text) {
    if (text.empty()) return {};
    if (text.starts_with(firstStrongIsolate) && text.ends_with(popDirectionalIsolate) &&
        text.size() >= firstStrongIsolate.size() + popDirectionalIsolate.size())
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 6);
    out.append(firstStrongIsolate).append(text).append(popDirectionalIsolate);
    return out;
}

std::string stripped(std::string_view text) {
    if (text.find(firstStrongIsolate) == std::string_view::npos &&
        text.find(popDirectionalIsolate) == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with(firstStrongIsolate) || text.substr(i).starts_with(popDirectionalIsolate)) {
            i += 3;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string isolating(std::string_view sentence, const std::vector<std::string>& values) {
    std::vector<std::pair<size_t, std::string_view>> ordered;
    for (const auto& v : values)
        if (!v.empty()) ordered.emplace_back(scalarCount(v), v);
    if (ordered.empty()) return std::string(sentence);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::string out;
    int depth = 0;
    for (size_t i = 0; i < sentence.size();) {
        size_t len = 0;
        const char32_t c = Utf8::decode(sentence, i, len);
        if (c == 0x2066 || c == 0x2067 || c == 0x2068) {
            ++depth;
        } else if (c == 0x2069) {
            depth = std::max(0, depth - 1);
        } else if (depth == 0) {
            // Byte equality of valid UTF-8 is scalar equality.
            const auto match = std::find_if(ordered.begin(), ordered.end(),
                                            [&](const auto& v) { return sentence.substr(i).starts_with(v.second); });
            if (match != ordered.end()) {
                out.append(firstStrongIsolate).append(match->second).append(popDirectionalIsolate);
                i += match->second.size();
                continue;
            }
        }
        out.append(sentence.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace marlox::Bidi
