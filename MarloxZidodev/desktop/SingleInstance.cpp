#include "desktop/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "platform/AppPaths.h"

namespace marlox::zidodev {

namespace fs = std::filesystem;

namespace InstanceMessage {
namespace {

void putCount(std::string& out, std::size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::optional<std::size_t> countAt(std::string_view bytes, std::size_t at) {
    if (bytes.size() < at + 4) return std::nullopt;
    std::size_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::optional<std::string> encode(const std::vector<std::string>& items) {
    if (items.size() > maxItems) return std::nullopt;
    std::string out(header);
    putCount(out, items.size());
    for (const auto& item : items) {
        if (item.size() > maxItemBytes) return std::nullopt;
        putCount(out, item.size());
        out += item;
    }
    if (out.size() > maxBytes) return std::nullopt;
    return out;
}

Decoded decode(std::string_view bytes) {
    using enum Decoded::State;
    if (bytes.size() > maxBytes) return {refused, {}};
    if (bytes.size() < header.size()) return {header.starts_with(bytes) ? incomplete : refused, {}};
    if (!bytes.starts_with(header)) return {refused, {}};
    std::size_t at = header.size();
    const auto count = countAt(bytes, at);
    if (!count) return {incomplete, {}};
    if (*count > maxItems) return {refused, {}};
    at += 4;
    Decoded decoded{complete, {}};
    for (std::size_t i = 0; i < *count; ++i) {
        const auto length = countAt(bytes, at);
        if (!length) return {incomplete, {}};
        if (*length > maxItemBytes) return {refused, {}};
        at += 4;
        if (bytes.size() < at + *length) return {incomplete, {}};
        decoded.items.emplace_back(bytes.substr(at, *length));
        at += *length;
    }
    if (at != bytes.size()) return {refused, {}};
    return decoded;
}

}  // namespace InstanceMessage

namespace {

constexpr std::string_view receipt = "ok\n";

std::optional<uid_t> peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on the descriptor until the deadline; false when time ran out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

SingleInstance::SingleInstance(fs::path folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::optional<fs::path> SingleInstance::runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    return fs::path(runtime) / AppPaths::folderName;
}

std::optional<std::string> SingleInstance::preparePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fmt::format("{} could not be made: {}", folder.string(), std::strerror(errno));
    struct stat facts {};
    if (::lstat(folder.c_str(), &facts) != 0)
        return fmt::format("{} could not be read: {}", folder.string(), std::strerror(errno));
    if (S_ISLNK(facts.st_mode)) return fmt::format("{} is a symbolic link, not a folder of ours", folder.string());
    if (!S_ISDIR(facts.st_mode)) return fmt::format("{} is not a folder", folder.string());
    if (facts.st_uid != ::geteuid()) return fmt::format("{} belongs to another user", folder.string());
    // A folder of ours made earlier with a wider mode is narrowed.
    if ((facts.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return fmt::format("{} could not be made private: {}", folder.string(), std::strerror(errno));
    return std::nullopt;
}

SingleInstance::Outcome SingleInstance::claim() {
    if (lockFd_ >= 0) return {Claim::first, {}};
    if (auto problem = preparePrivateFolder(folder_)) return {Claim::unavailable, *problem};
    const fs::path lock = folder_ / lockName;
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {Claim::unavailable, fmt::format("{} could not be opened: {}", lock.string(), std::strerror(errno))};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        return {Claim::first, {}};
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {Claim::another, {}};
    return {Claim::unavailable, fmt::format("{} could not be locked: {}", lock.string(), std::strerror(error))};
}

std::optional<std::string> SingleInstance::listen(std::function<void(std::vector<std::string>)> received) {
    if (lockFd_ < 0) return std::string("the instance lock is not held");
    received_ = std::move(received);
    const QString name = QString::fromStdString((folder_ / socketName).string());
    // We hold the lock, so a socket file left there belongs to an instance that has ended.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name))
        return fmt::format("{} could not be listened on: {}", name.toStdString(), server_->errorString().toStdString());
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return std::nullopt;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The folder is private already; the peer's user is checked as well, so nothing that
        // reached the socket some other way can hand us links.
        const auto user = peerUser(static_cast<int>(socket->socketDescriptor()));
        if (!user || *user != ::geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    auto buffer = std::make_shared<std::string>();
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, deadline] {
        const QByteArray chunk = socket->readAll();
        buffer->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        const auto decoded = InstanceMessage::decode(*buffer);
        if (decoded.state == InstanceMessage::Decoded::State::incomplete) return;
        deadline->stop();
        if (decoded.state == InstanceMessage::Decoded::State::refused) return socket->abort();
        socket->write(receipt.data(), static_cast<qint64>(receipt.size()));
        socket->flush();
        socket->disconnectFromServer();
        if (received_) received_(decoded.items);
    });
    deadline->start(receiveDeadlineMs);
}

std::optional<std::string> SingleInstance::forward(const std::vector<std::string>& items, int waitMs) const {
    const auto message = InstanceMessage::encode(items);
    if (!message)
        return fmt::format("at most {} items of {} bytes each can be handed over at once", InstanceMessage::maxItems,
                           InstanceMessage::maxItemBytes);
    if (auto problem = preparePrivateFolder(folder_)) return problem;
    const std::string path = (folder_ / socketName).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return fmt::format("{} is too long a socket path", path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_ptr<Descriptor> socket;
    // The running instance may hold the lock but not listen yet: try again for a while.
    for (;;) {
        auto attempt = std::make_unique<Descriptor>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (attempt->get() < 0) return fmt::format("no socket: {}", std::strerror(errno));
        if (::connect(attempt->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            socket = std::move(attempt);
            break;
        }
        const int error = errno;
        if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) || remainingMs(deadline) == 0)
            return fmt::format("the running window did not answer on {}: {}", path, std::strerror(error));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto user = peerUser(socket->get());
    if (!user || *user != ::geteuid()) return fmt::format("{} is served by another user", path);

    std::string_view rest = *message;
    while (!rest.empty()) {
        if (!waitFor(socket->get(), POLLOUT, deadline))
            return std::string("the running window did not take the items in time");
        const ssize_t sent = ::send(socket->get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fmt::format("the items could not be sent: {}", std::strerror(errno));
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string answer;
    char chunk[16];
    while (answer.size() < receipt.size()) {
        if (!waitFor(socket->get(), POLLIN, deadline)) return std::string("the running window did not confirm in time");
        const ssize_t got = ::recv(socket->get(), chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    if (answer != receipt) return std::string("the running window refused the items");
    return std::nullopt;
}

}  // namespace marlox::zidodev
