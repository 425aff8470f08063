#pragma once
// The ASC MHL reference tool (ascmhl 1.1) as a peer, from the shared tools beside the checkout.
// Its checks exit 0 even when they find faults, so they are judged by their lines: an "ERROR"
// line, a new file (neither recorded nor ignored) and a Python traceback are complaints.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"

namespace marlox::test {

inline std::filesystem::path referenceASCMHLFolder() {
    // tests/data sits three folders below the checkout; the shared tools beside it.
    return std::filesystem::path(MARLOX_TEST_DATA).parent_path().parent_path().parent_path().parent_path() / "shared" /
           "tools" / "ascmhl";
}

// None when the tool or the Python packages it needs are missing (the caller skips).
inline std::optional<std::filesystem::path> referenceASCMHL() {
    const auto folder = referenceASCMHLFolder();
    if (!std::filesystem::exists(folder / "ascmhl") || !std::filesystem::exists(folder / "ascmhl-debug"))
        return std::nullopt;
    if (runTool({(folder / "ascmhl").string(), "--version"}, folder).exitCode != 0) return std::nullopt;
    return folder;
}

inline constexpr const char* kReferenceMissing =
    "the ASC MHL reference tool (../shared/tools/ascmhl) or its Python packages are not available";

// Runs one command of the tool ("ascmhl" or "ascmhl-debug") on a folder.
inline ToolRun runReference(const std::filesystem::path& tool, const std::string& program,
                            std::vector<std::string> args) {
    args.insert(args.begin(), (tool / program).string());
    return runTool(args, tool);
}

// The complaining lines of `verify`, `verify -dh` (unless `directoryCheck` is false) and `diff`
// of `folder`, each prefixed with its command; empty when the tool accepts the folder and its
// history. Its directory check needs directory hashes in every generation and stops without them.
inline std::vector<std::string> referenceComplaints(const std::filesystem::path& tool,
                                                    const std::filesystem::path& folder,
                                                    bool directoryCheck = true) {
    struct Check {
        const char* label;
        const char* program;
        std::vector<std::string> args;
    };
    const std::vector<Check> checks = {{"verify", "ascmhl-debug", {"verify", folder.string()}},
                                       {"verify -dh", "ascmhl-debug", {"verify", "-dh", folder.string()}},
                                       {"diff", "ascmhl", {"diff", folder.string()}}};
    std::vector<std::string> complaints;
    for (const Check& check : checks) {
        if (!directoryCheck && check.args.size() > 2) continue;
        const ToolRun run = runReference(tool, check.program, check.args);
        std::istringstream lines(run.output + "\n" + run.errors);
        for (std::string line; std::getline(lines, line);)
            if (line.find("ERROR") != std::string::npos || line.find("found new file") != std::string::npos ||
                line.find("missing file") != std::string::npos || line.find("Traceback") != std::string::npos ||
                line.find("Error:") != std::string::npos)
                complaints.push_back(std::string(check.label) + ": " + line);
    }
    return complaints;
}

}  // namespace marlox::test
