#pragma once
// The one place events are fired: records the firing (a short history and a line in
// events.jsonl), starts the event's hook through the runner when it is on, and when the hook
// ends appends its result line and tells `onResult`. Never waits for a hook.
//
// fire, recent, timeout and onResult belong to one thread (the application's main thread);
// hook completions, their log lines and onResult calls come from the hooks' own threads.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "automation/EventRecord.h"
#include "automation/EventScriptRunner.h"
#include "text/Clock.h"

namespace marlox {

class EventCenter {
public:
    static constexpr int historyLimit = 20;
    using ResultHandler = std::function<void(const EventRecord&, const EventScriptResult&)>;
    using Now = std::function<Moment()>;

    // No logs root: the default logs folder, looked up at every firing. No `now`: the system clock.
    EventCenter(std::shared_ptr<EventScriptRunner> runner, std::optional<std::filesystem::path> logsRoot,
                Now now = {});

    // Returns the firing's record (never with a result).
    EventRecord fire(EventName event, const EventPayload& payload, const EventScriptConfig& config);

    // Newest first, at most historyLimit.
    const std::vector<EventRecord>& recent() const { return recent_; }
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    // Called from any thread; a run keeps the handler that was set when it was fired.
    ResultHandler onResult;

    std::filesystem::path logFile() const;

private:
    double timeout_ = 30.0;
    std::shared_ptr<EventScriptRunner> runner_;
    std::optional<std::filesystem::path> logsRoot_;
    Now now_;
    std::vector<EventRecord> recent_;
};

}  // namespace marlox
