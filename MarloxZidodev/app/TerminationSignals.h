#pragma once
// SIGTERM and SIGINT (logout, kill, Ctrl+C in a terminal) turned into a call on the main thread,
// so they end the program through the same quit path as the window's Quit. One instance at a
// time; made and destroyed on the main thread.
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace marlox::zidodev {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    // Gives both signals their default action back.
    ~TerminationSignals() override;

private:
    std::function<void()> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace marlox::zidodev
