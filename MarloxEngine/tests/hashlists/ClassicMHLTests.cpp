#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "RunTool.h"
#include "ScopedFileSizeLimit.h"
#include "TempDir.h"
#include "hashlists/Manifest.h"
#include "platform/EngineInfo.h"

using namespace marlox;
namespace fs = std::filesystem;
using test::TempDir;

namespace {

const std::string fixtures = std::string(MARLOX_TEST_DATA) + "/hashlists/";
const std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";
const std::string xxh = "ef46db3751d8e999";

Moment at(std::string_view stamp) { return FastISO8601::date(stamp).value(); }

std::string userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

std::string hostName() {
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    return buffer;
}

// A document as other tools write them: records given as inner texts.
std::string document(const std::vector<std::string>& records) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hashlist version=\"1.0\">\n";
    for (const auto& r : records) text += "<hash>" + r + "</hash>\n";
    return text + "</hashlist>\n";
}

std::string record(std::string_view file, std::string_view digests, std::string_view size = "1",
                   std::string_view date = "2024-03-05T10:00:00Z") {
    return fmt::format("<file>{}</file><size>{}</size><lastmodificationdate>{}</lastmodificationdate>{}", file, size,
                       date, digests);
}

ManifestRead<ManifestContents> read(const std::string& text) { return Manifest::readMHLText("t.mhl", text); }

}  // namespace

// ---- writing ----

TEST(ClassicMHL, DocumentLayoutIsExact) {
    const std::vector<ChecksumEntry> entries = {
        {"b.mov", "EF46DB3751D8E999", 1024, 1709632800999},
        {"A001/clip 1.mov", xxh, 0, -1},
        {"a<b>&\"c\"'.mov", xxh, 9007199254740993, 1500},
    };
    const auto body =
        Manifest::makeMHLBody(HashAlgorithm::xxh64, entries, at("2024-03-05T10:00:00Z"),
                              momentFromEpoch(epochSeconds(at("2024-03-05T10:05:30Z")) + 0.9));
    ASSERT_TRUE(body);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<hashlist version=\"1.0\">\n"
        "  <creatorinfo>\n"
        "    <username>" + Manifest::xmlEscaped(userName()).text + "</username>\n"
        "    <hostname>" + Manifest::xmlEscaped(hostName()).text + "</hostname>\n"
        "    <tool>Marlox Vudoduz 9.7.1</tool>\n"
        "    <startdate>2024-03-05T10:00:00Z</startdate>\n"
        "    <finishdate>2024-03-05T10:05:30Z</finishdate>\n"
        "  </creatorinfo>\n"
        "  <hash>\n"
        "    <file>A001/clip 1.mov</file>\n"
        "    <size>0</size>\n"
        "    <lastmodificationdate>1969-12-31T23:59:59Z</lastmodificationdate>\n"
        "    <xxhash64be>ef46db3751d8e999</xxhash64be>\n"
        "    <hashdate>2024-03-05T10:05:30Z</hashdate>\n"
        "  </hash>\n"
        "  <hash>\n"
        "    <file>a&lt;b&gt;&amp;&quot;c&quot;'.mov</file>\n"
        "    <size>9007199254740993</size>\n"
        "    <lastmodificationdate>1970-01-01T00:00:01Z</lastmodificationdate>\n"
        "    <xxhash64be>ef46db3751d8e999</xxhash64be>\n"
        "    <hashdate>2024-03-05T10:05:30Z</hashdate>\n"
        "  </hash>\n"
        "  <hash>\n"
        "    <file>b.mov</file>\n"
        "    <size>1024</size>\n"
        "    <lastmodificationdate>2024-03-05T10:00:00Z</lastmodificationdate>\n"
        "    <xxhash64be>EF46DB3751D8E999</xxhash64be>\n"
        "    <hashdate>2024-03-05T10:05:30Z</hashdate>\n"
        "  </hash>\n"
        "</hashlist>\n";
    EXPECT_EQ(body->text, expected);
    EXPECT_TRUE(body->isFaithful());
    EXPECT_EQ(Manifest::mhlBody(HashAlgorithm::xxh64, entries, at("2024-03-05T10:00:00Z"),
                                momentFromEpoch(epochSeconds(at("2024-03-05T10:05:30Z")) + 0.9)),
              expected);

    const auto md5Body = Manifest::makeMHLBody(HashAlgorithm::md5, {{"x", md5, 1, 0}}, at("2024-03-05T10:00:00Z"),
                                               at("2024-03-05T10:00:00Z"));
    ASSERT_TRUE(md5Body);
    EXPECT_NE(md5Body->text.find("\n    <md5>" + md5 + "</md5>\n"), std::string::npos);

    // No records: the header, the creator block and the closing line.
    const auto empty =
        Manifest::mhlBody(HashAlgorithm::md5, {}, at("2024-03-05T10:00:00Z"), at("2024-03-05T10:00:00Z"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->ends_with("  </creatorinfo>\n</hashlist>\n"));
}

TEST(ClassicMHL, OnlyXXH64AndMD5HaveADocument) {
    TempDir dir;
    for (const HashAlgorithm algo : {HashAlgorithm::xxh128, HashAlgorithm::sha1}) {
        EXPECT_EQ(Manifest::makeMHLBody(algo, {{"a", md5, 1, 0}}, Moment{}, Moment{}), std::nullopt);
        EXPECT_EQ(Manifest::mhlBody(algo, {{"a", md5, 1, 0}}, Moment{}, Moment{}), std::nullopt);
        EXPECT_EQ(Manifest::writeMHL(dir.path(), "roll", algo, {{"a", md5, 1, 0}}, Moment{}, Moment{}), std::nullopt);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ClassicMHL, WrittenDocumentsReadBackUnchanged) {
    TempDir dir;
    const fs::path folder = dir / "Day 1";
    fs::create_directory(folder);
    const std::vector<ChecksumEntry> entries = {
        {"ctl\x01name.mov", md5, 10, 1709632800000},   // written in the control-character form
        {"amp&#x41;.mov", md5, 11, 1709632801000},      // reads back as typed, not as "A"
        {"tab\tand\nline.mov", md5, 12, 0},
        {" lead and trail .mov ", md5, 13, -86400000},
        {"sub/Café \"quoted\" <tag>'s.mov", md5, 14, 1709632802000},
    };
    const auto name = Manifest::writeMHL(folder, std::nullopt, HashAlgorithm::md5, entries,
                                         at("2024-03-05T10:00:00Z"), at("2024-03-05T10:01:00Z"));
    ASSERT_EQ(name, "Day 1.mhl");
    const std::string text = test::readFile(folder / *name);
    EXPECT_NE(text.find("<file>ctl&amp;#x01;name.mov</file>"), std::string::npos);
    EXPECT_NE(text.find("<file>amp&amp;&#x23;x41;.mov</file>"), std::string::npos);
    EXPECT_EQ(Manifest::makeMHLBody(HashAlgorithm::md5, entries, Moment{}, Moment{})->escapedPaths,
              std::vector<std::string>{"ctl\x01name.mov"});

    const auto read = Manifest::readMHL(folder / *name);
    ASSERT_TRUE(read.isParsed()) << read.reason().value_or("");
    EXPECT_EQ(read.value()->algorithm, HashAlgorithm::md5);
    EXPECT_EQ(read.value()->file, "Day 1.mhl");
    std::vector<ChecksumEntry> sorted;
    for (const auto* e : Manifest::sortedByPath(entries)) sorted.push_back(*e);
    EXPECT_EQ(read.value()->entries, sorted);
    EXPECT_EQ(Manifest::parseMHL(folder / *name), read.value());
}

TEST(ClassicMHL, GeneratedDocumentsAreWellFormedXML) {
    const auto xmllint = test::findTool("xmllint");
    if (!xmllint) GTEST_SKIP() << "xmllint is not installed (package libxml2-utils)";
    TempDir dir;
    std::vector<ChecksumEntry> entries;
    // Every character below U+0080 and a few beyond, each in its own name.
    for (int c = 1; c < 0x80; ++c) entries.push_back({fmt::format("n{:02x}{}x", c, static_cast<char>(c)), xxh, c, 0});
    for (const char* odd : {"&#x23;", "&amp;", "]]>", "日本語", "\u2068rtl\u2069", "emoji \U0001F3AC"})
        entries.push_back({odd, xxh, 1, 0});
    const auto name = Manifest::writeMHL(dir.path(), "all", HashAlgorithm::xxh64, entries, Moment{}, Moment{});
    ASSERT_TRUE(name);
    const auto run = test::runTool({xmllint->string(), "--noout", *name}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;

    // What an XML reader sees in a <file> is what our own reader gives back, except for the
    // control characters XML cannot carry.
    const auto read = Manifest::readMHL(dir / *name);
    ASSERT_TRUE(read.isParsed()) << read.reason().value_or("");
    const auto contents = read.value();
    const auto& back = contents->entries;
    ASSERT_EQ(back.size(), entries.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const std::string& rel = back[i].rel;
        if (!Manifest::xmlEscaped(rel).escaped && rel.find_first_of("\t\n\r&<>\"'#") != std::string::npos) {
            const auto seen = test::runTool(
                {xmllint->string(), "--xpath", fmt::format("string(//hash[{}]/file)", i + 1), *name}, dir.path());
            std::string text = seen.output;
            if (text.ends_with('\n') && !rel.ends_with('\n')) text.pop_back();
            EXPECT_EQ(text, rel) << i;
        }
    }
}

TEST(ClassicMHL, AFailedWriteKeepsTheEarlierDocument) {
    TempDir dir;
    ASSERT_TRUE(Manifest::writeMHL(dir.path(), "roll", HashAlgorithm::md5, {{"a", md5, 1, 0}}, Moment{}, Moment{}));
    const std::string earlier = dir.read("roll.mhl");
    // A folder where the document goes is never replaced.
    fs::create_directory(dir / "taken.mhl");
    EXPECT_EQ(Manifest::writeMHL(dir.path(), "taken", HashAlgorithm::md5, {{"a", md5, 1, 0}}, Moment{}, Moment{}),
              std::nullopt);
    EXPECT_TRUE(fs::is_directory(dir / "taken.mhl"));
    // A name that is not UTF-8 is written with U+FFFD and reported as escaped: the document stays
    // well-formed and the copy can warn that another tool will not find that file.
    const auto odd = Manifest::makeMHLBody(HashAlgorithm::md5, {{"caf\xe9", md5, 1, 0}}, Moment{}, Moment{});
    ASSERT_TRUE(odd);
    EXPECT_NE(odd->text.find("<file>caf\uFFFD</file>"), std::string::npos);
    EXPECT_EQ(odd->escapedPaths, std::vector<std::string>{"caf\xe9"});
    // A document the medium cannot take in full leaves the earlier one and no working file.
    std::vector<ChecksumEntry> many;
    for (int i = 0; i < 100; ++i) many.push_back({"clip" + std::to_string(i) + ".mov", md5, i, 0});
    {
        test::ScopedFileSizeLimit limit(earlier.size() + 100);
        EXPECT_EQ(Manifest::writeMHL(dir.path(), "roll", HashAlgorithm::md5, many, Moment{}, Moment{}), std::nullopt);
    }
    EXPECT_EQ(dir.read("roll.mhl"), earlier);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"roll.mhl", "taken.mhl"}));
}

// ---- XML text ----

TEST(ClassicMHL, EscapingTable) {
    struct Case {
        std::string text, escaped;
        bool control;
    };
    const Case cases[] = {
        {"plain name.mov", "plain name.mov", false},
        {"\t\n\r", "&#x9;&#xA;&#xD;", false},
        {"\"&<>'", "&quot;&amp;&lt;&gt;'", false},
        {"&#", "&amp;&#x23;", false},
        {"a#b&&#", "a#b&amp;&amp;&#x23;", false},
        {std::string("\0\x01\x1f", 3), "&amp;#x00;&amp;#x01;&amp;#x1f;", true},
        {"\x7f é", "\x7f é", false},
    };
    for (const auto& c : cases) {
        const auto escaped = Manifest::xmlEscaped(c.text);
        EXPECT_EQ(escaped.text, c.escaped);
        EXPECT_EQ(escaped.escaped, c.control) << c.escaped;
        EXPECT_EQ(Manifest::xmlUnescaped(escaped.text), c.text) << c.escaped;
    }
}

TEST(ClassicMHL, DecodingTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"no entities", "no entities"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#x41;&#X42;&#67;&#x1F3AC;", "ABC\U0001F3AC"},
        {"&#x0041;&#00000065;", "AA"},
        {"&#x000000041;", "&#x000000041;"},  // more than eight digits
        {"&#xD800;&#x110000;&#;&#x;", "&#xD800;&#x110000;&#;&#x;"},
        {"&amp;#x1;&amp;#x1f;", "\x01\x1f"},
        {"&amp;#x20;", "&#x20;"},  // not a control character: an escaped ampersand, then text
        {"&amp;#x012;", "&#x012;"},
        {"& &bogus; &amp", "& &bogus; &amp"},
        {"&amp;amp;", "&amp;"},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(Manifest::xmlUnescaped(text), decoded) << text;
}

TEST(ClassicMHL, TrimmingKeepsSpacesOnTheValuesLine) {
    const std::pair<std::string, std::string> cases[] = {
        {" name ", " name "},
        {"\n    name\n  ", "name"},
        {"\n   name \t\n  ", "name"},  // a run holding a break goes whole
        {"\n   name \t", "name \t"},
        {"  \tname\r\n", "  \tname"},
        {"\n \n", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(Manifest::trimmedElementText(text), trimmed) << text;
}

TEST(ClassicMHL, ElementScanning) {
    const std::string doc = "<a>1</a><a x=\"y\">2</a><a></a><b><a>3</a></b><a>open";
    EXPECT_EQ(Manifest::elementBlocks(doc, "a"), (std::vector<std::string_view>{"1", "", "3"}));
    EXPECT_EQ(Manifest::firstElementText(doc, "b"), "<a>3</a>");
    EXPECT_EQ(Manifest::firstElementText(doc, "c"), std::nullopt);
    EXPECT_EQ(Manifest::firstElementText("<c>never closed", "c"), std::nullopt);
    EXPECT_EQ(Manifest::firstElementText("</c><c>x</c>", "c"), "x");
}

// ---- reading ----

TEST(ClassicMHL, MalformedDocumentsAreRefusedWithTheirReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"latin1.mhl", "the file could not be read as UTF-8 text"},
        {"missing.mhl", "the file could not be read as UTF-8 text"},
        {"no-hashlist.mhl", "it is not a <hashlist> document"},
        {"truncated.mhl", "it is truncated (there is no closing </hashlist>)"},
        {"no-file.mhl", "hash record 2 has no <file> path"},
        {"blank-file.mhl", "hash record 1 has no <file> path"},
        {"short-md5.mhl", "the <md5> recorded for \u2068a.mov\u2069 is not a well-formed md5 digest"},
        {"bad-sha1-beside-md5.mhl", "the <sha1> recorded for \u2068a.mov\u2069 is not a well-formed sha1 digest"},
        {"xxhash64.mhl", "\u2068a.mov\u2069 is recorded in <xxhash64>, which this app cannot verify"},
        {"xxhash32.mhl", "\u2068a.mov\u2069 is recorded in <xxhash> (32-bit xxHash), which this app cannot verify"},
        {"sha256.mhl", "\u2068a.mov\u2069 carries no hash this app recognizes"},
        {"mixed.mhl", "it mixes MD5 and xxHash64 records (one manifest has to be in one algorithm)"},
        {"cut-record.mhl", "only 1 of 2 hash records could be read (the file is cut off or damaged)"},
        {"attributes.mhl", "only 0 of 2 hash records could be read (the file is cut off or damaged)"},
        {"empty.mhl", "it records no files"},
    };
    for (const auto& [file, reason] : cases) {
        const auto result = Manifest::readMHL(fixtures + file);
        EXPECT_EQ(result.reason(), reason) << file;
        EXPECT_EQ(Manifest::parseMHL(fixtures + file), std::nullopt) << file;
    }
}

TEST(ClassicMHL, DocumentsOfOtherToolsRead) {
    // CR LF, tabs, attributes on the root, padded values, SHA-1, an offset date, a size that is
    // not a number and fractional seconds (not internet date-time: no date).
    const auto result = Manifest::readMHL(fixtures + "foreign.mhl");
    ASSERT_TRUE(result.isParsed()) << result.reason().value_or("");
    const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    EXPECT_EQ(result.value(),
              (ManifestContents{HashAlgorithm::sha1,
                                "foreign.mhl",
                                {{"A001/ clip & one .mov", sha1, 1024, 1709629200000}, {"A001/bé.wav", sha1, 0, 0}}}));
}

TEST(ClassicMHL, RecordFieldsReadLeniently) {
    const auto digest = "<md5>" + md5 + "</md5>";
    struct Case {
        std::string size, date;
        std::int64_t bytes, ms;
    };
    const Case cases[] = {
        {"42", "2024-03-05T10:00:00Z", 42, 1709632800000},
        {" +42\n", "\n  2024-03-05T10:00:00Z\n", 42, 1709632800000},
        {"-1", "2024-03-05T11:00:00+01:00", -1, 1709632800000},
        {"9223372036854775807", "2024-03-05T09:30:00-00:30", INT64_MAX, 1709632800000},
        {"9223372036854775808", "1969-12-31T23:59:59Z", 0, -1000},
        {"4 2", "2024-03-05 10:00:00Z", 0, 0},
        {"0x10", "2024-03-05T10:00:00.5Z", 0, 0},
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        const auto result = read(document({record("a", digest, c.size, c.date)}));
        ASSERT_TRUE(result.isParsed()) << result.reason().value_or("");
        EXPECT_EQ(result.value()->entries.at(0).size, c.bytes) << c.size;
        EXPECT_EQ(result.value()->entries.at(0).mtimeMs, c.ms) << c.date;
    }
    // Missing size and date elements read as 0.
    const auto bare = read(document({"<file>a</file>" + digest}));
    ASSERT_TRUE(bare.isParsed());
    EXPECT_EQ(bare.value()->entries.at(0), (ChecksumEntry{"a", md5, 0, 0}));
}

TEST(ClassicMHL, DigestChoiceAndForm) {
    const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    // MD5 is taken before SHA-1 whatever the order in the record.
    auto both = read(document({record("a", "<sha1>" + sha1 + "</sha1><md5>" + md5 + "</md5>")}));
    ASSERT_TRUE(both.isParsed());
    EXPECT_EQ(both.value()->algorithm, HashAlgorithm::md5);
    EXPECT_EQ(both.value()->entries.at(0).hash, md5);
    // Upper case and padding are accepted and stored lower case.
    auto upper = read(document({record("a", "<xxhash64be>\n  EF46DB3751D8E999\n</xxhash64be>")}));
    ASSERT_TRUE(upper.isParsed());
    EXPECT_EQ(upper.value()->entries.at(0).hash, xxh);
    // A refused element beside an accepted one does not matter.
    EXPECT_TRUE(read(document({record("a", "<xxhash>02cc5d05</xxhash><md5>" + md5 + "</md5>")})).isParsed());
    // An empty or unclosed accepted element.
    EXPECT_EQ(read(document({record("a", "<md5></md5>")})).reason(),
              "the <md5> recorded for \u2068a\u2069 is not a well-formed md5 digest");
    EXPECT_EQ(read(document({record("a", "<md5>" + md5)})).reason(), "\u2068a\u2069 carries no hash this app recognizes");
    // Names in the sentences are decoded.
    EXPECT_EQ(read(document({record("x&amp;y", "")})).reason(),
              "\u2068x&y\u2069 carries no hash this app recognizes");
}

TEST(ClassicMHL, HostileDocumentsAreRefusedNotCrashed) {
    // Many opening tags and nothing closed: one scan, a count, a refusal.
    std::string opens = "<hashlist>";
    for (int i = 0; i < 200000; ++i) opens += "<hash>";
    opens += "</hashlist>";
    EXPECT_EQ(read(opens).reason(), "only 0 of 200000 hash records could be read (the file is cut off or damaged)");

    // "<hash" at the very end is not an opening tag.
    EXPECT_EQ(read("<hashlist></hashlist><hash").reason(), "it records no files");

    // A huge record with a huge path.
    const std::string longName(1 << 20, 'n');
    const auto big = read(document({record(longName, "<md5>" + md5 + "</md5>")}));
    ASSERT_TRUE(big.isParsed());
    EXPECT_EQ(big.value()->entries.at(0).rel.size(), longName.size());

    // Entities that decode to nothing XML allows still decode without harm.
    const auto odd = read(document({record("&#0;&#x10FFFF;&amp;#x0;", "<md5>" + md5 + "</md5>")}));
    ASSERT_TRUE(odd.isParsed());
    EXPECT_EQ(odd.value()->entries.at(0).rel, std::string("\0\U0010FFFF\0", 6));
}

// ---- finding a folder's hash list ----

TEST(ClassicMHL, FindsTheOneHashListOfAFolder) {
    const std::string goodMHL = document({record("a.mov", "<md5>" + md5 + "</md5>")});
    const std::string md5List = md5 + " *b.mov\n";
    const std::string xxhList = xxh + " *c.mov\n";
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> found;  // the file name of the contents found
    };
    const Case cases[] = {
        {"nothing", {{"clip.mov", "x"}}, std::nullopt},
        {"one MHL", {{"roll.mhl", goodMHL}, {"roll.md5", md5List}}, "roll.mhl"},
        {"an MHL that does not read falls through", {{"bad.mhl", "junk"}, {"roll.md5", md5List}}, "roll.md5"},
        {"two MHL files are ambiguous", {{"a.mhl", goodMHL}, {"b.MHL", goodMHL}, {"roll.md5", md5List}}, std::nullopt},
        {"xxh before md5", {{"roll.md5", md5List}, {"roll.xxh", xxhList}}, "roll.xxh"},
        {"two lists of one extension are ambiguous", {{"a.xxh", xxhList}, {"b.xxh", xxhList}, {"r.md5", md5List}},
         std::nullopt},
        {"a list that does not read falls through", {{"bad.xxh", "junk\n"}, {"r.md5", md5List}}, "r.md5"},
        {"hidden files are not looked at", {{".roll.mhl", goodMHL}, {".a.md5", md5List}, {"r.md5", md5List}}, "r.md5"},
        {"sha1 and c4 lists are not looked at", {{"r.sha1", "da39a3ee5e6b4b0d3255bfef95601890afd80709 *a\n"}},
         std::nullopt},
        {"upper-case extensions count", {{"ROLL.MD5", md5List}}, "ROLL.MD5"},
        {"subfolders are not searched", {{"sub/roll.md5", md5List}}, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& [rel, text] : c.files) dir.write(rel, text);
        const auto found = Manifest::loadFingerprints(dir.path());
        EXPECT_EQ(found ? std::optional(found->file) : std::nullopt, c.found) << c.name;
    }
    EXPECT_EQ(Manifest::loadFingerprints("/nonexistent/folder"), std::nullopt);

    TempDir dir;
    dir.write("roll.xxh", xxhList);
    EXPECT_EQ(Manifest::loadFingerprints(dir.path()),
              (ManifestContents{HashAlgorithm::xxh64, "roll.xxh", {{"c.mov", xxh, 0, 0}}}));
}
