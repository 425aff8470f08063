#pragma once
// Runs a document through xmllint: well-formed, and valid against a DTD of tests/data.
#include <optional>
#include <string>

#include "RunTool.h"
#include "TempDir.h"

namespace marlox::test {

struct XmlLintResult {
    bool ran = false;    // false when xmllint is not installed
    bool valid = false;
    std::string errors;  // what xmllint said
};

inline XmlLintResult xmllint(const std::string& document, const std::optional<std::string>& dtd = std::nullopt) {
    const auto tool = findTool("xmllint");
    if (!tool) return {};
    TempDir dir;
    dir.write("document.xml", document);
    std::vector<std::string> args{tool->string(), "--noout", "--nonet"};
    if (dtd) {
        args.push_back("--dtdvalid");
        args.push_back(std::string(MARLOX_TEST_DATA) + "/" + *dtd);
    }
    args.push_back("document.xml");
    const ToolRun run = runTool(args, dir.path());
    return {true, run.exitCode == 0 && run.errors.empty(), run.errors};
}

}  // namespace marlox::test
