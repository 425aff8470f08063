#pragma once
// Runs a child process while the calling thread's Qt event loop keeps running, for clients of a
// server that answers through that loop (the loopback API server of the model).
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace marlox::test {

inline ChildRun runChildPumping(const std::vector<std::string>& argv, int deadlineMs = 60000) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    process.start(QString::fromStdString(argv.at(0)), arguments);
    deadline.start(deadlineMs);
    ChildRun run;
    if (process.state() != QProcess::NotRunning) loop.exec();
    run.started = process.error() != QProcess::FailedToStart;
    if (!run.started) return run;
    run.finished = process.state() == QProcess::NotRunning;
    return collectChild(process, run);
}

// Runs the event loop for a while.
inline void pumpFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace marlox::test
