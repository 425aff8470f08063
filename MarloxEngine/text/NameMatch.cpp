#include "text/NameMatch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "text/UnicodeText.h"

namespace marlox::NameMatch {
namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// Canonical caseless form (case folded between canonical decompositions), composed again so
// that a precomposed and a decomposed letter are the same one character.
icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString u = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return u.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString decomposed = nfd->normalize(u, status);
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString out = nfc->normalize(decomposed, status);
    return U_FAILURE(status) ? u.foldCase(U_FOLD_CASE_DEFAULT) : out;
}

// Folded text cut into grapheme clusters, kept as offsets so the value may be moved.
class Characters {
public:
    explicit Characters(std::string_view text) : text_(folded(text)) {
        UErrorCode status = U_ZERO_ERROR;
        // A fresh iterator per call: break iterators are not shareable between threads.
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status) && it) {
            it->setText(text_);
            std::int32_t start = it->first();
            for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
                spans_.emplace_back(start, end - start);
                start = end;
            }
        } else {
            for (std::int32_t i = 0; i < text_.length(); i = text_.moveIndex32(i, 1))
                spans_.emplace_back(i, text_.moveIndex32(i, 1) - i);
        }
    }

    std::size_t size() const { return spans_.size(); }
    std::u16string_view operator[](std::size_t i) const {
        return {text_.getBuffer() + spans_[i].first, static_cast<std::size_t>(spans_[i].second)};
    }

private:
    icu::UnicodeString text_;
    std::vector<std::pair<std::int32_t, std::int32_t>> spans_;
};

// The characters a regular expression's "." refuses. A line break is always a cluster of its
// own (CR LF is one), so testing the first code unit is enough.
bool isLineBreak(std::u16string_view character) {
    if (character.empty()) return false;
    switch (character.front()) {
        case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029: return true;
        default: return false;
    }
}

struct Token {
    enum class Kind { literal, any, star };
    Kind kind;
    std::u16string character;  // one folded cluster, for literals
};

std::vector<Token> compile(std::string_view pattern) {
    std::vector<Token> tokens;
    std::string run;
    const auto flush = [&] {
        if (run.empty()) return;
        const Characters characters(run);
        for (std::size_t i = 0; i < characters.size(); ++i)
            tokens.push_back({Token::Kind::literal, std::u16string(characters[i])});
        run.clear();
    };
    // "*" and "?" are ASCII bytes, which never occur inside a multi-byte sequence.
    for (const char c : pattern) {
        if (c == '*') {
            flush();
            // A run of stars means the same as one and would only slow the search.
            if (tokens.empty() || tokens.back().kind != Token::Kind::star) tokens.push_back({Token::Kind::star, {}});
        } else if (c == '?') {
            flush();
            tokens.push_back({Token::Kind::any, {}});
        } else {
            run.push_back(c);
        }
    }
    flush();
    return tokens;
}

// Greedy matching that returns only to the latest star: taking each star-free stretch at its
// earliest place never loses a match, so no earlier star needs to be revisited. A star that
// would have to swallow a line break fails the whole match for the same reason.
bool match(const std::vector<Token>& pattern, const Characters& name) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t p = 0, n = 0;
    std::size_t star = none, resume = 0;  // latest star, and where its next retry starts in the name
    while (n < name.size()) {
        if (p < pattern.size()) {
            const Token& token = pattern[p];
            if (token.kind == Token::Kind::star) {
                star = p++;
                resume = n;
                continue;
            }
            const bool same = token.kind == Token::Kind::any ? !isLineBreak(name[n])
                                                             : std::u16string_view(token.character) == name[n];
            if (same) {
                ++p;
                ++n;
                continue;
            }
        }
        if (star == none || isLineBreak(name[resume])) return false;
        p = star + 1;
        n = ++resume;
    }
    while (p < pattern.size() && pattern[p].kind == Token::Kind::star) ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<std::string> patternList(std::string_view patterns) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string_view::npos) end = patterns.size();
        std::string piece = UnicodeText::trimHorizontal(patterns.substr(start, end - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = end + 1;
    }
    return out;
}

bool matches(std::string_view name, std::string_view patterns) {
    const std::vector<std::string> pieces = patternList(patterns);
    if (pieces.empty()) return false;
    const Characters characters(name);
    for (const std::string& piece : pieces)
        if (match(compile(piece), characters)) return true;
    return false;
}

bool matchesOne(std::string_view name, std::string_view pattern) { return match(compile(pattern), Characters(name)); }

bool containsIgnoringCase(std::string_view name, std::string_view fragment) {
    const Characters haystack(name), needle(fragment);
    if (needle.size() == 0) return true;
    for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
        std::size_t i = 0;
        while (i < needle.size() && haystack[start + i] == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

bool isWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

}  // namespace marlox::NameMatch
