#pragma once
// Runs a child process while the calling thread's Qt event loop keeps running, for clients of a
// server that answers through that loop (the loopback API server of the model).
#include <QEventLoop>
#include <QTimer>

#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "model/MainThread.h"

namespace marlox::test {

inline ChildRun runChildPumping(const std::vector<std::string>& argv, int deadlineMs = 60000) {
    // A thread of its own waits for the child, so this one sleeps in its event loop meanwhile.
    ChildRun run;
    QEventLoop loop;
    std::thread waiter([&] {
        run = runChild(argv, {}, deadlineMs);
        zidodev::MainThread::post(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    waiter.join();
    return run;
}

// Runs the event loop for a while.
inline void pumpFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace marlox::test
