#include "model/HTTPAPIServer.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "automation/APIStatus.h"
#include "automation/Dashboard.h"
#include "automation/HTTPRequest.h"
#include "hashing/CryptoThreadState.h"
#include "model/MainThread.h"

namespace marlox::zidodev {
namespace detail {

using namespace std::chrono_literals;

struct HTTPAPIShared {
    std::mutex mutex;
    bool stopped = false;  // guarded by mutex: set by stop() on the owner's thread, read by retries
    std::atomic<int> boundPort{-1};

    bool isStopped() {
        std::lock_guard lock(mutex);
        return stopped;
    }
};

namespace {

// A stalled reader of its answer, or a peer that never closes after it, gives up its slot after this.
constexpr auto writeLimit = 10s;
constexpr auto lingerLimit = 2s;
constexpr std::size_t readChunk = 65'536;
constexpr int listenBacklog = 64;

std::string describeError(int error) { return std::generic_category().message(error); }

struct BindResult {
    int fd = -1;
    int error = 0;
    bool socketFailed = false;  // no socket could be made at all, so no retry can help
};

BindResult bindLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return {-1, errno, true};
    // Lets a restarted server take its port back from connections still in TIME_WAIT; a second
    // listener on the port is refused all the same.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, listenBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        return {-1, error, false};
    }
    return {fd, 0, false};
}

std::optional<std::uint16_t> localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
    return ntohs(address.sin_port);
}

bool isLoopbackPeer(const sockaddr_storage& peer, socklen_t length) {
    if (peer.ss_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    default: return "Error";
    }
}

// One answer: a JSON document (written on the server's thread, so the main thread only builds
// it) or the dashboard page.
struct Answer {
    int status = 200;
    nlohmann::json json;
    bool page = false;
    bool headOnly = false;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
};

Answer errorAnswer(int status, std::string message) {
    return Answer{status, {{"ok", false}, {"error", std::move(message)}}, false, false, {}};
}

std::string responseBytes(const Answer& answer) {
    const auto kind = answer.page ? HTTPAPIMapper::AnswerBody::page : HTTPAPIMapper::AnswerBody::json;
    const std::string body = answer.page ? Dashboard::page() : APIStatus::answerBody(answer.json);
    auto headers = HTTPAPIMapper::answerHeaders(kind);
    std::string contentType;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it->first == "Content-Type") {
            contentType = it->second;
            headers.erase(it);
            break;
        }
    std::string out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n",
                                  answer.status, reasonPhrase(answer.status), contentType, body.size());
    for (const auto& [name, value] : headers) out += fmt::format("{}: {}\r\n", name, value);
    for (const auto& [name, value] : answer.extraHeaders) out += fmt::format("{}: {}\r\n", name, value);
    out += "\r\n";
    if (!answer.headOnly) out += body;
    return out;
}

}  // namespace

using Reply = std::function<void(const Answer&)>;

// The sockets: lives on the server's thread and is touched only there.
class HTTPAPIListener : public QObject {
public:
    HTTPAPIListener(HTTPAPIServer* owner, std::uint16_t port, std::string token, std::shared_ptr<HTTPAPIShared> shared)
        : owner_(owner), port_(port), token_(std::move(token)), shared_(std::move(shared)) {}

    ~HTTPAPIListener() override {
        delete acceptor_;
        acceptor_ = nullptr;
        closeListener();
    }

    void adopt(int fd) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopped) {
                ::close(fd);
                return;
            }
        }
        listenFd_ = fd;
        shared_->boundPort = localPort(fd).value_or(port_);
        acceptor_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(acceptor_, &QSocketNotifier::activated, this, [this] { acceptPending(); });
        toOwner([](HTTPAPIServer& owner) {
            if (owner.onReady) owner.onReady();
        });
    }

    void bindFailed(int error) {
        if (didFinish_ || shared_->isStopped()) return;
        if (const auto delay = HTTPAPIMapper::bindRetryDelay(bindAttempt_, error == EADDRINUSE)) {
            ++bindAttempt_;
            QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(*delay * 1000)), this, [this] {
                if (didFinish_ || shared_->isStopped()) return;
                const auto result = bindLoopback(port_);
                if (result.fd >= 0)
                    adopt(result.fd);
                else if (result.socketFailed)
                    fail("listener failed: " + describeError(result.error));
                else
                    bindFailed(result.error);
            });
            return;
        }
        fail(fmt::format("port {} unavailable ({})", port_, describeError(error)));
    }

    void closeListener() {
        if (acceptor_) {
            acceptor_->setEnabled(false);
            acceptor_->deleteLater();
            acceptor_ = nullptr;
        }
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
    }

private:
    struct Connection : QObject {
        enum class Phase { reading, answering, writing, lingering };

        int fd = -1;
        quint64 id = 0;
        Phase phase = Phase::reading;
        bool peerClosed = false;
        QSocketNotifier* reader = nullptr;
        QSocketNotifier* writer = nullptr;
        QTimer timer;  // the read deadline, then the write limit, then the linger limit
        HTTPRequestFramer framer;
        std::string out;
        std::size_t sent = 0;

        explicit Connection(QObject* parent) : QObject(parent) { timer.setSingleShot(true); }
        ~Connection() override {
            delete reader;  // a notifier goes before its descriptor is closed
            delete writer;
            closeSocket();
        }
        void closeSocket() {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    };

    template <typename F>
    void toOwner(F work) {
        MainThread::post(owner_, [owner = owner_, work = std::move(work)] { work(*owner); });
    }

    void fail(std::string message) {
        didFinish_ = true;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stopped = true;
        }
        closeListener();
        toOwner([message = std::move(message)](HTTPAPIServer& owner) {
            if (owner.onFailure) owner.onFailure(message);
        });
    }

    void acceptPending() {
        while (listenFd_ >= 0) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                const int error = errno;
                if (error == EINTR || error == ECONNABORTED) continue;
                if (error == EAGAIN || error == EWOULDBLOCK) return;
                if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                    // Out of descriptors or memory for now: pause rather than spin on a ready socket.
                    acceptor_->setEnabled(false);
                    QTimer::singleShot(100ms, this, [this] {
                        if (acceptor_) acceptor_->setEnabled(true);
                    });
                    return;
                }
                fail("listener failed: " + describeError(error));
                return;
            }
            if (!isLoopbackPeer(peer, length) || !HTTPAPIMapper::mayAccept(active_)) {
                ::close(fd);
                continue;
            }
            open(fd);
        }
    }

    void open(int fd) {
        ++active_;
        auto* connection = new Connection(this);
        connection->fd = fd;
        connection->id = ++lastId_;
        connections_[connection->id] = connection;
        connection->reader = new QSocketNotifier(fd, QSocketNotifier::Read, connection);
        connection->writer = new QSocketNotifier(fd, QSocketNotifier::Write, connection);
        connection->writer->setEnabled(false);
        connect(connection->reader, &QSocketNotifier::activated, connection, [this, connection] { readFrom(*connection); });
        connect(connection->writer, &QSocketNotifier::activated, connection, [this, connection] { flush(*connection); });
        connect(&connection->timer, &QTimer::timeout, connection, [this, connection] { close(*connection); });
        connection->timer.start(std::chrono::milliseconds(static_cast<int>(HTTPAPIMapper::readDeadlineSeconds * 1000)));
    }

    void close(Connection& connection) {
        if (connections_.erase(connection.id) == 0) return;
        --active_;
        connection.reader->setEnabled(false);
        connection.writer->setEnabled(false);
        connection.timer.stop();
        connection.closeSocket();
        connection.deleteLater();  // often called from one of its own notifiers
    }

    void readFrom(Connection& connection) {
        using Phase = Connection::Phase;
        const ssize_t got = ::recv(connection.fd, readBuffer_.data(), readBuffer_.size(), 0);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            close(connection);
            return;
        }
        if (got == 0) {
            connection.peerClosed = true;
            connection.reader->setEnabled(false);
            // A peer that half-closed after its request still gets the answer.
            if (connection.phase == Phase::reading) answer(connection, errorAnswer(400, "incomplete request"));
            else if (connection.phase == Phase::lingering) close(connection);
            return;
        }
        if (connection.phase != Phase::reading) return;  // bytes after the one request are ignored
        auto outcome = connection.framer.append(std::string_view(readBuffer_.data(), static_cast<std::size_t>(got)));
        using Kind = HTTPRequestFramer::Outcome::Kind;
        switch (outcome.kind) {
        case Kind::needMore: return;
        case Kind::tooLarge: answer(connection, errorAnswer(413, outcome.message)); return;
        case Kind::malformed: answer(connection, errorAnswer(400, "malformed request: " + outcome.message)); return;
        case Kind::lengthRequired: answer(connection, errorAnswer(411, outcome.message)); return;
        case Kind::complete: route(connection, outcome.request); return;
        }
    }

    void route(Connection& connection, const HTTPRequest& request) {
        const std::string path = HTTPAPIMapper::pathOnly(request.target);
        const auto header = request.headers.find("authorization");
        const auto provided = HTTPAPIMapper::extractToken(
            header == request.headers.end() ? std::nullopt : std::optional<std::string>(header->second),
            HTTPAPIMapper::queryToken(request.target));
        if (!HTTPAPIMapper::tokenMatches(provided, token_)) {
            auto refusal = errorAnswer(401, "unauthorized: missing or invalid bearer token");
            refusal.extraHeaders.emplace_back("WWW-Authenticate", "Bearer");
            answer(connection, std::move(refusal));
            return;
        }
        const std::string& method = request.method;
        if (path == "/status") {
            if (method != "GET") return answer(connection, errorAnswer(405, "use GET for /status"));
            return onOwner(connection, [](HTTPAPIServer& owner, const Reply& reply) {
                const auto& provider = owner.callbacks_.statusProvider;
                nlohmann::json status = provider ? provider() : nlohmann::json::object();
                if (!status.is_object()) status = nlohmann::json::object();
                status["ok"] = true;
                reply(Answer{200, std::move(status), false, false, {}});
            });
        }
        if (path == "/" || path.empty() || path == "/dashboard") {
            if (method != "GET" && method != "HEAD")
                return answer(connection, errorAnswer(405, "use GET for the dashboard"));
            return answer(connection, Answer{200, {}, true, method == "HEAD", {}});
        }
        if (path.starts_with(HTTPAPIMapper::commandPrefix)) {
            if (method != "GET" && method != "POST")
                return answer(connection, errorAnswer(405, "use GET or POST for commands"));
            APICommand command = HTTPAPIMapper::command(method, request.target, request.body);
            if (const auto* invalid = command.as<APICommand::Invalid>())
                return answer(connection, errorAnswer(400, invalid->message));
            return onOwner(connection, [command = std::move(command)](HTTPAPIServer& owner, const Reply& reply) {
                const auto respond = [reply, label = HTTPAPIMapper::label(command)](const HTTPAPIMapper::APIOutcome& outcome) {
                    reply(Answer{outcome.httpStatus(),
                                 {{"ok", outcome.isOK()}, {"command", label}, {"outcome", outcome.text()}},
                                 false,
                                 false,
                                 {}});
                };
                if (owner.callbacks_.executor)
                    owner.callbacks_.executor(command, respond);
                else
                    respond(HTTPAPIMapper::APIOutcome::error("app unavailable"));
            });
        }
        answer(connection, errorAnswer(404, "not found: " + path));
    }

    // Hands the request to the owner's thread, where `work` answers it through the reply, at once
    // or later (a command may wait for workers). The read deadline no longer applies: a busy
    // owner delays the answer without losing it.
    template <typename F>
    void onOwner(Connection& connection, F work) {
        connection.phase = Connection::Phase::answering;
        connection.timer.stop();
        toOwner([listener = this, id = connection.id, work = std::move(work)](HTTPAPIServer& owner) {
            // The reply may come after this server is gone: it then goes nowhere. Replies come on
            // the owner's thread, where the guard is read; while the owner lives, so does this.
            auto sent = std::make_shared<bool>(false);
            const Reply reply = [guard = QPointer<HTTPAPIServer>(&owner), listener, id, sent](const Answer& built) {
                if (*sent || !guard) return;
                *sent = true;
                MainThread::post(listener, [listener, id, built] { listener->deliver(id, built); });
            };
            try {
                work(owner, reply);
            } catch (const std::exception& error) {
                reply(errorAnswer(422, std::string("internal failure: ") + error.what()));
            }
        });
    }

    void deliver(quint64 id, const Answer& built) {
        const auto found = connections_.find(id);
        if (found != connections_.end()) answer(*found->second, built);
    }

    void answer(Connection& connection, const Answer& built) {
        connection.phase = Connection::Phase::writing;
        connection.out = responseBytes(built);
        connection.sent = 0;
        connection.timer.start(writeLimit);
        flush(connection);
    }

    void flush(Connection& connection) {
        while (connection.sent < connection.out.size()) {
            const ssize_t wrote = ::send(connection.fd, connection.out.data() + connection.sent,
                                         connection.out.size() - connection.sent, MSG_NOSIGNAL);
            if (wrote < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    connection.writer->setEnabled(true);
                    return;
                }
                close(connection);
                return;
            }
            connection.sent += static_cast<std::size_t>(wrote);
        }
        connection.writer->setEnabled(false);
        // The whole answer is out: end our side, then read (and drop) until the peer closes, so
        // unread bytes of its request never turn the close into a reset that could cost it the
        // answer.
        ::shutdown(connection.fd, SHUT_WR);
        if (connection.peerClosed) {
            close(connection);
            return;
        }
        connection.phase = Connection::Phase::lingering;
        connection.timer.start(lingerLimit);
    }

    HTTPAPIServer* owner_;  // posted to only; lives on the owner's thread and outlives this
    std::uint16_t port_;
    std::string token_;
    std::shared_ptr<HTTPAPIShared> shared_;
    int listenFd_ = -1;
    QSocketNotifier* acceptor_ = nullptr;
    bool didFinish_ = false;
    int bindAttempt_ = 0;
    int active_ = 0;
    quint64 lastId_ = 0;
    std::map<quint64, Connection*> connections_;  // children of this object
    std::array<char, readChunk> readBuffer_{};
};

}  // namespace detail

HTTPAPIServer::HTTPAPIServer(std::uint16_t port, std::string token, APIServerCallbacks callbacks, QObject* parent)
    : QObject(parent),
      port_(port),
      token_(std::move(token)),
      callbacks_(std::move(callbacks)),
      shared_(std::make_shared<detail::HTTPAPIShared>()) {
    thread_.setObjectName("marlox.httpapi");
}

HTTPAPIServer::~HTTPAPIServer() {
    stop();
    // Answers already handed over (a quit command's own, say) reach their sockets first.
    if (listener_ && thread_.isRunning()) QMetaObject::invokeMethod(listener_, [] {}, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

std::optional<APIServer::StartError> HTTPAPIServer::start() {
    if (started_) return StartError{"the server was started before"};
    started_ = true;
    if (port_ == 0) {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        return StartError{fmt::format("invalid port {}: must be 1–65535", port_)};
    }
    const auto result = detail::bindLoopback(port_);
    if (result.socketFailed) {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        return StartError{"listener failed: " + detail::describeError(result.error)};
    }
    listener_ = new detail::HTTPAPIListener(this, port_, token_, shared_);
    listener_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, listener_, &QObject::deleteLater);
    // The token check hashes on the server's thread. Emitted on that thread before wait() returns,
    // where the thread's own exit, which would free the hashing state, may come after the process
    // has begun to exit.
    connect(&thread_, &QThread::finished, &thread_, [] { releaseThreadCryptoState(); }, Qt::DirectConnection);
    thread_.start();
    MainThread::post(listener_, [listener = listener_, result] {
        if (result.fd >= 0)
            listener->adopt(result.fd);
        else
            listener->bindFailed(result.error);
    });
    return std::nullopt;
}

void HTTPAPIServer::stop() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopped) return;
        shared_->stopped = true;
    }
    if (listener_)
        MainThread::post(listener_, [listener = listener_] { listener->closeListener(); });
}

std::optional<std::uint16_t> HTTPAPIServer::boundPort() const {
    const int port = shared_->boundPort.load();
    if (port < 0) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

APIServerFactory httpAPIServerFactory() {
    return [](std::uint16_t port, std::string token, APIServerCallbacks callbacks) -> std::unique_ptr<APIServer> {
        return std::make_unique<HTTPAPIServer>(port, std::move(token), std::move(callbacks));
    };
}

}  // namespace marlox::zidodev
