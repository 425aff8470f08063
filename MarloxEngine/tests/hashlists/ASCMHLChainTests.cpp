#include "TempDir.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace marlox;
using ASCMHL::ChainLoad;
using ASCMHL::ChainRef;

namespace {

const std::filesystem::path kData = std::filesystem::path(MARLOX_TEST_DATA) / "ascmhl";

}  // namespace

TEST(ASCMHLChain, WritesReferencesInSequenceOrder) {
    const std::vector<ChainRef> refs = {{3, "0003_C.mhl", "c4three"}, {1, "0001_A & B.mhl", "c4one"},
                                        {2, "0002_B.mhl", ""}};
    const std::string text = ASCMHL::chainBody(refs);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
              "  <hashlist sequencenr=\"1\">\n"
              "    <path>0001_A &amp; B.mhl</path>\n"
              "    <c4>c4one</c4>\n"
              "  </hashlist>\n"
              "  <hashlist sequencenr=\"2\">\n"
              "    <path>0002_B.mhl</path>\n"
              "    <c4></c4>\n"
              "  </hashlist>\n"
              "  <hashlist sequencenr=\"3\">\n"
              "    <path>0003_C.mhl</path>\n"
              "    <c4>c4three</c4>\n"
              "  </hashlist>\n"
              "</ascmhldirectory>\n");
    EXPECT_EQ(ASCMHL::parseChain(text), (std::vector<ChainRef>{refs[1], refs[2], refs[0]}));
    EXPECT_EQ(ASCMHL::chainBody({}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
              "</ascmhldirectory>\n");

    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    test::TempDir dir;
    const auto file = dir.write("chain.xml", ASCMHL::chainBody({{1, "a\x01<b>\"&#", "c4"}}));
    const int status = std::system(("xmllint --noout '" + file.string() + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ASCMHLChain, EqualNumbersKeepTheirOrder) {
    const std::vector<ChainRef> refs = {{2, "b", ""}, {1, "a", ""}, {2, "c", ""}};
    EXPECT_EQ(ASCMHL::parseChain(ASCMHL::chainBody(refs)),
              (std::vector<ChainRef>{refs[1], refs[0], refs[2]}));
}

TEST(ASCMHLChain, NumbersReferencesWithoutAReadableNumber) {
    const std::string text =
        "<ascmhldirectory>"
        "<hashlist><path>first</path></hashlist>"
        "<hashlist sequencenr=\"x\"><path>second</path></hashlist>"
        "<hashlist sequencenr=\"10\"><path>third</path></hashlist>"
        "<hashlist sequencenr=\" 4\"><path>fourth</path></hashlist>"
        "<hashlist sequencenr=\"+5\"><c4>no path</c4></hashlist>"
        "<hashlist sequencenr=\"+5\"><path>\n  fifth \n</path><c4>\n c4five \n</c4></hashlist>"
        "</ascmhldirectory>";
    EXPECT_EQ(ASCMHL::parseChain(text), (std::vector<ChainRef>{{1, "first", ""},
                                                                {2, "second", ""},
                                                                {10, "third", ""},
                                                                {4, "fourth", ""},
                                                                {5, "fifth", "c4five"}}));
}

TEST(ASCMHLChain, LoadsFiles) {
    test::TempDir dir;
    EXPECT_EQ(ASCMHL::loadChain(dir / "missing.xml"), ChainLoad::absent());
    EXPECT_EQ(ASCMHL::loadChain(dir / "missing" / "deeper.xml"), ChainLoad::absent());
    dir.write("empty.xml", ASCMHL::chainBody({}));
    EXPECT_EQ(ASCMHL::loadChain(dir / "empty.xml"), ChainLoad::loaded({}));

    const struct {
        std::string file;
        std::string english;
    } refusals[] = {
        {"chain-latin1.xml", "the chain file could not be read as UTF-8 text"},
        {"generation-cut-off.mhl", "the chain file is not an <ascmhldirectory> document"},
        {"chain-cut-off.xml", "the chain file is truncated: no closing </ascmhldirectory>"},
        {"chain-missing-path.xml", "only 1 of 2 generation references could be parsed"},
        {"chain-truncated-body.xml", "only 1 of 2 generation references could be parsed"},
    };
    for (const auto& c : refusals) {
        const auto load = ASCMHL::loadChain(kData / c.file);
        ASSERT_TRUE(load.failure()) << c.file;
        EXPECT_EQ(load.failure()->reason.english(), c.english);
    }
    // A folder where the file should be cannot be read.
    EXPECT_TRUE(ASCMHL::loadChain(dir.path()).isUnreadable());
}

TEST(ASCMHLChain, ReadsChainsFromOtherSystemsAndHostileOnes) {
    EXPECT_EQ(ASCMHL::loadChain(kData / "chain-bom-crlf.xml"),
              ChainLoad::loaded({{2, "0002_Card_2024-03-05_141502Z.mhl", "c4x"}}));
    EXPECT_EQ(ASCMHL::loadChain(kData / "chain-valid.xml").refs()->size(), 1u);

    const auto hostile = ASCMHL::loadChain(kData / "chain-hostile-numbers.xml");
    ASSERT_TRUE(hostile.isLoaded());
    const std::vector<ChainRef> expected = {
        {1, "a.mhl", ""}, {2, "b.mhl", ""}, {-3, "../../etc/passwd", "c4y"}, {4, std::string("\0\0", 2), ""}};
    EXPECT_EQ(*hostile.refs(), expected);
    for (const auto& ref : *hostile.refs()) EXPECT_EQ(ref.isPlainFileName(), ref.path.find(".mhl") == 1) << ref.path;
}

TEST(ASCMHLChain, PlainFileNames) {
    const std::pair<std::string, bool> cases[] = {
        {"", false}, {".", false}, {"..", false}, {"a/b.mhl", false}, {std::string("a\0b", 3), false},
        {"0001_Card_2024-03-05_141502Z.mhl", true}, {"...", true}, {".hidden", true},
    };
    for (const auto& [path, plain] : cases) EXPECT_EQ((ChainRef{1, path, ""}.isPlainFileName()), plain) << path;
}

TEST(ASCMHLChain, UnreadableTextsCompareByEnglish) {
    const auto keyed = ChainLoad::unreadable(EngineText("the chain file is not an <%@> document", {"ascmhldirectory"}));
    const auto verbatim =
        ChainLoad::unreadable(EngineText::verbatim("the chain file is not an <ascmhldirectory> document"));
    EXPECT_EQ(keyed, verbatim);
    EXPECT_NE(keyed, ChainLoad::unreadable(EngineText::verbatim("something else")));
    EXPECT_NE(ChainLoad::absent(), ChainLoad::loaded({}));
}

TEST(ASCMHLChain, C4IDs) {
    unsigned char digest[SHA512_DIGEST_LENGTH];
    SHA512(reinterpret_cast<const unsigned char*>(""), 0, digest);
    const std::string empty = ASCMHL::c4id("");
    EXPECT_EQ(empty, ASCMHL::base58(std::span<const std::uint8_t>(digest, sizeof digest)));
    // The C4 ID of no bytes as SMPTE ST 2114 gives it.
    EXPECT_EQ(empty, "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT");
    EXPECT_EQ(ASCMHL::c4id("abc").size(), 90u);
    EXPECT_TRUE(ChecksumKind(ChecksumKind::c4).isWellFormedDigest(ASCMHL::c4id("abc")));

    // Fixed width: leading zero digits are "1".
    const std::vector<std::uint8_t> zero(64, 0), one = {1}, fiftyEight = {58};
    EXPECT_EQ(ASCMHL::base58(zero), "c4" + std::string(88, '1'));
    EXPECT_EQ(ASCMHL::base58(one), "c4" + std::string(87, '1') + "2");
    EXPECT_EQ(ASCMHL::base58(fiftyEight), "c4" + std::string(86, '1') + "21");
    // Longer input keeps its lowest 88 digits.
    std::vector<std::uint8_t> longer(80, 0);
    longer.back() = 58;
    EXPECT_EQ(ASCMHL::base58(longer), "c4" + std::string(86, '1') + "21");
}

TEST(ASCMHLChain, AChainIsNotAGeneration) {
    EXPECT_EQ(ASCMHL::readGeneration(ASCMHL::chainBody({{1, "a.mhl", "c4"}})).reason(), "it records no files");
}
