#include "reports/ReportFonts.h"
#include "reports/ReportPageSize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "RunTool.h"
#include "TempDir.h"
#include "base/Base64.h"

using marlox::Language;
using marlox::ReportLanguage;
using marlox::ReportPageSize;
namespace ReportFonts = marlox::ReportFonts;
namespace fs = std::filesystem;

TEST(ReportPageSize, RawValuesSizesAndLenientReading) {
    EXPECT_EQ(ReportPageSize::fromRawValue("usLetter"), ReportPageSize::usLetter);
    EXPECT_EQ(ReportPageSize::fromRawValue("a4"), ReportPageSize::a4);
    EXPECT_EQ(ReportPageSize::fromRawValue("A4"), std::nullopt);
    EXPECT_EQ(ReportPageSize::from("a4"), ReportPageSize::a4);
    EXPECT_EQ(ReportPageSize::from("A4"), ReportPageSize::usLetter);
    EXPECT_EQ(ReportPageSize::from(""), ReportPageSize::usLetter);
    EXPECT_EQ(ReportPageSize(ReportPageSize::standard), ReportPageSize::usLetter);
    EXPECT_EQ(ReportPageSize(ReportPageSize::a4).widthPoints(), 595.276);
    EXPECT_EQ(ReportPageSize(ReportPageSize::a4).heightPoints(), 841.89);
    EXPECT_EQ(ReportPageSize(ReportPageSize::usLetter).widthPoints(), 612);
    EXPECT_EQ(ReportPageSize(ReportPageSize::usLetter).label(), "US Letter (8.5 \u00D7 11 in)");
    EXPECT_EQ(ReportPageSize(ReportPageSize::a4).label(), "A4 (210 \u00D7 297 mm)");
}

TEST(ReportFonts, ScriptStacksKeepTheirNamesAndAddNoto) {
    EXPECT_EQ(ReportFonts::scriptCSS(ReportLanguage::english()), "");
    const std::string ja = ReportFonts::scriptCSS(ReportLanguage(Language::ja));
    EXPECT_NE(ja.find("BlinkMacSystemFont,'Hiragino Sans','Hiragino Kaku Gothic ProN','Noto Sans CJK JP',"),
              std::string::npos);
    EXPECT_NE(ja.find("Menlo,'Hiragino Sans','Hiragino Kaku Gothic ProN','Noto Sans CJK JP',monospace"),
              std::string::npos);
    const std::string ru = ReportFonts::scriptCSS(ReportLanguage(Language::ru));
    EXPECT_EQ(ru, "body{font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',sans-serif;}\n"
                  ".mono,.sl-t,thead th,.chip{font-family:'IBM Plex Mono',SFMono-Regular,Menlo,monospace;}\n");
    EXPECT_NE(ReportFonts::scriptCSS(ReportLanguage(Language::fa)).find("'Geeza Pro','Noto Sans Arabic',"),
              std::string::npos);
    EXPECT_TRUE(ReportFonts::covers(ReportLanguage(Language::ca)));
    EXPECT_FALSE(ReportFonts::covers(ReportLanguage(Language::pl)));
}

namespace {

bool allEmbedded() {
    for (const auto& f : ReportFonts::faces())
        if (f.woff2Base64.empty()) return false;
    return true;
}

// The sfnt tables of a font file by tag.
std::map<std::string, std::string> tables(const std::string& font) {
    std::map<std::string, std::string> out;
    const auto u16 = [&](std::size_t at) { return (unsigned char)font[at] << 8 | (unsigned char)font[at + 1]; };
    const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) << 16 | u16(at + 2); };
    if (font.size() < 12) return out;
    const unsigned count = u16(4);
    for (unsigned i = 0; i < count && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (u32(entry + 8) + std::size_t(u32(entry + 12)) <= font.size())
            out[font.substr(entry, 4)] = font.substr(u32(entry + 8), u32(entry + 12));
    }
    return out;
}

// Every glyph's outline, unscaled, as one text per glyph.
std::vector<std::string> outlines(FT_Library library, const fs::path& file) {
    std::vector<std::string> out;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) return out;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        std::string text;
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            const FT_Outline& o = face->glyph->outline;
            for (short p = 0; p < o.n_points; ++p)
                text += std::to_string(o.points[p].x) + "," + std::to_string(o.points[p].y) + ":" +
                        std::to_string(o.tags[p] & 1) + " ";
            for (short c = 0; c < o.n_contours; ++c) text += "|" + std::to_string(o.contours[c]);
            text += "@" + std::to_string(face->glyph->metrics.horiAdvance);
        }
        out.push_back(text);
    }
    FT_Done_Face(face);
    return out;
}

}  // namespace

TEST(ReportFonts, FaceRulesCarryTheEmbeddedData) {
    if (!allEmbedded()) GTEST_SKIP() << "the pinned font files were missing when the engine was built";
    const std::string& css = ReportFonts::faceCSS();
    EXPECT_EQ(std::count(css.begin(), css.end(), '\n'), 3);
    EXPECT_EQ(css.find("local("), std::string::npos);
    EXPECT_EQ(css.find("@font-face{font-family:'Space Grotesk';font-style:normal;font-weight:400;font-display:block;"
                       "src:url(data:font/woff2;base64,"),
              0u);
    EXPECT_NE(css.find("@font-face{font-family:'IBM Plex Mono';font-style:normal;font-weight:400;"), std::string::npos);
    EXPECT_NE(css.find(") format('woff2');}"), std::string::npos);
}

// The embedded WOFF2 data opened by the reference decoder gives the pinned font files back: the
// same tables, the same bytes outside the glyph tables (whose encoding WOFF2 rebuilds) and the
// same outline for every glyph.
TEST(ReportFonts, EmbeddedDataDecompressesToThePinnedFonts) {
    if (!allEmbedded()) GTEST_SKIP() << "the pinned font files were missing when the engine was built";
    const auto decompress = marlox::test::findTool("woff2_decompress");
    if (!decompress) GTEST_SKIP() << "woff2_decompress is not installed (Debian package woff2)";
    const std::map<ReportFonts::FaceId, std::string> pinned{
        {ReportFonts::FaceId::brandRegular, "SpaceGrotesk_400Regular"},
        {ReportFonts::FaceId::brandMedium, "SpaceGrotesk_500Medium"},
        {ReportFonts::FaceId::brandSemiBold, "SpaceGrotesk_600SemiBold"},
        {ReportFonts::FaceId::monoRegular, "IBMPlexMono_400Regular"}};
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    marlox::test::TempDir dir;
    for (const auto& [id, stem] : pinned) {
        SCOPED_TRACE(stem);
        const fs::path original = fs::path(MARLOX_FONT_DIR) / (stem + ".ttf");
        ASSERT_TRUE(fs::exists(original));
        const auto woff2 = marlox::Base64::decode(ReportFonts::face(id).woff2Base64);
        ASSERT_TRUE(woff2);
        EXPECT_EQ(woff2->substr(0, 4), "wOF2");
        dir.write(stem + ".woff2", *woff2);
        const auto run = marlox::test::runTool({decompress->string(), (dir / (stem + ".woff2")).string()}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const auto before = tables(marlox::test::readFile(original));
        const auto after = tables(marlox::test::readFile(dir / (stem + ".ttf")));
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(before.size(), after.size());
        for (const auto& [tag, bytes] : before) {
            SCOPED_TRACE(tag);
            ASSERT_TRUE(after.contains(tag));
            if (tag == "glyf" || tag == "loca") continue;
            std::string a = bytes, b = after.at(tag);
            if (tag == "head" && a.size() >= 18 && b.size() >= 18) {
                // The whole-file checksum and the decoder's "transformed" flag change by design.
                std::memset(a.data() + 8, 0, 4);
                std::memset(b.data() + 8, 0, 4);
                a[16] = static_cast<char>(a[16] & ~0x08);
                b[16] = static_cast<char>(b[16] & ~0x08);
            }
            EXPECT_EQ(a, b);
        }
        const auto glyphsBefore = outlines(library, original);
        ASSERT_GT(glyphsBefore.size(), 100u);
        EXPECT_EQ(glyphsBefore, outlines(library, dir / (stem + ".ttf")));
    }
    FT_Done_FreeType(library);
}
