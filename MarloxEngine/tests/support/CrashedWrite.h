#pragma once
// Leaves behind what a crash in the middle of FileIO::writeAtomically leaves: a child process
// starts the write under a small file-size limit and is killed by SIGXFSZ before its rename, so
// the working file stays beside the target exactly as the real code named it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/FileIO.h"

namespace marlox::test {

// The names the crashed write left in the target's folder (none when nothing was left).
inline std::set<std::string> crashDuringAtomicWrite(const std::filesystem::path& target) {
    const auto folder = target.parent_path();
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) before.insert(entry.path().filename());
    const std::string bytes(256 * 1024, 'x');  // made before the fork: the child only writes
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)FileIO::writeAtomically(target, bytes);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!before.contains(entry.path().filename())) left.insert(entry.path().filename());
    return left;
}

}  // namespace marlox::test
