#include "text/NaturalOrder.h"

#include <cstring>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace marlox::NaturalOrder {
namespace {

icu::Locale collationLocale() {
    const icu::Locale& locale = icu::Locale::getDefault();
    // "C" and "POSIX" map to en_US_POSIX, whose rules are byte order: no one reads lists that way.
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) return icu::Locale::getRoot();
    return locale;
}

std::unique_ptr<icu::Collator> makeCollator(UColAttributeValue strength, bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return nullptr;
    }
    collator->setAttribute(UCOL_STRENGTH, strength, status);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, status);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

int compareWith(const icu::Collator* collator, std::string_view a, std::string_view b) {
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                  icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

// The default locale is read when the thread first sorts; it does not change while we run.
const icu::Collator* standardCollator() {
    thread_local const auto collator = makeCollator(UCOL_TERTIARY, true);
    return collator.get();
}

}  // namespace

int standardCompare(std::string_view a, std::string_view b) { return compareWith(standardCollator(), a, b); }

std::string standardSortKey(std::string_view text) {
    const icu::Collator* collator = standardCollator();
    if (!collator) return std::string(text);
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string key(64, '\0');
    for (;;) {
        const int32_t length =
            collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= static_cast<int32_t>(key.size())) {
            key.resize(length > 0 ? static_cast<std::size_t>(length) - 1 : 0);  // without the closing 0
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

bool standardLess(std::string_view a, std::string_view b) { return standardCompare(a, b) < 0; }

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
    thread_local const auto collator = makeCollator(UCOL_SECONDARY, false);
    return compareWith(collator.get(), a, b);
}

}  // namespace marlox::NaturalOrder
