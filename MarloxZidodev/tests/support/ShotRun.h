#pragma once
// A screenshot mode run as a person runs it: the program with its flag, offscreen, and the
// picture it wrote read back by an independent PNG checker.
#include <QImage>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunTool.h"

namespace marlox::test {

inline ChildRun runShot(const std::string& flag, std::vector<std::string> arguments,
                        std::map<std::string, std::optional<std::string>> environment = {}) {
    arguments.insert(arguments.begin(), {MARLOX_APP_EXECUTABLE, flag});
    environment.emplace("QT_QPA_PLATFORM", "offscreen");
    return runChild(arguments, environment, 120000);
}

// Whether pngcheck finds the file a sound PNG; none when pngcheck is missing.
inline std::optional<bool> pngcheckPasses(const std::string& path) {
    if (!toolExists("pngcheck")) return std::nullopt;
    const auto run = runChild({"pngcheck", "-q", path});
    return run.finished && run.exitCode == 0;
}

}  // namespace marlox::test
