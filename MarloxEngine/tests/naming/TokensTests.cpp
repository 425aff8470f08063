#include "naming/Tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <unicode/locid.h>

#include "ScopedEnv.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "text/LocalizationTable.h"

using marlox::Moment;
using marlox::TokenContext;
using marlox::test::ScopedTimeZone;
namespace Tokens = marlox::Tokens;

namespace {

Moment utc(const char* stamp) {
    const auto moment = marlox::FastISO8601::date(stamp);
    EXPECT_TRUE(moment) << stamp;
    return moment.value_or(Moment{});
}

// A context with every field set to something recognisable.
TokenContext sampleContext() {
    TokenContext ctx;
    ctx.sourceName = "A001";
    ctx.counter = 7;
    ctx.fileCounter = 3;
    ctx.label = "Card 1";
    ctx.effectiveDate = utc("2024-03-05T09:08:07Z");
    ctx.fileDate = utc("2023-12-31T23:59:58Z");
    ctx.contentDate = utc("2005-01-02T03:04:05Z");
    ctx.fileName = "A001C003";
    ctx.fileExtension = "MOV";
    ctx.elements = {{"Scene", "Sc/1"}, {"Take", "T  3"}, {"Client", "element, never used"},
                    {"File Notes", "fn"}, {"Content Note", "cn"}};
    ctx.freeTextElements = {"Take"};
    ctx.production = {{"Client", "Acme: Films"}, {"Director", ""}, {"DP", "../Jo"}};
    return ctx;
}

// Makes ICU's default locale something other than English for the life of the object.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const char* id) : saved_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(id), status);
    }
    ~ScopedDefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

}  // namespace

TEST(Tokens, FormatsExpandToCleanedFolderPaths) {
    ScopedTimeZone zone("UTC");
    const TokenContext ctx = sampleContext();
    struct Case {
        const char* format;
        const char* folder;
    };
    const Case cases[] = {
        // Dates of the offload, of the file and of the content.
        {"{YYYY}{MM}{DD}", "20240305"},
        {"{YY}", "24"},
        {"{hh}-{mm}-{ss}", "09-08-07"},
        {"{File YYYY}-{File MM}-{File DD}_{File hh}{File mm}{File ss}", "2023-12-31_235958"},
        {"{Content YY}{Content MM}{Content DD} {Content hh}{Content mm}{Content ss}", "050102 030405"},
        // Counters, names and file facts.
        {"{Counter}_{File Counter}", "007_003"},
        {"01 Footage/{YYYY}-{MM}-{DD}/{Label}", "01 Footage/2024-03-05/Card 1"},
        {"{Source Name}/{Filename}.{File Extension}", "A001/A001C003.MOV"},
        // Braces: unclosed, doubled, wrong case, padded names, unknown names.
        {"{YYYY", "{YYYY"},
        {"{{YYYY}}", "}"},
        {"{yyyy}x{ YYYY }", "x"},
        {"A_{Foo}_B", "A_B"},
        {"}{", "}{"},
        // Production fields are cleaned and win over an element of the same name; a blank one
        // removes its whole segment.
        {"{Client}", "Acme Films"},
        {"Day 1/{Director}/{Label}", "Day 1/Card 1"},
        {"{DP}", "Jo"},
        // An element that is not free text keeps its "/", which nests; a free-text one is cleaned.
        {"{Scene}", "Sc/1"},
        {"{Take}", "T 3"},
        // "File …" and "Content …" names that are not date parts fall through to the elements.
        {"{File Notes}_{Content Note}", "fn_cn"},
        {"{File Foo}{Content Bar}", ""},
        // Path cleaning: empty, dot-only and separator-only pieces vanish.
        {"//a//b//", "a/b"},
        {"../x/./y/..", "x/y"},
        {"...", ""},
        {"--", ""},
        {"/", ""},
        {"", ""},
        {"a_-_b/ - c - ", "a_b/c"},
        {". _a_ .", "a"},
        {"-_ a .txt. _", "a .txt"},
        {"What? <Yes>|\"No\"*:\\", "What YesNo"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens::expandFolder(c.format, ctx), c.folder) << c.format;
}

TEST(Tokens, TokenValuesFollowTheirRules) {
    ScopedTimeZone zone("UTC");
    TokenContext ctx = sampleContext();
    struct Case {
        std::int64_t counter;
        const char* written;
    };
    for (const Case c : {Case{7, "007"}, Case{12, "012"}, Case{1234, "1234"}, Case{-3, "000"}, Case{0, "000"}}) {
        ctx.counter = c.counter;
        ctx.fileCounter = c.counter;
        EXPECT_EQ(Tokens::expandTokens("{Counter}|{File Counter}", ctx), fmt::format("{0}|{0}", c.written));
    }

    ctx.effectiveDate = utc("2005-07-01T00:00:00Z");
    EXPECT_EQ(Tokens::expandTokens("{YY}/{YYYY}", ctx), "05/2005");

    // Absent file facts and dates expand to nothing, whatever follows the prefix.
    ctx.fileDate.reset();
    ctx.contentDate.reset();
    ctx.fileName.reset();
    ctx.fileExtension.reset();
    EXPECT_EQ(Tokens::expandTokens("[{Filename}][{File Extension}][{File YYYY}][{File Notes}][{Content DD}]", ctx),
              "[][][][][]");
    EXPECT_EQ(Tokens::expandFolder("{Content YYYY}/{Source Name}", ctx), "A001");

    // The token pass keeps raw values; only the label, production and free-text values are cleaned.
    ctx.sourceName = "Card: 1/B";
    ctx.label = "../Card:1";
    EXPECT_EQ(Tokens::expandTokens("{Source Name}|{Label}", ctx), "Card: 1/B|Card1");
    ctx.label = "A\tB\nC  D";
    EXPECT_EQ(Tokens::expandTokens("{Label}", ctx), "ABC D");

    // A production field missing from the map is empty even when an element has its name.
    ctx.production.clear();
    EXPECT_EQ(Tokens::expandTokens("[{Client}]", ctx), "[]");
}

TEST(Tokens, DatePartsUseTheCurrentLocalZone) {
    TokenContext ctx = sampleContext();
    ctx.effectiveDate = utc("2024-03-05T05:30:00Z");
    {
        ScopedTimeZone zone("America/Los_Angeles");
        EXPECT_EQ(Tokens::expandTokens("{YYYY}-{MM}-{DD} {hh}:{mm}", ctx), "2024-03-04 21:30");
    }
    {
        ScopedTimeZone zone("Asia/Kolkata");
        EXPECT_EQ(Tokens::expandTokens("{YYYY}-{MM}-{DD} {hh}:{mm}", ctx), "2024-03-05 11:00");
    }
}

TEST(Tokens, ComponentCleaningDropsAndNeverReplaces) {
    struct Case {
        std::string text;
        std::string cleaned;
    };
    const Case cases[] = {
        {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij"},
        {std::string("x\x01y\x1fz\x7f", 6), "xyz\x7f"},  // DEL is not a control character here
        {"  lead and trail  ", "lead and trail"},
        {"a__b--c  d", "a_b-c d"},
        {"a_-_b", "a_b"},
        {"...x...", "x"},
        {"._.x._.", "x"},
        {"Caf\u00E9 \u2014 Take", "Caf\u00E9 \u2014 Take"},
        // Characters are grapheme clusters: a separator or dot carrying a combining mark is a
        // different character and stays.
        {"-\u0301A", "-\u0301A"},
        {"x__\u0301", "x__\u0301"},
        {".\u0301x", ".\u0301x"},
        // Bytes that are not UTF-8 are kept as they are; only the rules around them apply.
        {"A\xff__B", "A\xff_B"},
        {"\xc3_.", "\xc3"},
        {"..\xe2\x82", "\xe2\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens::cleanComponent(c.text), c.cleaned) << c.text;

    // Names are never shortened.
    const std::string longName(5000, 'x');
    EXPECT_EQ(Tokens::cleanComponent(longName), longName);
    EXPECT_EQ(Tokens::cleanPath(std::string("a/\xff/..\xfe")), "a/\xff/\xfe");
}

TEST(Tokens, LabelsFallBackToTheSourceName) {
    TokenContext ctx = sampleContext();
    ctx.sourceName = "A001 ";
    EXPECT_EQ(Tokens::expandLabel("", ctx), "A001");      // "{Source Name}", cleaned
    EXPECT_EQ(Tokens::expandLabel(" \t ", ctx), "A001");
    EXPECT_EQ(Tokens::expandLabel("---", ctx), "A001 ");  // cleans to nothing: the raw source name
    EXPECT_EQ(Tokens::expandLabel("{Label}_{Counter}", ctx), "Card 1_007");
    EXPECT_EQ(Tokens::expandLabel(" {Counter} ", ctx), "007");
}

TEST(Tokens, FinalNamesKeepTheOriginalExtension) {
    TokenContext ctx = sampleContext();
    ctx.label = "A001";
    ctx.fileCounter = 3;
    struct Case {
        const char* original;
        const char* format;
        const char* delivered;
    };
    const Case cases[] = {
        {"A001C003.MOV", "{Label}_{File Counter}", "A001_003.MOV"},
        {"A001C003.MOV", "{Label}.mov", "A001.mov"},
        {"A001C003.MOV", "{Label}.MOV.xml", "A001.MOV.xml.MOV"},
        {"A001C003.MOV", "   ", "A001C003.MOV"},
        {"A001C003.MOV", "", "A001C003.MOV"},
        {"A001C003.MOV", "...", "A001C003.MOV"},
        {"A001C003.MOV", "{Nothing}", "A001C003.MOV"},
        {".DS_Store", "{Label}", ".DS_Store"},
        {"README", "{Label}", "A001"},
        {"clip.tar.gz", "{Label}", "A001.gz"},
        {"Caf\u00C9.\u00C9XT", "x.\u00E9xt", "x.\u00E9xt"},
        {"A001C003.MOV", "{Label}/{Counter}", "A001007.MOV"},  // a rename never makes folders
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens::finalName(c.original, c.format, ctx), c.delivered) << c.original << " + " << c.format;

    EXPECT_EQ(Tokens::expandRename(" \t", ctx), std::nullopt);
    EXPECT_EQ(Tokens::expandRename("/", ctx), std::nullopt);
    EXPECT_EQ(Tokens::expandRename("{Scene}", ctx), "Sc1");
}

TEST(Tokens, PreviewsUseSampleValues) {
    ScopedTimeZone zone("UTC");
    const Moment day = utc("2024-03-05T09:00:00Z");
    const std::map<std::string, std::string> elements{{"Take", "t 1"}};
    const std::map<std::string, std::string> production{{"Client", "Acme"}};
    const std::set<std::string> freeText{"Take"};
    const auto folder = [&](const char* format, const char* source = "A001") {
        return Tokens::previewFolder(format, source, 4, "Card", day, elements, production, freeText, "C0001.MP4");
    };
    EXPECT_EQ(folder(""), "A001");
    EXPECT_EQ(folder("{Foo}", "Src"), "Src");
    EXPECT_EQ(folder("{Client}/{Counter}/{Take}"), "Acme/004/t 1");
    EXPECT_EQ(folder("{Filename}_{File Extension}/{File YYYY}/{Content MM}"), "C0001_MP4/2024/03");

    const auto rename = [&](const char* format, const char* sample) {
        return Tokens::previewRename(format, "A001", 4, "Card", day, elements, production, freeText, sample);
    };
    EXPECT_EQ(rename("{Label}_{File Counter}", "C0001.MP4"), "Card_001.MP4");
    EXPECT_EQ(rename("", "C0001.MP4"), "C0001.MP4");
    EXPECT_EQ(rename("{Filename}-{YYYY}", ".hidden"), ".hidden");
}

TEST(Tokens, FormatTests) {
    EXPECT_EQ(Tokens::referencedElements({"{Scene}/{Take}", "{Scene}_{Client}"}, {"Scene", "Take", "Client"}),
              (std::vector<std::string>{"Scene", "Take"}));
    EXPECT_EQ(Tokens::referencedElements({"{Take", "{Unknown}{Day}", "x{Day}{Take}"}, {"Take", "Day"}),
              (std::vector<std::string>{"Day", "Take"}));
    EXPECT_TRUE(Tokens::referencedElements({}, {"Take"}).empty());

    for (const char* perFile : {"{Filename}", "x/{File Extension}", "{File YYYY}", "{File YY}", "{File MM}",
                                "{File DD}", "{File hh}", "{File mm}", "a{File ss}b"})
        EXPECT_TRUE(Tokens::folderIsPerFile(perFile)) << perFile;
    for (const char* notPerFile : {"{File Counter}", "{file YYYY}", "{Content YYYY}", "{Filename", "Filename"})
        EXPECT_FALSE(Tokens::folderIsPerFile(notPerFile)) << notPerFile;

    EXPECT_TRUE(Tokens::usesContentTokens({"{YYYY}", "{Content ss}"}));
    EXPECT_TRUE(Tokens::usesContentTokens(std::vector<std::string>{"x/{Content YY}"}));
    EXPECT_FALSE(Tokens::usesContentTokens({"{Content}", "{Content Foo}", "{content YYYY}"}));
    EXPECT_FALSE(Tokens::usesContentTokens({}));

    for (std::string_view name : Tokens::productionFields) EXPECT_TRUE(Tokens::isProductionToken(name));
    for (const char* name : {"Camera", "Notes", "client", ""}) EXPECT_FALSE(Tokens::isProductionToken(name)) << name;
}

TEST(Tokens, Palettes) {
    EXPECT_EQ(Tokens::palette.size(), 25u);
    EXPECT_EQ(Tokens::palette.front(), "Source Name");
    EXPECT_EQ(Tokens::palette.back(), "Content ss");
    EXPECT_EQ(Tokens::renameOnlyPalette[0], "File Counter");
    EXPECT_EQ(Tokens::cardNamePalette[0], "Label");
    EXPECT_EQ(Tokens::productionPalette, Tokens::productionFields);
    // Every palette token expands to something for a full context.
    ScopedTimeZone zone("UTC");
    const TokenContext ctx = sampleContext();
    for (std::string_view name : Tokens::palette)
        EXPECT_FALSE(Tokens::expandTokens(fmt::format("{{{}}}", name), ctx).empty()) << name;
}

TEST(Tokens, ProductionFieldLabelsComeFromTheCatalogue) {
    marlox::test::TempDir resources;
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", resources.path().string());
    resources.write("en.lproj/Localizable.strings", "\"Notes\" = \"Notes on set\";\n\"Focus\" = \"Not a field\";\n");
    resources.write("de.lproj/Localizable.strings", "\"Client\" = \"Kunde\";\n\"Camera\" = \"Kamera\";\n");
    marlox::EngineLocalization::reloadTables();

    EXPECT_EQ(Tokens::productionFieldLabel("Notes"), "Notes on set");
    EXPECT_EQ(Tokens::productionFieldLabel("Camera"), "Camera");  // no entry: the name itself
    EXPECT_EQ(Tokens::productionFieldLabel("Focus"), "Focus");    // not a field: never looked up

    const marlox::ReportLanguage german(marlox::Language::de);
    EXPECT_EQ(Tokens::productionFieldLabel("Client", german), "Kunde");
    EXPECT_EQ(Tokens::productionFieldLabel("Camera", german), "Kamera");
    EXPECT_EQ(Tokens::productionFieldLabel("DP", german), "DP");
    EXPECT_EQ(Tokens::productionFieldLabel("Focus", german), "Focus");
    EXPECT_EQ(Tokens::productionFieldLabel("Client", marlox::ReportLanguage::english()), "Client");
    marlox::EngineLocalization::reloadTables();
}

TEST(Tokens, FormatDateIsPosixEnglishGregorianInTheLocalZone) {
    ScopedTimeZone zone("Europe/Berlin");
    const Moment moment = utc("2024-03-05T23:30:00Z");  // 00:30 on the 6th in Berlin
    {
        // The user's locale plays no part: no translated names, no other digits or calendars.
        ScopedDefaultLocale locale("ar_SA@calendar=islamic");
        EXPECT_EQ(Tokens::formatDate(moment, "dd.MM.yy"), "06.03.24");
        EXPECT_EQ(Tokens::formatDate(moment, " \tEEEE d MMMM yyyy HH:mm\t "), "Wednesday 6 March 2024 00:30");
        EXPECT_EQ(Tokens::formatDate(moment, "yyyy-MM-dd"), "2024-03-06");
    }
    EXPECT_EQ(Tokens::formatDate(moment, ""), "");
    EXPECT_EQ(Tokens::formatDate(moment, " \t "), "");

    // A cached formatter follows a later change of the system zone.
    ScopedTimeZone later("America/New_York");
    EXPECT_EQ(Tokens::formatDate(moment, "yyyy-MM-dd"), "2024-03-05");
}

TEST(Tokens, FormatDateCacheHoldsUpUnderManyPatternsAndThreads) {
    ScopedTimeZone zone("UTC");
    const Moment moment = utc("2024-03-05T09:08:07Z");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const int n = (i * 7 + t) % 150;  // more patterns than the cache keeps
                const std::string pattern = fmt::format("'p{}' yyyy-MM-dd HH:mm:ss", n);
                if (Tokens::formatDate(moment, pattern) != fmt::format("p{} 2024-03-05 09:08:07", n)) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Tokens, FormatCounter) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* start;
        std::int64_t counter;
        std::string written;
    };
    const Case cases[] = {
        {"001", 1, "001"},
        {"001", 2, "002"},
        {"001", 12, "012"},
        {"001", 0, "001"},
        {"001", -5, "001"},
        {"100", 3, "102"},
        {"9", 5, "13"},
        {"", 7, "007"},
        {"", 1234, "1234"},
        {"", -3, "000"},
        {"A7", 7, "007"},
        {"A001", 5, "005"},
        {" 0042\t", 2, "0043"},
        {"12abc", 1, "12"},
        {"999999999999999999", kMax, std::to_string(kMax)},
        {"0000000000000000001", 4, "004"},  // 19 digits: the counter itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens::formatCounter(c.counter, c.start), c.written) << "'" << c.start << "' " << c.counter;
}

TEST(Tokens, ExtensionAndStem) {
    struct Case {
        const char* name;
        const char* extension;
        const char* stem;
    };
    for (const Case& c : {Case{"a.mov", "mov", "a"}, Case{".DS_Store", "", ".DS_Store"}, Case{"README", "", "README"},
                          Case{"a.b.c", "c", "a.b"}, Case{"end.", "", "end."}, Case{"..x", "x", "."}}) {
        EXPECT_EQ(Tokens::extensionOf(c.name), c.extension) << c.name;
        EXPECT_EQ(Tokens::stemOf(c.name), c.stem) << c.name;
    }
}

// Formats and values from preset files or links are hostile: whatever they hold, a folder never
// leaves the destination (no absolute path, no ".." segment) and a rename is one file name.
TEST(Tokens, HostileFormatsStayInsideTheDestination) {
    ScopedTimeZone zone("UTC");
    TokenContext ctx = sampleContext();
    ctx.sourceName = "../../etc";
    ctx.label = "/..";
    ctx.elements = {{"Scene", "../../x"}, {"Take", "/abs/../.."}, {"Roll", "..\\..\\win"}};
    ctx.freeTextElements = {"Take"};
    ctx.production = {{"Client", "/../.."}, {"Production", ".."}};
    ctx.fileName = "..";
    const char* formats[] = {
        "/etc/passwd",          "../../{Source Name}",    "{Source Name}/../..",  "//{Scene}",
        "{Take}/{Client}",      "./../{Production}/..",   "{Label}{Label}/..",    "{Roll}/{Filename}",
        "\\..\\..",             "{Scene}/{Scene}/../../..", " /..", "{Production}{Production}",
    };
    for (const char* format : formats) {
        const std::string folder = Tokens::expandFolder(format, ctx);
        EXPECT_FALSE(folder.starts_with("/")) << format << " -> " << folder;
        for (std::size_t start = 0; start <= folder.size();) {
            const std::size_t end = std::min(folder.find('/', start), folder.size());
            const std::string_view segment = std::string_view(folder).substr(start, end - start);
            EXPECT_TRUE(segment != ".." && segment != ".") << format << " -> " << folder;
            start = end + 1;
        }
        const auto renamed = Tokens::finalName("A001C003.MOV", format, ctx);
        EXPECT_EQ(renamed.find('/'), std::string::npos) << format << " -> " << renamed;
        EXPECT_NE(renamed, "..") << format;
        EXPECT_NE(renamed, ".") << format;
    }
}
