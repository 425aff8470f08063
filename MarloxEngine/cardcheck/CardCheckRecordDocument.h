#pragma once
// The printable page of one stored Card Check record: a self-contained HTML document in the
// shared report chrome, with the card, the verdict, the byte accounting, a drawing of the block
// map in address order, the evidence and a closing note. Pure functions; any thread.
#include <string>
#include <string_view>

#include "cardcheck/CardCheckRecord.h"
#include "reports/ReportChrome.h"
#include "text/Clock.h"
#include "text/Language.h"

namespace marlox::CardCheckRecordDocument {

std::string title(ReportLanguage language);
// "Card Check record - <card> - yyyy-MM-dd.pdf", the date in the system's zone.
std::string fileName(std::string_view cardName, Moment date);
// One safe file-name component: separators and control characters as "-", no leading dot or
// dash, at most 80 characters, "card" when nothing is left.
std::string safeComponent(std::string_view text);
// The map's worst state per cell, columns × rows squares of 14 units with gaps of 3.
std::string mapSVG(const CardCheck::BlockMap& map, int columns, int rows);
std::string html(const CardCheckRecord& record, ReportLanguage language, ReportPageSize pageSize, ClockFormat clock,
                 Moment generated);

}  // namespace marlox::CardCheckRecordDocument
