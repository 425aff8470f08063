#include "verify/DropIntake.h"

#include <gtest/gtest.h>

#include "TempDir.h"

using marlox::test::TempDir;
namespace DropIntake = marlox::DropIntake;
using Kind = DropIntake::VerifyTarget::Kind;

namespace {

std::string url(const std::filesystem::path& path) { return "file://" + path.string(); }

template <class A>
std::string why(const A& answer) {
    return answer.refusal() ? *answer.refusal() : "";
}

}  // namespace

TEST(DropIntake, VerificationTakesOneFolderRecordOrFile) {
    TempDir dir;
    dir.write("A001/clip.mov", "x");
    dir.write("ASCMHL_CHAIN.XML", "x");
    EXPECT_EQ(DropIntake::verify({url(dir / "A001")}).value()->kind, Kind::folder);
    EXPECT_EQ(DropIntake::verify({url(dir / "ASCMHL_CHAIN.XML")}).value()->kind, Kind::record);
    EXPECT_EQ(DropIntake::verify({url(dir / "A001/clip.mov")}).value()->kind, Kind::loneFile);
    EXPECT_EQ(why(DropIntake::verify({})),
              "Nothing that was dropped is a file or a folder on this computer, so nothing was done.");
    EXPECT_EQ(why(DropIntake::verify({"https://example.com/a.mhl"})), why(DropIntake::verify({})));
    EXPECT_EQ(why(DropIntake::verify({url(dir / "a.md5"), url(dir / "b.md5"), url(dir / "c.md5")})).rfind("3 items were dropped.", 0), 0u);
    EXPECT_EQ(why(DropIntake::verify({url(dir / "gone")})), "\u2068gone\u2069 is not there any more, so nothing was done.");
    EXPECT_EQ(DropIntake::verify({"file://" + (dir / "A001").string() + "/clip%2Emov"}).value()->kind, Kind::loneFile);
}

TEST(DropIntake, FinderOpensOnlyMhlAndChains) {
    TempDir dir;
    dir.write("X.MHL", "x");
    dir.write("list.md5", "x");
    EXPECT_EQ(DropIntake::finderOpen(url(dir / "X.MHL")).value()->kind, Kind::record);
    EXPECT_NE(why(DropIntake::finderOpen(url(dir / "list.md5"))).find("was not opened"), std::string::npos);
    EXPECT_NE(why(DropIntake::finderOpen(url(dir.path()))).find("was not opened"), std::string::npos);
    EXPECT_NE(why(DropIntake::finderOpen(url(dir / "gone.mhl"))).find("could not be opened"), std::string::npos);
}

TEST(DropIntake, TimelinesAndProxies) {
    TempDir dir;
    dir.write("cut.fcpxmld/Info.fcpxml", "<fcpxml/>");
    dir.write("edit.EDL", std::string("TITLE: caf\xe9\n"));
    dir.write("edit.txt", "x");
    dir.write("plain/x", "x");
    EXPECT_TRUE(DropIntake::timeline({url(dir / "cut.fcpxmld")}).value());
    EXPECT_EQ(DropIntake::timelineText(dir / "cut.fcpxmld"), "<fcpxml/>");
    EXPECT_TRUE(DropIntake::timeline({url(dir / "edit.EDL")}).value());
    EXPECT_EQ(DropIntake::timelineText(dir / "edit.EDL"), "TITLE: caf\u00e9\n");
    EXPECT_NE(why(DropIntake::timeline({url(dir / "edit.txt")})).find("is not a timeline"), std::string::npos);
    EXPECT_NE(why(DropIntake::timeline({url(dir / "plain")})).find("is a folder"), std::string::npos);
    EXPECT_TRUE(DropIntake::proxiesFolder({url(dir / "plain")}).value());
    EXPECT_NE(why(DropIntake::proxiesFolder({url(dir / "edit.txt")})).find("is a file"), std::string::npos);
}
