#include "TempDir.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/Manifest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace marlox;
using ASCMHL::EntryAction;
using ASCMHL::ProcessKind;

namespace {

// 2024-03-05T14:15:02Z
const Moment kHashDate = momentFromEpoch(1709648102.0);
const std::string kMd5A = "0123456789abcdef0123456789abcdef";
const std::string kMd5B = "fedcba9876543210fedcba9876543210";

std::string host() {
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    return Manifest::xmlEscaped(buffer).text;
}

ManifestRead<ASCMHL::Generation> read(const std::string& text) { return ASCMHL::readGeneration(text); }
std::string reasonOf(const std::string& text) { return read(text).reason().value_or("(parsed)"); }

// A document holding the given records between a standard head and tail.
std::string document(const std::string& records) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
           "<hashes>\n" + records + "</hashes>\n</hashlist>\n";
}

std::string record(const std::string& path, const std::string& digests, const std::string& pathAttributes = "") {
    return "<hash><path" + pathAttributes + ">" + path + "</path>" + digests + "</hash>\n";
}

// Whether xmllint accepts the text as well-formed XML; skips the test when xmllint is missing.
bool wellFormed(const std::string& text, bool& skipped) {
    skipped = std::system("command -v xmllint >/dev/null 2>&1") != 0;
    if (skipped) return false;
    test::TempDir dir;
    const auto file = dir.write("doc.xml", text);
    const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(ASCMHLGeneration, WritesTheDocumentByteForByte) {
    const std::vector<ChecksumEntry> entries = {
        {"b/x.mov", kMd5B, 1024, 1709648000999},
        {"a/y & z.mov", "0123456789ABCDEF0123456789ABCDEF", 7, -1500},
    };
    const ASCMHL::DirectoryHashTree tree{HashAlgorithm::sha1,  // not consulted: written under md5
                                         {"", "11111111111111111111111111111111", "22222222222222222222222222222222"},
                                         {{"a", "33333333333333333333333333333333", "44444444444444444444444444444444"}}};
    const auto body = ASCMHL::makeGenerationBody(HashAlgorithm::md5, entries, momentFromEpoch(0), kHashDate, tree,
                                                 ProcessKind::transfer, EntryAction::original,
                                                 {{"b/x.mov", EntryAction::verified}});
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
        "  <creatorinfo>\n"
        "    <creationdate>2024-03-05T14:15:02Z</creationdate>\n"
        "    <hostname>" + host() + "</hostname>\n"
        "    <tool version=\"9.7.1\">Marlox Vudoduz</tool>\n"
        "  </creatorinfo>\n"
        "  <processinfo>\n"
        "    <process>transfer</process>\n"
        "    <roothash>\n"
        "      <content>\n"
        "        <md5 hashdate=\"2024-03-05T14:15:02Z\">11111111111111111111111111111111</md5>\n"
        "      </content>\n"
        "      <structure>\n"
        "        <md5 hashdate=\"2024-03-05T14:15:02Z\">22222222222222222222222222222222</md5>\n"
        "      </structure>\n"
        "    </roothash>\n"
        "  </processinfo>\n"
        "  <hashes>\n"
        "    <hash>\n"
        "      <path size=\"7\" lastmodificationdate=\"1969-12-31T23:59:58Z\">a/y &amp; z.mov</path>\n"
        "      <md5 action=\"original\" hashdate=\"2024-03-05T14:15:02Z\">0123456789ABCDEF0123456789ABCDEF</md5>\n"
        "    </hash>\n"
        "    <hash>\n"
        "      <path size=\"1024\" lastmodificationdate=\"2024-03-05T14:13:20Z\">b/x.mov</path>\n"
        "      <md5 action=\"verified\" hashdate=\"2024-03-05T14:15:02Z\">fedcba9876543210fedcba9876543210</md5>\n"
        "    </hash>\n"
        "    <directoryhash>\n"
        "      <path>a</path>\n"
        "      <content>\n"
        "        <md5 hashdate=\"2024-03-05T14:15:02Z\">33333333333333333333333333333333</md5>\n"
        "      </content>\n"
        "      <structure>\n"
        "        <md5 hashdate=\"2024-03-05T14:15:02Z\">44444444444444444444444444444444</md5>\n"
        "      </structure>\n"
        "    </directoryhash>\n"
        "  </hashes>\n"
        "</hashlist>\n";
    EXPECT_EQ(body.text, expected);
    EXPECT_TRUE(body.isFaithful());
    // The start date is not written anywhere.
    EXPECT_EQ(ASCMHL::makeGenerationBody(HashAlgorithm::md5, entries, kHashDate, kHashDate, tree, ProcessKind::transfer,
                                         EntryAction::original, {{"b/x.mov", EntryAction::verified}})
                  .text,
              expected);
    bool skipped = false;
    const bool ok = wellFormed(body.text, skipped);
    if (skipped) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    EXPECT_TRUE(ok);
}

TEST(ASCMHLGeneration, EmptyListsHaveNoHashesElement) {
    const auto tree = ASCMHL::directoryHashes({}, HashAlgorithm::xxh64);
    const std::string withTree =
        ASCMHL::generationBody(HashAlgorithm::xxh64, {}, kHashDate, kHashDate, tree, ProcessKind::inPlace);
    EXPECT_NE(withTree.find("<roothash>"), std::string::npos);
    EXPECT_EQ(withTree.find("<hashes>"), std::string::npos);
    EXPECT_EQ(withTree.find("directoryhash"), std::string::npos);

    const std::string plain =
        ASCMHL::generationBody(HashAlgorithm::xxh64, {}, kHashDate, kHashDate, std::nullopt, ProcessKind::inPlace);
    EXPECT_NE(plain.find("  </processinfo>\n</hashlist>\n"), std::string::npos);
    EXPECT_EQ(reasonOf(plain), "it records no files");
}

TEST(ASCMHLGeneration, SortsEntriesByPathAndKeepsTheTreesOrder) {
    const std::vector<ChecksumEntry> entries = {{"b/x", kMd5A, 0, 0}, {"a/y", kMd5A, 0, 0}, {"b/a", kMd5A, 0, 0}};
    const auto tree = ASCMHL::directoryHashes(entries, HashAlgorithm::md5);
    const std::string text =
        ASCMHL::generationBody(HashAlgorithm::md5, entries, kHashDate, kHashDate, tree, ProcessKind::inPlace);
    const auto generation = ASCMHL::parseGeneration(text);
    ASSERT_TRUE(generation);
    std::vector<std::string> rels;
    for (const auto& e : generation->entries) rels.push_back(e.rel);
    EXPECT_EQ(rels, (std::vector<std::string>{"a/y", "b/a", "b/x"}));
    EXPECT_LT(text.find("<path>a</path>"), text.find("<path>b</path>"));
    // Written and read back, the tree is the one computed.
    EXPECT_EQ(generation->directoryHashes, tree);
}

TEST(ASCMHLGeneration, AwkwardPathsReadBackUnchanged) {
    const std::vector<std::string> paths = {
        "a&b", "x<y>z", "quote\"d", "tab\there", "line\nbreak", "car\rriage", "ctl\x01name", " lead and trail ",
        "&#x41;", "&amp;#x01;", "caf\xc3\xa9/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.mov",
    };
    std::vector<ChecksumEntry> entries;
    for (const auto& p : paths) entries.push_back({p, kMd5A, 1, 1000});
    const auto body = ASCMHL::makeGenerationBody(HashAlgorithm::md5, entries, kHashDate, kHashDate, std::nullopt,
                                                 ProcessKind::inPlace, EntryAction::original, {});
    EXPECT_EQ(body.escapedPaths, std::vector<std::string>{"ctl\x01name"});
    EXPECT_NE(body.text.find("ctl&amp;#x01;name"), std::string::npos);
    const auto generation = ASCMHL::parseGeneration(body.text);
    ASSERT_TRUE(generation);
    std::vector<std::string> read;
    for (const auto& e : generation->entries) read.push_back(e.rel);
    std::vector<std::string> expected = paths;
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);

    bool skipped = false;
    const bool ok = wellFormed(body.text, skipped);
    if (skipped) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    EXPECT_TRUE(ok);
}

TEST(ASCMHLGeneration, NamesThatAreNotUtf8StillGiveWellFormedXml) {
    const auto body = ASCMHL::makeGenerationBody(HashAlgorithm::md5, {{"bad\xff\xfe.mov", kMd5A, 1, 0}}, kHashDate,
                                                 kHashDate, std::nullopt, ProcessKind::inPlace, EntryAction::original,
                                                 {});
    EXPECT_EQ(body.escapedPaths, std::vector<std::string>{"bad\xff\xfe.mov"});
    bool skipped = false;
    const bool ok = wellFormed(body.text, skipped);
    if (skipped) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    EXPECT_TRUE(ok);
}

TEST(ASCMHLGeneration, ReadsRecordFields) {
    const auto generation = ASCMHL::parseGeneration(document(
        record("\n        Clip 1.mov\n      ", "<xxh64>0123456789ABCDEF</xxh64>",
               " size=\"+42\" lastmodificationdate=\"2024-03-05T15:15:02+01:00\"") +
        record(" spaced ", "<xxh64 action=\"  Verified \">0123456789abcdef</xxh64>",
               " size=\" 5\" lastmodificationdate=\"2024-03-05T14:15:02Z\"") +
        record("decimal", "<xxh64 action='original'>0123456789abcdef</xxh64>", " size=\"5.0\"") +
        record("broken", "<xxh64>0123456789abcdef</xxh64>", " size=\"9\" bad")));
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->algorithm, HashAlgorithm::xxh64);
    ASSERT_EQ(generation->entries.size(), 4u);
    EXPECT_EQ(generation->entries[0], (ChecksumEntry{"Clip 1.mov", "0123456789abcdef", 42, 1709648102000}));
    EXPECT_EQ(generation->entries[1], (ChecksumEntry{" spaced ", "0123456789abcdef", 0, 1709648102000}));
    EXPECT_EQ(generation->entries[2], (ChecksumEntry{"decimal", "0123456789abcdef", 0, 0}));
    EXPECT_EQ(generation->entries[3], (ChecksumEntry{"broken", "0123456789abcdef", 0, 0}));
    EXPECT_FALSE(generation->directoryHashes);
}

TEST(ASCMHLGeneration, ChoosesAmongDigestElements) {
    const std::string c4 = "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT";
    auto one = [&](const std::string& digests) { return read(document(record("f", digests))); };

    auto xxh3Long = one("<xxh3>0123456789abcdef0123456789abcdef</xxh3>");
    ASSERT_TRUE(xxh3Long.isParsed());
    EXPECT_EQ(xxh3Long.value()->algorithm, HashAlgorithm::xxh128);

    auto c4AndXxh64 = one("<c4>" + c4 + "</c4><xxh64>0123456789abcdef</xxh64>");
    ASSERT_TRUE(c4AndXxh64.isParsed());
    EXPECT_EQ(c4AndXxh64.value()->algorithm, HashAlgorithm::xxh64);

    // sha1 is looked at before md5, and both must be well formed.
    auto sha1AndMd5 = one("<md5>" + kMd5A + "</md5><sha1>0123456789abcdef0123456789abcdef01234567</sha1>");
    ASSERT_TRUE(sha1AndMd5.isParsed());
    EXPECT_EQ(sha1AndMd5.value()->algorithm, HashAlgorithm::sha1);
}

TEST(ASCMHLGeneration, Refusals) {
    const std::string isolatedF = "\u2068f\u2069";
    const std::string good = "<xxh64>0123456789abcdef</xxh64>";
    const struct {
        std::string text, reason;
    } cases[] = {
        {"<hashes></hashes>", "it is not a <hashlist> document"},
        {"<hashlist><hash><path>f</path>" + good + "</hash>", "it is truncated (there is no closing </hashlist>)"},
        {document(record("f", good) + "<hash><md5>" + kMd5A + "</md5></hash>\n"), "hash record 2 has no <path>"},
        {document(record("\n  \n", good)), "hash record 1 has no <path>"},
        {document(record("f", "<xxh64 action=verified>0123456789abcdef</xxh64>")),
         "the <xxh64> recorded for " + isolatedF +
             " has attributes that are not well-formed XML, so whether it records a failure cannot be told"},
        {document(record("f", "<xxh64 action=\"verified\" action=\"failed\">0123456789abcdef</xxh64>")),
         "the <xxh64> recorded for " + isolatedF +
             " has attributes that are not well-formed XML, so whether it records a failure cannot be told"},
        {document(record("f", "<xxh64 action=\" Skipped\">0123456789abcdef</xxh64>")),
         "the <xxh64> recorded for " + isolatedF +
             " carries the action “skipped”, which ASC MHL does not define (original, verified or failed)"},
        {document(record("f", good + "<md5>0123456789abcdef0123456789abcde</md5>")),
         "the <md5> recorded for " + isolatedF + " is not a well-formed md5 digest"},
        {document(record("f", "<c4>c4notbase58!</c4>")), "the <c4> recorded for " + isolatedF + " is not a well-formed c4 digest"},
        {document(record("f", "<xxh64></xxh64>")), "the <xxh64> recorded for " + isolatedF + " is not a well-formed xxh64 digest"},
        {document(record("f", good) + record("g", "<md5>" + kMd5A + "</md5>")),
         "it mixes xxHash64 and MD5 records (one generation has to be in one algorithm)"},
        {document(record("f", "<xxh3>0123456789abcdef</xxh3>")),
         isolatedF + " is recorded in <xxh3> (64-bit XXH3), which this app cannot verify"},
        {document(record("f", "<c4>c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT</c4>")),
         isolatedF + " is recorded in <c4> (a C4 ID), which this app cannot verify"},
        {document(record("f", "<sha256>abc</sha256>")), isolatedF + " carries no hash this app recognizes"},
        {document(record("f", good) + "<hash attr=\"1\" />\n"),
         "only 1 of 2 hash records could be read (the file is cut off or damaged)"},
        {document(""), "it records no files"},
    };
    for (const auto& c : cases) EXPECT_EQ(reasonOf(c.text), c.reason) << c.text;
}

TEST(ASCMHLGeneration, FailedRecordsAreKeptApart) {
    const auto generation = ASCMHL::parseGeneration(
        document(record("ok", "<md5 action=\"verified\">" + kMd5A + "</md5>") +
                 record("bad", "<md5 action=\"FAILED\">" + kMd5B + "</md5>")));
    ASSERT_TRUE(generation);
    ASSERT_EQ(generation->entries.size(), 1u);
    ASSERT_EQ(generation->failedEntries.size(), 1u);
    EXPECT_EQ(generation->failedEntries[0].rel, "bad");

    const auto onlyFailed = ASCMHL::parseGeneration(document(record("bad", "<sha1 action=\"failed\">" +
                                                                                std::string(40, 'a') + "</sha1>")));
    ASSERT_TRUE(onlyFailed);
    EXPECT_TRUE(onlyFailed->entries.empty());
    EXPECT_EQ(onlyFailed->algorithm, HashAlgorithm::sha1);
}

TEST(ASCMHLGeneration, CutOffDocumentsAreRefused) {
    const std::vector<ChecksumEntry> entries = {{"a", kMd5A, 1, 0}, {"b", kMd5B, 2, 0}};
    const std::string full =
        ASCMHL::generationBody(HashAlgorithm::md5, entries, kHashDate, kHashDate, std::nullopt, ProcessKind::inPlace);
    const std::string cut = full.substr(0, full.rfind("</md5>")) + "\n</hashlist>\n";
    EXPECT_EQ(reasonOf(cut), "only 1 of 2 hash records could be read (the file is cut off or damaged)");
}

TEST(ASCMHLGeneration, DamagedDirectoryHashesAreLeftOut) {
    const std::vector<ChecksumEntry> entries = {{"d/a", kMd5A, 1, 0}, {"e/b", kMd5B, 2, 0}};
    const auto tree = ASCMHL::directoryHashes(entries, HashAlgorithm::md5);
    std::string text =
        ASCMHL::generationBody(HashAlgorithm::md5, entries, kHashDate, kHashDate, tree, ProcessKind::inPlace);
    ASSERT_EQ(ASCMHL::parseGeneration(text)->directoryHashes, tree);

    // One directory record spoilt: only that one is dropped.
    std::string spoilt = text;
    const auto at = spoilt.find(tree->directories[1].content);
    spoilt.replace(at, 4, "zzzz");
    auto generation = ASCMHL::parseGeneration(spoilt);
    ASSERT_TRUE(generation && generation->directoryHashes);
    EXPECT_EQ(generation->directoryHashes->directories, std::vector<ASCMHL::DirectoryHash>{tree->directories[0]});

    // A root hash under another element, or beside an earlier-looked-for one, gives no tree.
    for (const std::string& replacement : {std::string("xxh3"), std::string("sha1")}) {
        std::string other = text;
        const auto open = other.find("<md5 hashdate");
        other.replace(open, 4, "<" + replacement);
        const auto close = other.find("</md5>", open);
        other.replace(close, 6, "</" + replacement + ">");
        generation = ASCMHL::parseGeneration(other);
        ASSERT_TRUE(generation) << replacement;
        EXPECT_FALSE(generation->directoryHashes) << replacement;
    }
    std::string withC4 = text;
    withC4.insert(withC4.find("<md5 hashdate"), "<c4>c4x</c4>");
    EXPECT_FALSE(ASCMHL::parseGeneration(withC4)->directoryHashes);
}

TEST(ASCMHLGeneration, FileNames) {
    const struct {
        std::int64_t index;
        std::string name, expected;
    } cases[] = {
        {3, "A001:Day 2", "0003_A001_Day 2_2024-03-05_141502Z.mhl"},
        {-5, "Card", "0000_Card_2024-03-05_141502Z.mhl"},
        {12345, "A/B:C", "12345_A_B_C_2024-03-05_141502Z.mhl"},
        {1, "caf\xc3\xa9.x", "0001_caf\xc3\xa9.x_2024-03-05_141502Z.mhl"},
    };
    for (const auto& c : cases) EXPECT_EQ(ASCMHL::generationFileName(c.index, c.name, kHashDate), c.expected);
    EXPECT_EQ(ASCMHL::internetDate(momentFromEpoch(1709648102.999)), "2024-03-05T14:15:02Z");
    EXPECT_EQ(ASCMHL::internetDate(momentFromEpoch(-0.5)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(ASCMHL::internetDate(momentFromEpoch(951782400)), "2000-02-29T00:00:00Z");
}

TEST(ASCMHLGeneration, ProcessAndActionNames) {
    EXPECT_EQ(ProcessKind::fromRawValue("in-place"), ProcessKind::inPlace);
    EXPECT_EQ(ProcessKind::fromRawValue("flatten")->rawValue(), "flatten");
    EXPECT_FALSE(ProcessKind::fromRawValue("In-Place"));
    EXPECT_EQ(EntryAction::fromRawValue("verified"), EntryAction::verified);
    EXPECT_EQ(EntryAction::fromRawValue("failed"), EntryAction::failed);
    EXPECT_FALSE(EntryAction::fromRawValue("Failed"));
}

TEST(ASCMHLGeneration, ReadsFiles) {
    test::TempDir dir;
    EXPECT_EQ(ASCMHL::readGenerationAt(dir / "missing.mhl").reason(), "the file could not be read as UTF-8 text");
    dir.write("latin1.mhl", document(record("caf\xe9", "<md5>" + kMd5A + "</md5>")));
    EXPECT_EQ(ASCMHL::readGenerationAt(dir / "latin1.mhl").reason(), "the file could not be read as UTF-8 text");
    dir.write("good.mhl", document(record("f", "<md5>" + kMd5A + "</md5>")));
    EXPECT_EQ(ASCMHL::parseGenerationAt(dir / "good.mhl")->entries.size(), 1u);
}

// Damaged and hostile documents kept as fixtures.
TEST(ASCMHLGeneration, MalformedFixtures) {
    const std::filesystem::path data = std::filesystem::path(MARLOX_TEST_DATA) / "ascmhl";
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"generation-cut-off.mhl", "only 1 of 2 hash records could be read (the file is cut off or damaged)"},
        {"generation-nested-hash.mhl", "only 1 of 2 hash records could be read (the file is cut off or damaged)"},
        {"generation-unterminated-tags.mhl", "only 0 of 1 hash records could be read (the file is cut off or damaged)"},
        {"generation-bad-action-quote.mhl",
         "the <md5> recorded for \u2068clip.mov\u2069 has attributes that are not well-formed XML, so whether it "
         "records a failure cannot be told"},
        {"generation-no-closing.mhl", "it is truncated (there is no closing </hashlist>)"},
        {"generation-huge-numbers.mhl", "(parsed)"},
        {"chain-as-generation.mhl", "it records no files"},
    };
    for (const auto& c : cases) {
        const auto readBack = ASCMHL::readGenerationAt(data / c.file);
        EXPECT_EQ(readBack.reason().value_or("(parsed)"), c.reason) << c.file;
    }
    const auto huge = ASCMHL::parseGenerationAt(data / "generation-huge-numbers.mhl");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->entries.at(0).size, 0);     // beyond 64 bits
    EXPECT_EQ(huge->entries.at(0).mtimeMs, 0);  // year far beyond the representable range
}
