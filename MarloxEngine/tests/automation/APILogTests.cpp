#include "automation/APILog.h"

#include <sys/stat.h>

#include <sstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "automation/HTTPAPIMapper.h"
#include "automation/URLSchemeGate.h"

namespace marlox {
namespace {

TEST(APILogTests, AppendsSortedLinesAndCreatesTheFolder) {
    test::TempDir dir;
    const auto root = dir / "a" / "logs";
    const Moment at = momentFromEpoch(1741370645);
    const std::string link = "marlox-offload://quit?force=true";
    const auto refusal = URLSchemeGate::refusal(APIParser::parse(std::string_view(link)));
    ASSERT_TRUE(refusal);
    APILog::append(link, "quit", HTTPAPIMapper::APIOutcome::refused(*refusal).text(), root, at);
    const auto command = HTTPAPIMapper::command("GET", "/command/open?token=s3cret", std::nullopt);
    APILog::append(HTTPAPIMapper::logURL(command, 8765), HTTPAPIMapper::label(command), "ok", root, at);
    APILog::append(HTTPAPIMapper::logURL(command, 8765), "setSource (asked)", "ok", root, at);

    const std::string text = test::readFile(root / "api-log.jsonl");
    std::string escaped = *refusal;
    escaped.replace(escaped.find("://"), 3, ":\\/\\/");
    std::string expected = "{\"command\":\"quit\",\"outcome\":\"refused: " + escaped +
                           "\",\"ts\":\"2025-03-07T18:04:05Z\",\"url\":\"marlox-offload:\\/\\/quit?force=true\"}\n";
    const std::string open = "\"ts\":\"2025-03-07T18:04:05Z\",\"url\":\"http:\\/\\/127.0.0.1:8765\\/command\\/open\"}\n";
    expected += "{\"command\":\"open\",\"outcome\":\"ok\"," + open;
    expected += "{\"command\":\"setSource (asked)\",\"outcome\":\"ok\"," + open;
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((root / "api-log.jsonl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(APILogTests, AnUnwritableFolderDropsTheLineQuietly) {
    test::TempDir dir;
    dir.write("blocked", "a file where the folder should be");
    APILog::append("u", "open", "ok", dir / "blocked");
    EXPECT_EQ(test::readFile(dir / "blocked"), "a file where the folder should be");
}

}  // namespace
}  // namespace marlox
