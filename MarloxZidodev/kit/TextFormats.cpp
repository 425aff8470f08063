#include "kit/TextFormats.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>

#include "text/EngineText.h"
#include "text/LocalizationTable.h"

namespace marlox::kit {

namespace {

QString fromICU(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}
icu::UnicodeString toICU(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}
QString app(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return QString::fromStdString(EngineText(std::move(key), std::move(args)).app());
}
bool englishInterface(Language language) { return language == Language::en || language == Language::enGB; }

}  // namespace

QString volumeKindDisplayName(VolumeKind kind) {
    switch (kind.value()) {
    case VolumeKind::sdcard: return app("SD Card");
    case VolumeKind::usb: return app("USB");
    case VolumeKind::ssd: return app("SSD");
    case VolumeKind::external: return app("External");
    case VolumeKind::network: return app("Network");
    case VolumeKind::system: return app("System");
    case VolumeKind::cloud: return app("S3 Bucket");
    }
    return {};
}

QString AppDateFormatter::string(Moment moment) const {
    if (!formatter_) return {};
    icu::UnicodeString out;
    formatter_->format(epochSeconds(moment) * 1000.0, out);
    return fromICU(out);
}

QString AppDateFormatter::pattern() const {
    if (!formatter_) return {};
    icu::UnicodeString p;
    formatter_->toPattern(p);
    return fromICU(p);
}

const icu::Locale& AppDateFormatter::locale() const {
    static const icu::Locale root = icu::Locale::getRoot();
    if (!formatter_) return root;
    return formatter_->getSmpFmtLocale();
}

AppDateFormatter makeAppDateFormatter(std::string_view format, std::string_view skeleton,
                                      const std::optional<icu::Locale>& locale) {
    const Language language = EngineLocalization::appLanguage();
    if (englishInterface(language))
        return AppDateFormatter(Clock::formatter(format, locale.value_or(icu::Locale::getDefault())));

    const icu::Locale languageLocale = language.locale();
    std::string pattern(format);
    UErrorCode status = U_ZERO_ERROR;
    if (std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(languageLocale, status));
        U_SUCCESS(status)) {
        const icu::UnicodeString best = generator->getBestPattern(
            icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))),
            status);
        if (U_SUCCESS(status) && !best.isEmpty()) best.toUTF8String(pattern = {});
    }
    return AppDateFormatter(Clock::formatter(pattern, languageLocale));
}

QString formatDurationShort(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return QStringLiteral("\u2014");
    const double rounded = std::round(seconds);
    // Beyond any real run; keeps the conversion defined.
    const auto whole = static_cast<std::int64_t>(std::min(rounded, 9.0e15));
    if (whole < 60) return QString::fromStdString(fmt::format("0:{:02d}", whole));
    if (whole < 3600) return QString::fromStdString(fmt::format("{}:{:02d}", whole / 60, whole % 60));
    return app("%lldh %@m", {whole / 3600, fmt::format("{:02d}", (whole % 3600) / 60)});
}

QString formatPercent(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(EngineLocalization::appLanguage().locale(), status));
    if (U_FAILURE(status) || !format) return QString::number(std::round(fraction * 100)) + u'%';
    format->setMaximumFractionDigits(0);
    format->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    icu::UnicodeString out;
    format->format(fraction, out);
    return fromICU(out);
}

QString truncateMiddle(const QString& text, int limit) {
    const icu::UnicodeString s = toICU(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return text;
    characters->setText(s);
    std::vector<int32_t> boundaries;  // offsets of every character start, then the end
    for (int32_t b = characters->first(); b != icu::BreakIterator::DONE; b = characters->next())
        boundaries.push_back(b);
    const int count = static_cast<int>(boundaries.size()) - 1;
    if (count <= limit) return text;
    if (limit < 1) return QStringLiteral("\u2026");
    const int head = static_cast<int>(std::ceil((limit - 1) * 0.55));
    const int tail = limit - head - 1;
    return text.left(boundaries[head]) + QStringLiteral("\u2026") + text.mid(boundaries[count - tail]);
}

}  // namespace marlox::kit
