#pragma once
// Runs a program (the application, or this test binary again) as a child process with a chosen
// environment, and reports how it ended and what it wrote.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marlox::test {

struct ChildRun {
    bool started = false;
    bool finished = false;  // false when it outlived the deadline and was killed
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    std::string output, errors;
};

// Kills the process when it has not finished, then fills in how it ended and what it wrote.
inline ChildRun collectChild(QProcess& process, ChildRun run) {
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

// `changes` sets a variable, or removes it when the value is none.
inline ChildRun runChild(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& changes = {},
                         int deadlineMs = 60000) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : changes) {
        if (value)
            environment.insert(QString::fromStdString(name), QString::fromStdString(*value));
        else
            environment.remove(QString::fromStdString(name));
    }
    process.setProcessEnvironment(environment);
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    process.start(QString::fromStdString(argv.at(0)), arguments);
    ChildRun run;
    run.started = process.waitForStarted();
    if (!run.started) return run;
    run.finished = process.waitForFinished(deadlineMs);
    return collectChild(process, run);
}

}  // namespace marlox::test
