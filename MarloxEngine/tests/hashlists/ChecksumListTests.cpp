#include <fmt/format.h>
#include <gtest/gtest.h>

#include "RunTool.h"
#include "ScopedFileSizeLimit.h"
#include "ScopedStrings.h"
#include "TempDir.h"
#include "hashing/Hashing.h"
#include "hashlists/Manifest.h"

using namespace marlox;
namespace fs = std::filesystem;
using test::TempDir;

namespace {

const std::string fixtures = std::string(MARLOX_TEST_DATA) + "/hashlists/";

ChecksumEntry entry(std::string rel, std::string hash) { return {std::move(rel), std::move(hash), 0, 0}; }

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<StreamingHasher> hasherFor(ChecksumKind kind) {
    switch (kind.value()) {
        case ChecksumKind::xxh128: return std::make_unique<XXH3_128>();
        case ChecksumKind::xxh64: return std::make_unique<XXH64>();
        case ChecksumKind::md5: return std::make_unique<MD5Hasher>();
        case ChecksumKind::sha1: return std::make_unique<SHA1Hasher>();
        case ChecksumKind::c4: return std::make_unique<C4Hasher>();
    }
    return nullptr;
}

// Files of a small tree and their digests of one kind, as the copy engine hands them over.
std::vector<ChecksumEntry> hashTree(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files,
                                    ChecksumKind kind) {
    std::vector<ChecksumEntry> entries;
    for (const auto& [rel, bytes] : files) {
        dir.write(rel, bytes);
        auto hasher = hasherFor(kind);
        hasher->update(bytes);
        entries.push_back(entry(rel, hasher->finalizeHex()));
    }
    return entries;
}

}  // namespace

// ---- writing ----

TEST(ChecksumList, NamesFollowTheKind) {
    EXPECT_EQ(Manifest::checksumListName("A001", HashAlgorithm::xxh128), "A001.xxh3");
    EXPECT_EQ(Manifest::checksumListName("A001", HashAlgorithm::xxh64), "A001.xxh");
    EXPECT_EQ(Manifest::checksumListName("A001", HashAlgorithm::md5), "A001.md5");
    EXPECT_EQ(Manifest::checksumListName("A001", HashAlgorithm::sha1), "A001.sha1");
    EXPECT_EQ(Manifest::checksumListName("Day 1", ChecksumKind::c4), "Day 1.c4");
}

TEST(ChecksumList, BodyIsSortedByPathWithTheStarForm) {
    const std::string nfd = "Cafe\u0301.mov";
    const std::vector<ChecksumEntry> entries = {
        entry("b.mov", "BBBB"),       // stored case is kept
        entry(nfd, "2222"),           // sorts as its composed form, after "Cafe…"
        entry("Cafe.mov", "1111"),
        entry("a b/c.mov", "aaaa"),
        entry("b.mov", "bbbb"),       // equal paths stay in given order
        entry("Z.mov", "zzzz"),       // upper case sorts before lower case
    };
    const ManifestBody body = Manifest::makeChecksumList(ChecksumKind::md5, entries);
    EXPECT_EQ(body.text,
              "1111 *Cafe.mov\n"
              "2222 *" + nfd + "\n"
              "zzzz *Z.mov\n"
              "aaaa *a b/c.mov\n"
              "BBBB *b.mov\n"
              "bbbb *b.mov\n");
    EXPECT_TRUE(body.isFaithful());

    // The kind or algorithm never changes the text.
    for (const ChecksumKind kind : ChecksumKind::allCases())
        EXPECT_EQ(Manifest::makeChecksumList(kind, entries), body) << kind.rawValue();
    EXPECT_EQ(Manifest::checksumListBody(HashAlgorithm::sha1, entries), body.text);

    EXPECT_EQ(Manifest::makeChecksumList(HashAlgorithm::md5, {}).text, "\n");
}

TEST(ChecksumList, PathsWithBreaksOrBackslashesAreWrittenEscaped) {
    const ManifestBody body = Manifest::makeChecksumList(
        ChecksumKind::md5, {entry("a\nb.mov", "01"), entry("c\\d.mov", "02"), entry("e\rf.mov", "03"),
                            entry("g.mov", "04")});
    EXPECT_EQ(body.text,
              "\\01 *a\\nb.mov\n"
              "\\02 *c\\\\d.mov\n"
              "\\03 *e\\rf.mov\n"
              "04 *g.mov\n");
    EXPECT_EQ(body.escapedPaths, (std::vector<std::string>{"a\nb.mov", "c\\d.mov", "e\rf.mov"}));
    EXPECT_FALSE(body.isFaithful());
}

TEST(ChecksumList, PathEscapingRoundTrips) {
    struct Case {
        std::string path, escaped;
        bool isEscaped;
    };
    const Case cases[] = {
        {"plain/path.mov", "plain/path.mov", false},
        {"", "", false},
        {"a\nb", "a\\nb", true},
        {"a\r\nb", "a\\r\\nb", true},
        {"\\", "\\\\", true},
        {"x\\n", "x\\\\n", true},  // a literal backslash-n stays two characters
        {"é\\ü", "é\\\\ü", true},
    };
    for (const auto& c : cases) {
        const auto escaped = Manifest::escapedListPath(c.path);
        EXPECT_EQ(escaped.text, c.escaped) << c.path;
        EXPECT_EQ(escaped.escaped, c.isEscaped) << c.path;
        EXPECT_EQ(Manifest::unescapedListPath(escaped.text), c.path) << c.path;
    }
    // Other backslashes, and one at the end, are kept as they are.
    EXPECT_EQ(Manifest::unescapedListPath("a\\tb\\"), "a\\tb\\");
}

TEST(ChecksumList, WritesUnderTheFolderNameAndReadsBack) {
    TempDir dir;
    const fs::path folder = dir / "Card A001";
    fs::create_directory(folder);
    const std::vector<ChecksumEntry> entries = {entry("clip\n2.mov", std::string(16, 'a')),
                                                entry("sub/clip 1.mov", std::string(16, 'b'))};
    // A trailing separator does not change the folder's name.
    const auto written = Manifest::writeChecksumList(folder.string() + "/", std::nullopt, HashAlgorithm::xxh64, entries);
    ASSERT_EQ(written, "Card A001.xxh");
    EXPECT_EQ(Manifest::listBaseName(folder / "sub" / ".." / ".", std::nullopt), "Card A001");
    EXPECT_EQ(test::readFile(folder / *written), Manifest::makeChecksumList(HashAlgorithm::xxh64, entries).text);

    const auto read = Manifest::readAnyChecksumList(folder / *written);
    ASSERT_TRUE(read.isParsed()) << read.reason().value_or("");
    EXPECT_EQ(read.value(), (ChecksumListContents{ChecksumKind::xxh64, "Card A001.xxh", entries}));
    EXPECT_EQ(Manifest::parseChecksumList(folder / *written),
              (ManifestContents{HashAlgorithm::xxh64, "Card A001.xxh", entries}));

    EXPECT_EQ(Manifest::writeChecksumList(folder, "legacy", ChecksumKind::c4, {}), "legacy.c4");
    EXPECT_EQ(test::readFile(folder / "legacy.c4"), "\n");
    EXPECT_EQ(Manifest::readAnyChecksumList(folder / "legacy.c4").reason(), "it records no files");

    // A missing folder is made, as a destination's small-file write makes it.
    EXPECT_EQ(Manifest::writeChecksumList(dir / "missing", std::nullopt, HashAlgorithm::md5, entries), "missing.md5");
    EXPECT_EQ(test::readFile(dir / "missing" / "missing.md5"), Manifest::makeChecksumList(HashAlgorithm::md5, entries).text);
    // A name that is not one path component, or a path that is not UTF-8, writes nothing.
    EXPECT_EQ(Manifest::writeChecksumList(folder, "../escape", HashAlgorithm::md5, entries), std::nullopt);
    EXPECT_EQ(Manifest::writeChecksumList(folder, "bad", HashAlgorithm::md5, {entry("caf\xe9.mov", "00")}),
              std::nullopt);
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"Card A001.xxh", "legacy.c4"}));
}

TEST(ChecksumList, AFailedWriteKeepsTheEarlierList) {
    TempDir dir;
    const std::vector<ChecksumEntry> first = {entry("a.mov", std::string(32, 'a'))};
    ASSERT_EQ(Manifest::writeChecksumList(dir.path(), "roll", HashAlgorithm::md5, first), "roll.md5");
    const std::string earlier = dir.read("roll.md5");

    std::vector<ChecksumEntry> second;
    for (int i = 0; i < 200; ++i) second.push_back(entry("clip" + std::to_string(i) + ".mov", std::string(32, 'b')));
    {
        // The new list cannot be written in full; the earlier one is all that may remain.
        test::ScopedFileSizeLimit limit(earlier.size() + 100);
        EXPECT_EQ(Manifest::writeChecksumList(dir.path(), "roll", HashAlgorithm::md5, second), std::nullopt);
    }
    EXPECT_EQ(dir.read("roll.md5"), earlier);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"roll.md5"});

    // A successful write replaces the list whole.
    ASSERT_EQ(Manifest::writeChecksumList(dir.path(), "roll", HashAlgorithm::md5, second), "roll.md5");
    EXPECT_EQ(Manifest::parseChecksumList(dir / "roll.md5")->entries.size(), 200u);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"roll.md5"});
}

// ---- reading ----

TEST(ChecksumList, LinesSplitAtEveryBreakAndCountOnlyRealLines) {
    const std::string md5(32, 'a');
    const auto lines = Manifest::parseChecksumLines(
        "# comment\r\n"             // 1: comment, not counted
        "\r\n"                      // 2: blank
        " \t \n"                    // 3: blank
        "; also a comment\r"        // 4
        + md5 + " * lead and trail \n"  // 5: spaces belong to the name
        "\t" + md5 + "\u00a0 *dir\\file.mov\n"  // 6: blanks around the digest are trimmed
        "\\" + md5 + " *dir\\\\x\\ny\n"        // 7: escaped line
        " # not a comment\n"        // 8: bad
        + md5 + "  two spaces.mov\n"  // 9: bad, the other form of digest tools
        + md5 + " *\n"              // 10: bad, no path
        " *nodigest.mov\n"          // 11: bad
        "xyz *notahex.mov\n"        // 12: bad
        + md5 + " *dup.mov\n"       // 13
        + md5 + " *dup.mov",        // 14: the text after the last break is a line
        ChecksumKind::md5);
    EXPECT_EQ(lines.countedLines, 10);
    EXPECT_EQ(lines.badLines, 5);
    EXPECT_EQ(lines.firstBadLine, 8);
    std::vector<std::string> rels;
    for (const auto& e : lines.entries) {
        rels.push_back(e.rel);
        EXPECT_EQ(e.hash, md5);
        EXPECT_EQ(e.size, 0);
        EXPECT_EQ(e.mtimeMs, 0);
    }
    EXPECT_EQ(rels, (std::vector<std::string>{" lead and trail ", "dir/file.mov", "dir\\x\ny", "dup.mov", "dup.mov"}));
}

TEST(ChecksumList, DigestsAreLoweredExceptC4) {
    const std::string c4 = "c4" + std::string(88, 'Z');
    const auto md5 = Manifest::parseChecksumLines(std::string(32, 'A') + " *a\n", ChecksumKind::md5);
    EXPECT_EQ(md5.entries.at(0).hash, std::string(32, 'a'));
    const auto kept = Manifest::parseChecksumLines(c4 + " *a\n", ChecksumKind::c4);
    EXPECT_EQ(kept.entries.at(0).hash, c4);
    // A C4 list takes only well-formed C4 IDs; a hex digest is a bad line there.
    EXPECT_EQ(Manifest::parseChecksumLines(std::string(32, 'a') + " *a\n", ChecksumKind::c4).badLines, 1);
    EXPECT_EQ(Manifest::parseChecksumLines("c4" + std::string(88, '0') + " *a\n", ChecksumKind::c4).badLines, 1);
}

TEST(ChecksumList, MalformedListsAreRefusedWithTheirReason) {
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {
        {"notes.txt", "“.txt” is not a checksum-list extension this app reads"},
        {"latin1-name.md5", "the file could not be read as UTF-8 text"},
        {"two-space-form.md5", "1 of 1 lines could not be read (the first is line 1)"},
        {"comment-then-bad.xxh", "1 of 1 lines could not be read (the first is line 2)"},
        {"indented-comment.md5", "1 of 2 lines could not be read (the first is line 1)"},
        {"not-hex.xxh3", "1 of 1 lines could not be read (the first is line 1)"},
        {"empty-path.md5", "1 of 1 lines could not be read (the first is line 1)"},
        {"blank-only.sha1", "it records no files"},
        {"sha1-in-md5.md5",
         "\u2068clip.mov\u2069 is recorded in a 40-digit digest, which this app cannot verify: a “.md5” list holds MD5 "
         "digests of 32 digits"},
        {"missing.md5", "the file could not be read as UTF-8 text"},
    };
    for (const auto& c : cases) {
        const auto read = Manifest::readAnyChecksumList(fixtures + c.file);
        EXPECT_EQ(read.reason(), c.reason) << c.file;
        EXPECT_EQ(read.value(), std::nullopt) << c.file;
        EXPECT_EQ(Manifest::parseAnyChecksumList(fixtures + c.file), std::nullopt) << c.file;
        EXPECT_EQ(Manifest::parseChecksumList(fixtures + c.file), std::nullopt) << c.file;
    }
}

TEST(ChecksumList, ListsFromOtherSystemsReadWithForwardSlashes) {
    // CR LF line ends, backslash separators, upper-case digests and extension.
    const auto read = Manifest::readAnyChecksumList(fixtures + "windows.SHA1");
    ASSERT_TRUE(read.isParsed()) << read.reason().value_or("");
    const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    EXPECT_EQ(read.value(), (ChecksumListContents{ChecksumKind::sha1, "windows.SHA1",
                                                  {entry("A001/clip one.mov", sha1), entry("A001/sub/b.wav", sha1)}}));
    EXPECT_EQ(Manifest::parseChecksumList(fixtures + "windows.SHA1")->algorithm, HashAlgorithm::sha1);
}

TEST(ChecksumList, C4ListsReadOnlyAsAnyList) {
    TempDir dir;
    C4Hasher hasher;
    hasher.update(std::string_view("x"));
    const auto path = dir.write("seal.c4", hasher.finalizeHex() + " *x.mov\n");
    const auto any = Manifest::parseAnyChecksumList(path);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->kind, ChecksumKind::c4);
    EXPECT_EQ(any->entries.at(0).hash, hasher.finalizeHex());
    EXPECT_EQ(Manifest::parseChecksumList(path), std::nullopt);
}

TEST(ChecksumList, EveryDigestMustHaveTheKindsLength) {
    const std::pair<std::string, ChecksumKind> lists[] = {
        {"l.xxh3", ChecksumKind::xxh128}, {"l.xxh", ChecksumKind::xxh64}, {"l.md5", ChecksumKind::md5},
        {"l.sha1", ChecksumKind::sha1}};
    for (const auto& [name, kind] : lists) {
        const auto length = static_cast<std::size_t>(kind.digestLength());
        const std::string good = std::string(length, 'f') + " *ok.mov\n";
        EXPECT_TRUE(Manifest::readAnyChecksumListText(name, good).isParsed()) << name;
        const auto read = Manifest::readAnyChecksumListText(name, good + std::string(length + 1, 'f') + " *long.mov\n");
        EXPECT_EQ(read.reason(), fmt::format("\u2068long.mov\u2069 is recorded in a {}-digit digest, which this app "
                                             "cannot verify: a “.{}” list holds {} digests of {} digits",
                                             length + 1, kind.checksumExtension(), kind.displayName(), length))
            << name;
    }
}

TEST(ChecksumList, RefusalsComeInTheirOrder) {
    const std::string md5(32, 'a');
    // Bad lines are told before a wrong length, even when the wrong length comes first.
    EXPECT_EQ(Manifest::readAnyChecksumListText("l.md5", "abc *short.mov\nno marker\n" + md5 + " *ok.mov\n").reason(),
              "1 of 3 lines could not be read (the first is line 2)");
    // The first wrong length in file order is the one named.
    EXPECT_EQ(Manifest::readAnyChecksumListText("l.md5", md5 + " *ok.mov\nab *first.mov\nabc *second.mov\n").reason(),
              "\u2068first.mov\u2069 is recorded in a 2-digit digest, which this app cannot verify: a “.md5” list "
              "holds MD5 digests of 32 digits");
    // A large hostile list of tiny lines is refused in one pass.
    std::string tiny;
    for (int i = 0; i < 1000000; ++i) tiny += "a *b\n";
    EXPECT_EQ(Manifest::readAnyChecksumListText("l.xxh", tiny).reason(),
              "\u2068b\u2069 is recorded in a 1-digit digest, which this app cannot verify: a “.xxh” list holds "
              "xxHash64 digests of 16 digits");
    EXPECT_EQ(Manifest::readAnyChecksumListText("l.xxh", tiny + "bad\n").reason(),
              "1 of 1000001 lines could not be read (the first is line 1000001)");
}

TEST(ChecksumList, ReasonsComeInTheApplicationLanguage) {
    test::ScopedStrings strings({{"en", {}}, {"fr", {{"it records no files", "aucun fichier n’y figure"}}}}, "fr");
    if (EngineLocalization::appLanguage() != Language::fr) GTEST_SKIP() << "French is not the application language";
    EXPECT_EQ(Manifest::readAnyChecksumListText("a.md5", "\n").reason(), "aucun fichier n’y figure");
}

TEST(ChecksumList, OversizedFilesAreRefusedBeforeReading) {
    TempDir dir;
    const auto path = dir.write("huge.md5", "");
    // Sparse: nothing is allocated on disk or in memory.
    fs::resize_file(path, Manifest::maxListBytes + 1);
    EXPECT_EQ(Manifest::readAnyChecksumList(path).reason(), "the file could not be read as UTF-8 text");
}

// ---- with the command-line digest tools ----

namespace {

struct ToolCase {
    ChecksumKind kind;
    std::string tool;
    std::vector<std::string> checkArgs;
    bool escapes;  // the tool reads lines escaped with a leading backslash
};

const std::vector<std::pair<std::string, std::string>> toolTree = {
    {"clip one.mov", "first clip"},
    {"sub folder/Café ümlaut.wav", std::string(5000, 'w')},
    {"sub folder/日本語 名前.txt", ""},
    {"A001C002_240101.mxf", "data\nwith\nlines"},
};

}  // namespace

TEST(ChecksumList, DigestToolsAcceptTheListsWeWrite) {
    const ToolCase cases[] = {
        {ChecksumKind::md5, "md5sum", {"-c", "--strict"}, true},
        {ChecksumKind::sha1, "sha1sum", {"-c", "--strict"}, true},
        {ChecksumKind::xxh64, "xxhsum", {"-c", "--strict"}, false},
        {ChecksumKind::xxh128, "xxhsum", {"-c", "--strict"}, false},
    };
    int ran = 0;
    for (const auto& c : cases) {
        const auto tool = test::findTool(c.tool);
        if (!tool) continue;
        ++ran;
        TempDir dir;
        auto files = toolTree;
        if (c.escapes) files.push_back({"back\\slash.mov", "b"});
        const auto entries = hashTree(dir, files, c.kind);
        const auto name = Manifest::writeChecksumList(dir.path(), "tree", c.kind, entries);
        ASSERT_TRUE(name);
        std::vector<std::string> args = {tool->string()};
        args.insert(args.end(), c.checkArgs.begin(), c.checkArgs.end());
        args.push_back(*name);
        const auto run = test::runTool(args, dir.path());
        EXPECT_EQ(run.exitCode, 0) << c.tool << " on " << *name << ":\n" << run.output << run.errors << dir.read(*name);

        // A damaged file is caught by the tool through our list.
        dir.write("clip one.mov", "changed");
        EXPECT_NE(test::runTool(args, dir.path()).exitCode, 0) << c.tool;
    }
    if (ran == 0) GTEST_SKIP() << "none of md5sum, sha1sum, xxhsum is installed (packages coreutils, xxhash)";
}

TEST(ChecksumList, ListsTheDigestToolsWriteReadBack) {
    const ToolCase cases[] = {
        {ChecksumKind::md5, "md5sum", {"-b"}, true},
        {ChecksumKind::sha1, "sha1sum", {"-b"}, true},
    };
    int ran = 0;
    for (const auto& c : cases) {
        const auto tool = test::findTool(c.tool);
        if (!tool) continue;
        ++ran;
        TempDir dir;
        auto files = toolTree;
        files.push_back({"back\\slash.mov", "b"});
        files.push_back({"new\nline.mov", "n"});
        const auto expected = hashTree(dir, files, c.kind);

        std::vector<std::string> args = {tool->string()};
        args.insert(args.end(), c.checkArgs.begin(), c.checkArgs.end());
        for (const auto& [rel, bytes] : files) args.push_back(rel);
        const auto run = test::runTool(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto read = Manifest::readAnyChecksumListText("tool." + std::string(c.kind.checksumExtension()), run.output);
        ASSERT_TRUE(read.isParsed()) << c.tool << ": " << read.reason().value_or("") << "\n" << run.output;
        EXPECT_EQ(read.value()->entries, expected) << c.tool;
    }
    if (ran == 0) GTEST_SKIP() << "neither md5sum nor sha1sum is installed (package coreutils)";
}

TEST(ChecksumList, XxhsumListsReadBackInTheStarForm) {
    // xxhsum writes only the two-space form, which this reader refuses as it must; its check
    // mode takes the star form, so a list turned into it must read back whole.
    const auto tool = test::findTool("xxhsum");
    if (!tool) GTEST_SKIP() << "xxhsum is not installed (package xxhash)";
    using Flag = std::pair<ChecksumKind, std::string>;
    for (const auto& [kind, flag] : {Flag{ChecksumKind::xxh64, "-H1"}, Flag{ChecksumKind::xxh128, "-H2"}}) {
        TempDir dir;
        const auto expected = hashTree(dir, toolTree, kind);
        std::vector<std::string> args = {tool->string(), flag};
        for (const auto& [rel, bytes] : toolTree) args.push_back(rel);
        const auto run = test::runTool(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string name = "tool." + std::string(kind.checksumExtension());
        EXPECT_EQ(Manifest::readAnyChecksumListText(name, run.output).reason(),
                  fmt::format("{0} of {0} lines could not be read (the first is line 1)", toolTree.size()));

        std::string starred;
        std::size_t at = 0;
        while (at < run.output.size()) {
            const auto end = run.output.find('\n', at);
            std::string line = run.output.substr(at, end - at);
            const auto gap = line.find("  ");
            if (gap != std::string::npos) line.replace(gap, 2, " *");
            starred += line + "\n";
            at = end == std::string::npos ? run.output.size() : end + 1;
        }
        dir.write(name, starred);
        EXPECT_EQ(test::runTool({tool->string(), "-c", "--strict", name}, dir.path()).exitCode, 0) << starred;
        const auto read = Manifest::readAnyChecksumList(dir / name);
        ASSERT_TRUE(read.isParsed()) << read.reason().value_or("");
        EXPECT_EQ(read.value()->entries, expected);
    }
}
