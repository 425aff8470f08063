#pragma once
// The text receipt "Marlox Vudoduz: Transfer Log" of one transfer record: title, header,
// summary, the sections, and the record line that identifies it. Pure functions of the record and
// a language; any thread.
#include <optional>
#include <string>

#include "records/TransferLog.h"
#include "text/Language.h"

namespace marlox::Logs {

// The whole receipt, ending in a newline. No language means the record's own document language.
std::string renderText(const TransferLog& log, std::optional<ReportLanguage> language = std::nullopt);

// "Not counted:" and the note naming what every source scan drops without counting it.
std::string droppedDuringScanNote(ReportLanguage language);

}  // namespace marlox::Logs
