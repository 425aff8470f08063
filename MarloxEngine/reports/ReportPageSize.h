#pragma once
// The two paper sizes reports are printed on. A value type; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlox {

class ReportPageSize {
public:
    enum Value : std::uint8_t { usLetter, a4 };
    constexpr ReportPageSize(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(ReportPageSize a, ReportPageSize b) { return a.value_ == b.value_; }

    static constexpr std::array<Value, 2> allCases{usLetter, a4};
    static constexpr Value standard = usLetter;

    std::string_view rawValue() const { return value_ == usLetter ? "usLetter" : "a4"; }
    // Strict: only the two raw values.
    static std::optional<ReportPageSize> fromRawValue(std::string_view raw);
    // How a stored setting becomes a size: exactly "a4" is A4, anything else US Letter.
    static ReportPageSize from(std::string_view raw) { return raw == "a4" ? a4 : usLetter; }
    // The CSS page size name: "Letter" or "A4".
    std::string_view cssName() const { return value_ == usLetter ? "Letter" : "A4"; }
    // PostScript points; A4 is not rounded to 595 × 842.
    double widthPoints() const { return value_ == usLetter ? 612 : 595.276; }
    double heightPoints() const { return value_ == usLetter ? 792 : 841.89; }
    // The name a person picks from, in the application's language.
    std::string label() const;

private:
    Value value_;
};

}  // namespace marlox
