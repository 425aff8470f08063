#pragma once
// The one rule by which every CSV cell this program writes is made: day and camera tables, the
// speed test history and the catalog export all pass their cells through it.
#include <string>
#include <string_view>

namespace marlox::Report {

// One CSV cell. A text that a spreadsheet would take for a formula (first character "=", "+",
// "-", "@", a tab or a carriage return, and not a whole number such as -12 or +1.5e3) gets an
// apostrophe in front; then a text holding a comma, a double quote, a carriage return or a line
// feed is put between double quotes with every inner quote doubled. Never fails.
std::string csvField(std::string_view text);

}  // namespace marlox::Report
