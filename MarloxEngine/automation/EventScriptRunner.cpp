#include "automation/EventScriptRunner.h"

#include <pthread.h>

#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/BoundedProcess.h"

namespace marlox {

bool EventScriptResult::succeeded() const {
    return !spawnError && !timedOut && !signal && exitStatus && *exitStatus == 0;
}

std::string EventScriptResult::kind() const {
    if (spawnError) return "spawn-failed";
    if (timedOut) return "timeout";
    if (signal) return "signal";
    if (exitStatus && *exitStatus == 0) return "ok";
    return "exit";
}

std::string EventScriptResult::detail() const {
    const std::string k = kind();
    if (k == "exit") return exitStatus ? fmt::format("exit {}", *exitStatus) : std::string("exit ?");
    if (k == "signal") return fmt::format("signal {}", *signal);
    return k;
}

nlohmann::ordered_json EventScriptResult::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (exitStatus) json["exitStatus"] = *exitStatus;
    if (signal) json["signal"] = *signal;
    json["timedOut"] = timedOut;
    if (spawnError) json["spawnError"] = *spawnError;
    return json;
}

std::optional<EventScriptResult> EventScriptResult::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto timedOut = json.find("timedOut");
    if (timedOut == json.end() || !timedOut->is_boolean()) return std::nullopt;
    EventScriptResult result;
    result.timedOut = timedOut->get<bool>();
    const auto readInt = [&](const char* key, std::optional<int>& into) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return true;
        if (it->is_number_integer()) {
            into = it->get<int>();
            return true;
        }
        if (it->is_number_float()) {  // a whole-number double reads as the integer
            const double d = it->get<double>();
            if (d != static_cast<double>(static_cast<int>(d))) return false;
            into = static_cast<int>(d);
            return true;
        }
        return false;
    };
    if (!readInt("exitStatus", result.exitStatus) || !readInt("signal", result.signal)) return std::nullopt;
    if (const auto it = json.find("spawnError"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        result.spawnError = it->get<std::string>();
    }
    return result;
}

void EventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>& environment,
                            double timeoutSeconds, EventScriptCompletion completion) {
    run(command, environment, timeoutSeconds);
    if (completion) completion(std::nullopt);
}

void InertEventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>&, double) {
    std::lock_guard guard(lock_);
    received_.push_back(command);
}

std::vector<std::string> InertEventScriptRunner::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

namespace {

EventScriptResult resultOf(const BoundedProcess::Outcome& outcome) {
    EventScriptResult result;
    if (outcome.signalled) result.signal = outcome.status;
    else result.exitStatus = outcome.status;
    result.timedOut = outcome.timedOut;
    return result;
}

}  // namespace

EventScriptResult ProcessEventScriptRunner::runHere(const std::string& command,
                                                    const std::map<std::string, std::string>& environment,
                                                    double timeoutSeconds, const EventScriptCompletion& onResult) const {
    BoundedProcess::Options options;
    options.timeout = timeoutSeconds;
    options.killGrace = killGrace_;
    // A hook's output is never read, and it runs in the person's own locale.
    options.captureOutput = false;
    options.machineReadable = false;
    options.environment = environment;
    int spawnError = 0;
    const auto outcome = BoundedProcess::run({shell_, "-c", command}, options, &spawnError,
                                             [&](const BoundedProcess::Outcome& ended) {
                                                 if (onResult) onResult(resultOf(ended));
                                             });
    if (!outcome) {
        EventScriptResult failed;
        failed.spawnError = std::system_category().message(spawnError);
        if (onResult) onResult(failed);
        return failed;
    }
    return resultOf(*outcome);
}

void ProcessEventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>& environment,
                                   double timeoutSeconds) {
    run(command, environment, timeoutSeconds, [](std::optional<EventScriptResult>) {});
}

void ProcessEventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>& environment,
                                   double timeoutSeconds, EventScriptCompletion completion) {
    auto shared = std::make_shared<EventScriptCompletion>(std::move(completion));
    try {
        std::thread([runner = *this, command, environment, timeoutSeconds, shared] {
            ::pthread_setname_np(::pthread_self(), "marlox-hook");
            runner.runHere(command, environment, timeoutSeconds, *shared);
        }).detach();
    } catch (const std::system_error& error) {
        EventScriptResult failed;
        failed.spawnError = error.code().message();
        (*shared)(failed);
    }
}

}  // namespace marlox
