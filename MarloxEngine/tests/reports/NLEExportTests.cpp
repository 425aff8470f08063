#include "reports/NLEExport.h"

#include <gtest/gtest.h>

#include <string>

#include "CameraReportFixture.h"

using namespace marlox;
using marlox::test::reportClip;

TEST(NLEExport, XmlEscape) {
    const struct {
        const char *text, *escaped;
    } cases[] = {
        {"A&B <1> \"q\" 'a'", "A&amp;B &lt;1&gt; &quot;q&quot; &apos;a&apos;"},
        {"tab\there\nand\rthere", "tab here and there"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBF", "x y "},  // U+FFFE and U+FFFF are no XML characters
        {"caf\xC3\xA9 \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xF0\x9F\x8E\xAC"},
        {"bad\xFF\xC3name", "bad\\xFF\\xC3name"},  // bytes that are not UTF-8 stay visible, the text stays UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(NLEExport::xmlEscape(c.text), c.escaped) << c.text;
}

TEST(NLEExport, EmittedPathUnderARelinkRoot) {
    ReportClip clip = reportClip("A001/clip.mov");
    clip.absPath = "/media/wrangler/CARD/A001/clip.mov";
    const struct {
        std::optional<std::string> root;
        std::string rel, path;
    } cases[] = {
        {std::nullopt, "A001/clip.mov", "/media/wrangler/CARD/A001/clip.mov"},
        {"/Volumes/Edit/", "A001/clip.mov", "/Volumes/Edit/A001/clip.mov"},
        {"  /mnt/edit//  ", "A001/clip.mov", "/mnt/edit/A001/clip.mov"},
        {"/", "A001/clip.mov", "//A001/clip.mov"},
        {"   ", "A001/clip.mov", "/media/wrangler/CARD/A001/clip.mov"},
        {"/Volumes/Edit", "", "/media/wrangler/CARD/A001/clip.mov"},
        {"/Volumes/Edit", "B002/clip.mov", "/media/wrangler/CARD/A001/clip.mov"},  // absPath does not end with rel
    };
    for (const auto& c : cases) {
        clip.rel = c.rel;
        EXPECT_EQ(NLEExport::emittedPath(clip, c.root), c.path) << c.root.value_or("-");
    }
}

TEST(NLEExport, FileURLEncodesThePathsBytes) {
    const struct {
        const char* path;
        bool localhost;
        const char* url;
    } cases[] = {
        {"/media/card/A001 C002.mov", true, "file://localhost/media/card/A001%20C002.mov"},
        {"/media/card/A001 C002.mov", false, "file:///media/card/A001%20C002.mov"},
        {"/a/caf\xC3\xA9#1?%.mov", false, "file:///a/caf%C3%A9%231%3F%25.mov"},
        {"/a/b\xFF\xFE.mov", false, "file:///a/b%FF%FE.mov"},  // not UTF-8: encoded, never refused
        {"/a/(1)&[2];x=y,z@q~!$'*+:.mov", false, "file:///a/(1)&%5B2%5D%3Bx=y,z@q~!$'*+:.mov"},
        {"/a/\"<>\\^`{|}\t.mov", false, "file:///a/%22%3C%3E%5C%5E%60%7B%7C%7D%09.mov"},
    };
    for (const auto& c : cases) EXPECT_EQ(NLEExport::fileURL(c.path, c.localhost), c.url) << c.path;
    EXPECT_TRUE(NLEExport::fileURL("relative/clip.mov", false).ends_with("/relative/clip.mov"));
    EXPECT_TRUE(NLEExport::fileURL("relative/clip.mov", false).starts_with("file:///"));
}

// The published FNV-1a 64 test vectors.
TEST(NLEExport, Fnv1a) {
    EXPECT_EQ(NLEExport::fnv1a(""), "CBF29CE484222325");
    EXPECT_EQ(NLEExport::fnv1a("a"), "AF63DC4C8601EC8C");
    EXPECT_EQ(NLEExport::fnv1a("foobar"), "85944171F73967E8");
}

TEST(NLEExport, AssetUIDFollowsTheFileNotItsMount) {
    ReportClip clip = reportClip("A001/clip.mov", {}, ClipSupport::avfoundation, 5000);
    EXPECT_EQ(NLEExport::assetUID(clip), NLEExport::fnv1a("A001/clip.mov\x1F" "5000"));
    clip.fileDate = momentFromEpoch(1714560000.0004);
    const std::string dated = NLEExport::assetUID(clip);
    EXPECT_EQ(dated, NLEExport::fnv1a("A001/clip.mov\x1F" "5000\x1F" "1714560000000"));
    clip.absPath = "/mnt/other/A001/clip.mov";
    EXPECT_EQ(NLEExport::assetUID(clip), dated);
    clip.sizeBytes = 5001;
    EXPECT_NE(NLEExport::assetUID(clip), dated);
    clip.sizeBytes = 5000;
    clip.fileDate = momentFromEpoch(1714560001);
    EXPECT_NE(NLEExport::assetUID(clip), dated);
}
