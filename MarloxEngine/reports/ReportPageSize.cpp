#include "reports/ReportPageSize.h"

#include "text/EngineText.h"

namespace marlox {

std::optional<ReportPageSize> ReportPageSize::fromRawValue(std::string_view raw) {
    if (raw == "usLetter") return usLetter;
    if (raw == "a4") return a4;
    return std::nullopt;
}

std::string ReportPageSize::label() const {
    return EngineText(value_ == usLetter ? "US Letter (8.5 \u00D7 11 in)" : "A4 (210 \u00D7 297 mm)", {}).app();
}

}  // namespace marlox
