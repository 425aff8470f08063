#pragma once
// The screens' text formats: volume kinds, dates, short durations, whole percentages and names
// shortened in the middle, in the application's language. Main thread (they read the
// application language each time).
#include <memory>
#include <optional>
#include <string_view>

#include <QString>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include "model/Volume.h"
#include "text/Clock.h"

namespace marlox::kit {

// "SD Card", "USB", "SSD", "External", "Network", "System", "S3 Bucket", localised.
QString volumeKindDisplayName(VolumeKind kind);

// A date formatter for the screens. In an English interface (US or UK) it uses the fixed
// `format` in `locale` (the process's default locale when none is given); in any other language
// that language's own pattern for the skeleton `skeleton`, in its locale.
class AppDateFormatter {
public:
    explicit AppDateFormatter(std::unique_ptr<icu::SimpleDateFormat> formatter) : formatter_(std::move(formatter)) {}
    QString string(Moment moment) const;
    QString pattern() const;
    const icu::Locale& locale() const;

private:
    std::shared_ptr<const icu::SimpleDateFormat> formatter_;
};

AppDateFormatter makeAppDateFormatter(std::string_view format, std::string_view skeleton,
                                      const std::optional<icu::Locale>& locale = std::nullopt);

// "0:07", "12:05", "1h 05m"; an em dash for zero, negative and non-finite seconds.
QString formatDurationShort(double seconds);

// A fraction as whole percent (0.5 → "50%"), halves away from zero, in the application language.
QString formatPercent(double fraction);

// `text` cut to `limit` user-perceived characters with "…" in the middle; unchanged when it fits.
QString truncateMiddle(const QString& text, int limit);

}  // namespace marlox::kit
