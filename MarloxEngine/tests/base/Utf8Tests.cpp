#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace Utf8 = marlox::Utf8;

namespace {

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) out += fmt::format("{:02X} ", b);
    return out;
}

struct ValidCase {
    std::string_view bytes;
    char32_t scalar;
};

// The first and last scalar of each encoded length.
constexpr ValidCase kValid[] = {
    {std::string_view("\x00", 1), 0x0000},
    {"\x7F", 0x007F},
    {"\xC2\x80", 0x0080},
    {"\xDF\xBF", 0x07FF},
    {"\xE0\xA0\x80", 0x0800},
    {"\xED\x9F\xBF", 0xD7FF},
    {"\xEE\x80\x80", 0xE000},
    {"\xEF\xBF\xBF", 0xFFFF},
    {"\xF0\x90\x80\x80", 0x10000},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF},
};

constexpr std::string_view kInvalid[] = {
    "\xED\xA0\x80",       // U+D800, a surrogate
    "\xED\xBF\xBF",       // U+DFFF
    "\xC0\xAF",           // "/" in two bytes
    "\xC1\xBF",           // U+007F in two bytes
    "\xE0\x9F\xBF",       // U+07FF in three bytes
    "\xF0\x8F\xBF\xBF",   // U+FFFF in four bytes
    "\xF4\x90\x80\x80",   // U+110000
    "\xF5\x80\x80\x80",   // lead byte that cannot occur
    "\xFF",
    "\x80",               // continuation without a lead
    "\xBF\x80",
    "\xC3",               // truncated at the end
    "\xE2\x82",
    "\xF0\x9F\x98",
    "\xC3\x41",           // lead followed by a non-continuation
    "\xE2\x28\xA1",
};

TEST(Utf8, ValidSequencesDecodeAndEncodeBack) {
    for (const auto& c : kValid) {
        SCOPED_TRACE(hex(c.bytes));
        EXPECT_EQ(Utf8::validSequenceLength(c.bytes, 0), c.bytes.size());
        EXPECT_TRUE(Utf8::isValid(c.bytes));
        std::size_t length = 0;
        EXPECT_EQ(Utf8::decode(c.bytes, 0, length), c.scalar);
        EXPECT_EQ(length, c.bytes.size());
        std::string encoded;
        Utf8::append(encoded, c.scalar);
        EXPECT_EQ(encoded, c.bytes);

        // Inside longer text the sequence ends where it should.
        const std::string text = "a" + std::string(c.bytes) + "\xC3\xA9";
        EXPECT_EQ(Utf8::validSequenceLength(text, 1), c.bytes.size());
        EXPECT_EQ(Utf8::decode(text, 1, length), c.scalar);
        EXPECT_EQ(length, c.bytes.size());
        EXPECT_TRUE(Utf8::isValid(text));
    }
}

TEST(Utf8, IllFormedSequencesAreRefusedOneByteAtATime) {
    for (std::string_view bytes : kInvalid) {
        SCOPED_TRACE(hex(bytes));
        EXPECT_EQ(Utf8::validSequenceLength(bytes, 0), 0u);
        EXPECT_FALSE(Utf8::isValid(bytes));
        EXPECT_FALSE(Utf8::isValid("ok " + std::string(bytes) + " ok"));
        std::size_t length = 0;
        EXPECT_EQ(Utf8::decode(bytes, 0, length), U'\uFFFD');
        EXPECT_EQ(length, 1u);
    }
}

TEST(Utf8, DecodeStepsThroughMixedText) {
    // "é", a stray continuation, a truncated lead before ASCII, then U+1F600.
    const std::string_view text = "\xC3\xA9\x80\xE2\x82z\xF0\x9F\x98\x80";
    std::u32string scalars;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) scalars += Utf8::decode(text, i, length);
    EXPECT_EQ(scalars, U"\u00E9\uFFFD\uFFFD\uFFFDz\U0001F600");

    std::size_t length = 7;
    EXPECT_EQ(Utf8::decode(text, text.size(), length), U'\uFFFD');
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Utf8::validSequenceLength(text, text.size()), 0u);
    EXPECT_TRUE(Utf8::isValid(""));
}

TEST(Utf8, AppendWritesOnlyWellFormedText) {
    for (char32_t notScalar : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        std::string out = "x";
        Utf8::append(out, notScalar);
        EXPECT_EQ(out, "x\xEF\xBF\xBD") << static_cast<std::uint32_t>(notScalar);
    }
}

TEST(Utf8, EveryScalarRoundTrips) {
    std::string encoded;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        encoded.clear();
        Utf8::append(encoded, c);
        std::size_t length = 0;
        const char32_t back = Utf8::decode(encoded, 0, length);
        if (back != c || length != encoded.size() || Utf8::validSequenceLength(encoded, 0) != encoded.size()) {
            ADD_FAILURE() << fmt::format("U+{:04X} encodes as {}", static_cast<std::uint32_t>(c), hex(encoded));
            return;
        }
    }
}

}  // namespace
