#include "text/UnicodeText.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "base/AsciiText.h"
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

// `text` without the scalars `strip` accepts at either end. Steps over the bytes, so an
// ill-formed sequence (which `strip` never accepts) stays as it was.
template <class Strip>
std::string_view trimmingScalars(std::string_view text, Strip strip) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t begin = 0, end = static_cast<std::int32_t>(text.size());
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, end, c);
        if (c < 0 || !strip(c)) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !strip(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string nfc(std::string_view text) {
    if (AsciiText::isAscii(text) || !Utf8::isValid(text) || text.size() > static_cast<std::size_t>(INT32_MAX))
        return std::string(text);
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

std::string lowercased(std::string_view text) {
    // An ill-formed name lowers its ASCII letters only: read through ICU its bad bytes would all
    // become U+FFFD, and two different names one.
    if (AsciiText::isAscii(text) || !Utf8::isValid(text)) return AsciiText::lowercased(text);
    return nfc(utf8(unicode(text).toLower(icu::Locale::getRoot())));
}

std::string foldedKey(std::string_view text) {
    // Plain ASCII folds to lower case; an ill-formed name folds its ASCII letters only, so it
    // still collides with a name that differs from it in ASCII case alone.
    if (AsciiText::isAscii(text) || !Utf8::isValid(text)) return AsciiText::lowercased(text);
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

std::string trimHorizontal(std::string_view text) {
    return std::string(trimmingScalars(text, [](UChar32 c) { return u_isblank(c) != 0; }));
}

std::optional<std::string> trimmedNonEmpty(std::string_view text) {
    std::string trimmed = trimHorizontal(text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    return text ? trimmedNonEmpty(std::string_view(*text)) : std::nullopt;
}

std::string trimmingWhitespace(std::string_view text) {
    return std::string(trimmingScalars(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }));
}

}  // namespace marlox::UnicodeText
