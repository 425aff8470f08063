#include "media/CubeLUT.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "TempDir.h"
#include "base/FileIO.h"

namespace marlox {
namespace {

using CubeLUTParser::ParseError;

// A size line and n rows of grey.
std::string cube(const std::string& head, std::int64_t rows) {
    std::string text = head;
    for (std::int64_t i = 0; i < rows; ++i) text += "0.5 0.5 0.5\n";
    return text;
}

std::variant<CubeLUT, ParseError> parsed(const std::string& text) { return CubeLUTParser::parse(text); }

ParseError errorOf(const std::string& text) {
    const auto result = parsed(text);
    EXPECT_TRUE(std::holds_alternative<ParseError>(result)) << text.substr(0, 80);
    return std::holds_alternative<ParseError>(result) ? std::get<ParseError>(result) : ParseError::domainNotUnit;
}

CubeLUT lutOf(const std::string& text) {
    const auto result = parsed(text);
    EXPECT_TRUE(std::holds_alternative<CubeLUT>(result)) << text.substr(0, 80);
    return std::holds_alternative<CubeLUT>(result) ? std::get<CubeLUT>(result) : CubeLUT{};
}

TEST(CubeLUTParser, RefusalsComeInTheirOrder) {
    const std::vector<std::pair<std::string, ParseError>> cases{
        {"", ParseError::empty},
        {"LUT_3D_SIZE 2\n", ParseError::empty},
        {cube("", 8), ParseError::missingSize},
        {cube("LUT_3D_SIZE 1\n", 1), ParseError::missingSize},
        {cube("LUT_3D_SIZE 0\n", 1), ParseError::missingSize},
        {cube("LUT_3D_SIZE -4\n", 8), ParseError::missingSize},
        {cube("LUT_3D_SIZE 33.0\n", 8), ParseError::missingSize},
        {cube("LUT_3D_SIZE 17\nLUT_3D_SIZE 0\n", 8), ParseError::missingSize},
        {cube("LUT_3D_SIZE 129\n", 8), ParseError::sizeOutOfRange},
        {cube("LUT_3D_SIZE 33\n", 33 * 33 * 33 - 1), ParseError::tableSizeMismatch},
        // A one-dimensional table reads the same way: N rows fail the N³ test, and a long one
        // (1024 points) is refused for its size first.
        {cube("LUT_1D_SIZE 64\nLUT_1D_INPUT_RANGE 0 1\n", 64), ParseError::tableSizeMismatch},
        {cube("LUT_1D_SIZE 1024\nLUT_1D_INPUT_RANGE 0 1\n", 1024), ParseError::sizeOutOfRange},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(errorOf(text), error) << text.substr(0, 60);
}

TEST(CubeLUTParser, SizesAtTheEdges) {
    EXPECT_EQ(lutOf(cube("LUT_3D_SIZE 33\n", 33 * 33 * 33)).table.size(), 35937u);
    EXPECT_EQ(lutOf(cube("lut_3d_size 2\n", 8)).size, 2);
    EXPECT_EQ(lutOf(cube("LUT_3D_SIZE +2\n", 8)).size, 2);
    // An unreadable later size line keeps the earlier size.
    EXPECT_EQ(lutOf(cube("LUT_3D_SIZE 2\nLUT_3D_SIZE abc\n", 8)).size, 2);
}

TEST(CubeLUTParser, TheLargestTablesAndOneBeyond) {
    EXPECT_EQ(lutOf(cube("LUT_3D_SIZE 128\n", 128 * 128 * 128)).size, 128);
    // 129³ rows are counted but not all kept: the size is refused first.
    EXPECT_EQ(errorOf(cube("LUT_3D_SIZE 129\n", 129 * 129 * 129)), ParseError::sizeOutOfRange);
}

TEST(CubeLUTParser, RowsCommentsAndLineEnds) {
    const auto lut = lutOf("# a comment\r\nLUT_3D_SIZE 2\r\n0 0 0 # black\v0.1 0.2\f1 2 3 4\xc2\x85"
                           "x 0.5 y 0.25 0.75\xe2\x80\xa8 +1 inf -0\xe2\x80\xa9\n\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n");
    ASSERT_EQ(lut.table.size(), 8u);
    EXPECT_EQ(lut.table[0], (CubeLUT::RGB{0, 0, 0}));
    EXPECT_EQ(lut.table[1], (CubeLUT::RGB{1, 2, 3}));
    EXPECT_EQ(lut.table[2], (CubeLUT::RGB{0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(lut.table[3][0], 1.0f);
    EXPECT_TRUE(std::isinf(lut.table[3][1]));
}

TEST(CubeLUTParser, Titles) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"TITLE \"Show LUT\"", "Show LUT"},
        {"TITLE Show LUT", "Show LUT"},
        {"Title \"Show LUT\"", "Show LUT"},
        {"TITLE \"Say \"hi\" there\"", "Say \"hi\" there"},
        {"TITLE \"Show LUT", "\"Show LUT"},
        {"TITLE \"Show #1 LUT\"", "\"Show"},
        {"TITLE\t\xe2\x80\x83Show\t", "Show"},
    };
    for (const auto& [line, title] : cases) EXPECT_EQ(lutOf(cube(line + "\nLUT_3D_SIZE 2\n", 8)).title, title) << line;
    EXPECT_EQ(lutOf(cube("TITLE \"A\"\nTITLE \"B\"\nLUT_3D_SIZE 2\n", 8)).title, "B");
    EXPECT_EQ(lutOf(cube("LUT_3D_SIZE 2\n", 8)).title, "");
}

TEST(CubeLUTParser, DomainFromDomainLinesOrTheInputRange) {
    const auto ranged = lutOf(cube("LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1023\n", 8));
    EXPECT_EQ(ranged.domainMin, (CubeLUT::RGB{0, 0, 0}));
    EXPECT_EQ(ranged.domainMax, (CubeLUT::RGB{1023, 1023, 1023}));
    EXPECT_FALSE(ranged.hasUnitDomain());
    // A domain line wins over the input range.
    EXPECT_TRUE(lutOf(cube("LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1023\nDOMAIN_MIN 0 0 0\n", 8)).hasUnitDomain());
    const auto domain = lutOf(cube("LUT_3D_SIZE 2\nDOMAIN_MIN -0.1 0 0\nDOMAIN_MAX 1 1 1.5\n", 8));
    EXPECT_EQ(domain.domainMin, (CubeLUT::RGB{-0.1f, 0, 0}));
    EXPECT_EQ(domain.domainMax, (CubeLUT::RGB{1, 1, 1.5f}));
}

TEST(CubeLUTParser, FilesMustBeUnitDomainUtf8Text) {
    test::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        EXPECT_FALSE(FileIO::writeAtomically(dir / name, text));
        return dir / name;
    };
    const auto good = CubeLUTParser::parseContentsOf(write("good.cube", cube("LUT_3D_SIZE 2\n", 8)));
    ASSERT_TRUE(std::holds_alternative<CubeLUT>(good));
    const auto ranged = CubeLUTParser::parseContentsOf(write("ranged.cube", cube("LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1023\n", 8)));
    ASSERT_TRUE(std::holds_alternative<ParseError>(ranged));
    EXPECT_EQ(std::get<ParseError>(ranged), ParseError::domainNotUnit);
    EXPECT_TRUE(std::holds_alternative<CubeLUTParser::ReadFailure>(CubeLUTParser::parseContentsOf(dir / "missing.cube")));
    EXPECT_TRUE(std::holds_alternative<CubeLUTParser::ReadFailure>(
        CubeLUTParser::parseContentsOf(write("latin1.cube", "TITLE \"Caf\xe9\"\n" + cube("LUT_3D_SIZE 2\n", 8)))));
}

}  // namespace
}  // namespace marlox
