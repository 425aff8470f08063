#include "automation/EventCenter.h"

#include <chrono>

#include "automation/JsonLines.h"
#include "records/Logs.h"
#include "text/UnicodeText.h"

namespace marlox {

EventCenter::EventCenter(std::shared_ptr<EventScriptRunner> runner, std::optional<std::filesystem::path> logsRoot,
                         Now now)
    : runner_(std::move(runner)), logsRoot_(std::move(logsRoot)), now_(std::move(now)) {
    if (!now_) now_ = [] { return Moment(std::chrono::system_clock::now()); };
}

std::filesystem::path EventCenter::logFile() const {
    return (logsRoot_ ? *logsRoot_ : Logs::defaultLogsRoot()) / "events.jsonl";
}

EventRecord EventCenter::fire(EventName event, const EventPayload& payload, const EventScriptConfig& config) {
    const std::string command = UnicodeText::trimmingWhitespace(config.command);
    const bool runs = config.enabled && !command.empty();
    EventRecord record = EventRecord::make(event, runs && runner_->executesCommands(), payload, now_());

    recent_.insert(recent_.begin(), record);
    if (recent_.size() > static_cast<std::size_t>(historyLimit)) recent_.resize(historyLimit);

    const auto file = logFile();
    JsonLines::append(file, record.firingLine(event, payload));

    if (runs) {
        runner_->run(command, payload.environment(event), timeout_,
                     [record, transferId = payload.transferId, file, handler = onResult, now = now_](
                         std::optional<EventScriptResult> result) {
                         if (!result) return;
                         JsonLines::append(file, record.resultLine(*result, transferId, now()));
                         if (handler) handler(record, *result);
                     });
    }
    return record;
}

}  // namespace marlox
