#pragma once
// Jobs run one at a time, in the order they were added, on a thread started when a job arrives
// and ending when none is left; where no thread can be started, the adding thread runs them.
// Jobs added before the owner is destroyed still run. Any thread may add jobs.
#include <functional>
#include <memory>
#include <string>

namespace marlox {

class SerialJobs {
public:
    // Starts `work` on a thread of its own named `name`; throws when the system has none to give.
    using StartThread = std::function<void(const std::string& name, std::function<void()> work)>;

    SerialJobs(std::string threadName, StartThread startThread);
    SerialJobs(const SerialJobs&) = delete;
    SerialJobs& operator=(const SerialJobs&) = delete;

    // A job that throws ends with its failure dropped; the next one runs.
    void add(std::function<void()> job);

private:
    struct State;
    std::string threadName_;
    StartThread startThread_;
    std::shared_ptr<State> state_;
};

}  // namespace marlox
