#pragma once
// A delivered folder checked against its ASC MHL history the way a standard tool checks it:
// every file below the folder must be recorded by a generation of the chain or ignored by the
// newest generation's patterns, and no recorded file may be ignored (a standard check would
// call it missing). The patterns follow gitignore rules, so git itself judges them; each
// generation is also validated against the standard's XML schema.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "TempDir.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLIgnore.h"

namespace marlox::test {

struct ASCMHLFolderCheck {
    std::vector<std::string> unknown;         // neither recorded nor ignored: "new" to a standard check
    std::vector<std::string> ignoredRecords;  // recorded, yet ignored: "missing" to a standard check
    std::vector<std::string> schemaErrors;    // one per generation the schema refuses
    std::vector<std::string> patterns;        // the newest generation's
};

// The standard's schema of generation documents, kept with the test data.
inline std::filesystem::path ascmhlSchema() {
    return std::filesystem::path(MARLOX_TEST_DATA) / "ascmhl" / "ASCMHL.xsd";
}

// None when git or xmllint is missing (the caller skips).
inline std::optional<ASCMHLFolderCheck> checkASCMHLFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const auto git = findTool("git");
    const auto xmllint = findTool("xmllint");
    if (!git || !xmllint) return std::nullopt;

    ASCMHLFolderCheck check;
    const fs::path history = folder / "ascmhl";
    const auto chain = ASCMHL::loadChain(history / "ascmhl_chain.xml");
    std::set<std::string> recorded;
    std::int64_t newest = -1;
    if (const auto* refs = chain.refs()) {
        for (const auto& ref : *refs) {
            const fs::path file = history / ref.path;
            const ToolRun lint =
                runTool({xmllint->string(), "--noout", "--schema", ascmhlSchema().string(), file.string()}, history);
            if (lint.exitCode != 0) check.schemaErrors.push_back(ref.path + ": " + lint.errors);
            const std::string text = readFile(file);
            if (const auto generation = ASCMHL::parseGeneration(text))
                for (const auto& entry : generation->entries) recorded.insert(entry.rel);
            if (ref.sequencenr > newest) {
                newest = ref.sequencenr;
                check.patterns = ASCMHL::readIgnorePatterns(text);
            }
        }
    }

    // git answers which of the listed paths its exclude patterns ignore.
    TempDir scratch;
    if (runTool({git->string(), "init", "-q", scratch.path().string()}, scratch.path()).exitCode != 0)
        return std::nullopt;
    {
        std::ofstream exclude(scratch / ".git/info/exclude", std::ios::trunc);
        for (const auto& pattern : check.patterns) exclude << pattern << '\n';
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
    std::vector<std::string> args = {git->string(),
                                     "-c",
                                     "core.quotePath=false",
                                     "--git-dir=" + (scratch / ".git").string(),
                                     "--work-tree=" + folder.string(),
                                     "check-ignore",
                                     "--no-index"};
    args.insert(args.end(), files.begin(), files.end());
    const ToolRun answer = runTool(args, folder);
    std::set<std::string> ignored;
    std::istringstream lines(answer.output);
    for (std::string line; std::getline(lines, line);) ignored.insert(line);

    for (const auto& file : files) {
        const bool isRecorded = recorded.contains(file);
        if (!isRecorded && !ignored.contains(file)) check.unknown.push_back(file);
        if (isRecorded && ignored.contains(file)) check.ignoredRecords.push_back(file);
    }
    return check;
}

}  // namespace marlox::test
