#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace marlox::zidodev {
namespace {

// The write end of the active instance's pipe; the handler may only make async-signal-safe calls.
std::atomic<int> signalPipe{-1};

void forwardSignal(int number) {
    const int saved = errno;
    const int fd = signalPipe.load();
    const unsigned char byte = static_cast<unsigned char>(number);
    if (fd >= 0) {
        // A full pipe already holds a pending wake-up, so a failed write loses nothing.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void setAction(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;  // without a pipe the default actions stay
    signalPipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char drained[32];
        while (::read(pipe_[0], drained, sizeof drained) > 0) {}
        onSignal_();
    });
    setAction(SIGTERM, forwardSignal);
    setAction(SIGINT, forwardSignal);
}

TerminationSignals::~TerminationSignals() {
    if (pipe_[0] < 0) return;
    setAction(SIGTERM, SIG_DFL);
    setAction(SIGINT, SIG_DFL);
    signalPipe = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace marlox::zidodev
