#pragma once
// What the loopback HTTP API server and the application model ask of each other, so either
// side builds without the other's code.
//
// The model side (AppModel) hands each server it starts a status provider and a command
// executor (APIServerCallbacks) and makes the server through an APIServerFactory; the server
// side (HTTPAPIServer) implements APIServer. The window application gives the model the
// factory of the real server; without one (the inert default) switching the API on leaves it
// off with a reason in the model's httpApiError.
//
// Threads: the model, the status provider and the executor live on the main thread, and the
// server calls those two only there (queued to the main thread's event loop, one request at a
// time). start() and stop() are called on the main thread. onReady and onFailure may be called
// from the server's own thread: the model hops back to the main thread itself and ignores a
// report from a server it has replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "automation/APICommand.h"
#include "automation/HTTPAPIMapper.h"

namespace marlox::zidodev {

// What a server calls on its owner. Both run on the main thread.
struct APIServerCallbacks {
    // The /status document (APIStatus::document of the model's state); the server sets "ok"
    // to true in it before answering.
    std::function<nlohmann::json()> statusProvider;
    // Performs one mapped command (never APICommand::Invalid: the server answers those 400
    // itself) and calls `reply` with its outcome exactly once, on the main thread, either before
    // returning or later: queueing first probes the destinations and reads bucket secrets on
    // workers, and the main thread never waits for them. The server answers
    // outcome.httpStatus() with {"ok", "command" (HTTPAPIMapper::label), "outcome"
    // (outcome.text())} and keeps the connection open until then (the read deadline no longer
    // applies to a complete request). The model's own executor counts the usage event and
    // writes the api-log.jsonl line; the headless mode passes AppModel::dispatch directly.
    using Reply = std::function<void(const HTTPAPIMapper::APIOutcome&)>;
    std::function<void(const APICommand&, Reply reply)> executor;
};

// One listening instance: listens once, on 127.0.0.1 only. A stopped or failed instance is
// never started again; its owner drops it and makes a new one.
class APIServer {
public:
    // Why start() did not listen: the system's reason the listener could not be made.
    struct StartError {
        std::string message;
    };

    virtual ~APIServer() = default;

    // Binds (retrying on EADDRINUSE by itself) and returns; none when listening has begun or a
    // retry is pending, else why not. Readiness and later failures come through the callbacks.
    virtual std::optional<StartError> start() = 0;
    // Stops listening; open connections finish. Safe to call twice and after a failure.
    virtual void stop() = 0;

    virtual std::uint16_t port() const = 0;
    virtual const std::string& token() const = 0;

    // Set by the owner before start(). onReady: each time the listener becomes ready (again
    // after a successful bind retry). onFailure: at most once, with the final failure text
    // ("port 8765 unavailable (…)", "listener failed: …"); the server has stopped by then.
    std::function<void()> onReady;
    std::function<void(const std::string& message)> onFailure;
};

// Makes a server for a port and an expected bearer token (never empty).
using APIServerFactory =
    std::function<std::unique_ptr<APIServer>(std::uint16_t port, std::string token, APIServerCallbacks callbacks)>;

// The model's side for the headless mode (--serve-api), implemented by AppModel (AppModel.h):
//   AppModel(AppModel::Services{...}, /*demo=*/true) then start();
//   apiStatus() and dispatch(command, std::nullopt, reply) as the two callbacks above;
//   the sample loop: volumes(), manager().transfers(), manager().clearFinished(),
//   setTransfersExpanded(false), addSource(path), addDestination(path),
//   startTransfers(/*unattended=*/true, {}), elementsNeedingValues(), elementValuesInEffect(),
//   startTransfersFromPanel(values, {}).

}  // namespace marlox::zidodev
