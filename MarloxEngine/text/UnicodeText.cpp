#include "text/UnicodeText.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "base/Utf8.h"

namespace marlox::UnicodeText {
namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// A fresh iterator per call: break iterators are not shareable between threads.
std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& u) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    it->setText(u);
    return it;
}

}  // namespace

std::string nfc(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || !Utf8::isValid(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString u = unicode(text);
    if (n->isNormalized(u, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    const icu::UnicodeString out = n->normalize(u, status);
    return U_FAILURE(status) ? std::string(text) : utf8(out);
}

bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

bool hasPrefix(std::string_view text, std::string_view prefix) { return nfc(text).starts_with(nfc(prefix)); }

std::string lowercased(std::string_view text) { return utf8(unicode(text).toLower(icu::Locale::getRoot())); }

std::string foldedKey(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Plain ASCII folds to lower case; an ill-formed name folds its ASCII letters only, so it
    // still collides with a name that differs from it in ASCII case alone.
    if (ascii || !Utf8::isValid(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Composed again after folding, so equal keys are equal bytes.
    return nfc(utf8(unicode(nfc(text)).foldCase(U_FOLD_CASE_DEFAULT)));
}

std::string uppercased(std::string_view text, const icu::Locale& locale) { return utf8(unicode(text).toUpper(locale)); }

std::size_t characterCount(std::string_view text) {
    const icu::UnicodeString u = unicode(text);
    auto it = characterBreaks(u);
    if (!it) return static_cast<std::size_t>(u.countChar32());
    std::size_t count = 0;
    for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    const icu::UnicodeString u = unicode(text);
    auto it = characterBreaks(u);
    if (!it) return std::string(text);
    std::int32_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t p = it->next();
        if (p == icu::BreakIterator::DONE) return utf8(u);
        end = p;
    }
    return utf8(icu::UnicodeString(u, 0, end));
}

std::string_view trimmingSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string trimHorizontal(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0, end = length;
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isblank(c)) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isblank(c)) break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string trimmingWhitespace(std::string_view text) {
    const icu::UnicodeString u = unicode(text);
    std::int32_t start = 0, end = u.length();
    while (start < end && u_isUWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start) {
        const std::int32_t previous = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(previous))) break;
        end = previous;
    }
    if (start == 0 && end == u.length()) return std::string(text);
    return utf8(icu::UnicodeString(u, start, end - start));
}

}  // namespace marlox::UnicodeText
