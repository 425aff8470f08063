#pragma once
// One running window per user. The first launch takes a lock in a private folder of ours under
// $XDG_RUNTIME_DIR (mode 0700) and listens on a local socket beside it; a later launch finds the
// lock taken, hands its links and files to the first over the socket and ends. Both ends check
// that the other runs as the same user (SO_PEERCRED). Items travel as their raw bytes, so the
// first receives exactly the text the second was given. Main thread only, apart from forward(),
// which touches nothing of the object's state and may run on any thread.
#include <QObject>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace marlox::zidodev {

// The forwarded message: a header line, the item count, then each item with its length (each
// count a 32-bit big-endian integer). Bounded so a stray client cannot make us hold much. Pure
// functions; any thread.
namespace InstanceMessage {
inline constexpr std::string_view header = "marlox-zidodev forward 1\n";
inline constexpr std::size_t maxItems = 256;
inline constexpr std::size_t maxItemBytes = 64 * 1024;
inline constexpr std::size_t maxBytes = 1024 * 1024;

// None when the items pass the bounds.
std::optional<std::string> encode(const std::vector<std::string>& items);

struct Decoded {
    enum class State { incomplete, refused, complete };
    State state = State::incomplete;
    std::vector<std::string> items;
    friend bool operator==(const Decoded&, const Decoded&) = default;
};
// The bytes received so far; trailing bytes after a complete message are refused.
Decoded decode(std::string_view bytes);
}  // namespace InstanceMessage

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* lockName = "instance.lock";
    static constexpr const char* socketName = "instance.socket";
    // How long the first instance gives a client to send its message.
    static constexpr int receiveDeadlineMs = 10000;

    enum class Claim { first, another, unavailable };
    struct Outcome {
        Claim claim = Claim::unavailable;
        std::string problem;  // unavailable only
    };

    // `folder` holds the lock and the socket: $XDG_RUNTIME_DIR/marlox-zidodev in the application.
    explicit SingleInstance(std::filesystem::path folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder of the application; none when XDG_RUNTIME_DIR is not an absolute path.
    static std::optional<std::filesystem::path> runtimeFolder();
    // Makes the folder with mode 0700, or narrows one of ours to it; refuses a link, something
    // else than a folder, or a folder of another user. None when it is fit to use.
    static std::optional<std::string> preparePrivateFolder(const std::filesystem::path& folder);

    // Takes the lock (held until this object ends): first when it was free, another when a
    // running instance holds it.
    Outcome claim();
    // As the first instance: listens; `received` gets every forwarded list on the main thread.
    // None when listening, else why not.
    std::optional<std::string> listen(std::function<void(std::vector<std::string>)> received);
    // As a later launch: hands the items to the running instance and waits for its receipt,
    // for at most `waitMs` in all. None when it took them, else why not. Needs no event loop.
    std::optional<std::string> forward(const std::vector<std::string>& items, int waitMs = 10000) const;

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    std::filesystem::path folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void(std::vector<std::string>)> received_;
};

}  // namespace marlox::zidodev
