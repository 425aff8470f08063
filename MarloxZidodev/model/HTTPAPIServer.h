#pragma once
// The loopback HTTP/1.1 server behind the automation API and the live dashboard. It listens on
// 127.0.0.1 only, takes one request per connection from loopback peers, checks the bearer token
// before anything else, and answers /status, the dashboard page and /command/<name>. Framing,
// routing words, token rules and the page are the engine's; the status document and the effect
// of a command come from the owner's closures, which run on the owner's thread.
//
// Thread rule: made, started, stopped and destroyed on its owner's thread (the main thread). The
// sockets live on a thread of the server's own, so a busy main thread delays answers but never
// the accepting, reading and limiting of connections.
#include <QObject>
#include <QThread>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/APIServing.h"

namespace marlox::zidodev {

namespace detail {
class HTTPAPIListener;
struct HTTPAPIShared;
}  // namespace detail

class HTTPAPIServer : public QObject, public APIServer {
    Q_OBJECT
public:
    // onReady and onFailure are called on the owner's thread.
    HTTPAPIServer(std::uint16_t port, std::string token, APIServerCallbacks callbacks, QObject* parent = nullptr);
    // Closes the listener and every open connection.
    ~HTTPAPIServer() override;

    // A port in use is retried after 0.1, 0.2, 0.3, 0.5 and 0.8 s; what still fails after that,
    // or any other bind error, is reported once through onFailure. Answers an error for port 0
    // ("invalid port 0: must be 1–65535": the port is always the one asked for, never one the
    // system picks) and when no listening socket can be made at all. An instance starts once.
    std::optional<StartError> start() override;
    void stop() override;

    std::uint16_t port() const override { return port_; }
    const std::string& token() const override { return token_; }
    // The port, while listening; none before the first ready report and after a failure.
    std::optional<std::uint16_t> boundPort() const;

private:
    friend class detail::HTTPAPIListener;

    std::uint16_t port_;
    std::string token_;
    APIServerCallbacks callbacks_;
    bool started_ = false;
    std::shared_ptr<detail::HTTPAPIShared> shared_;
    QThread thread_;
    detail::HTTPAPIListener* listener_ = nullptr;  // lives on thread_, deleted there when it ends
};

// The factory the window application hands the model.
APIServerFactory httpAPIServerFactory();

}  // namespace marlox::zidodev
