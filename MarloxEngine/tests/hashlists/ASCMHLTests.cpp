#include "hashing/Hashing.h"
#include "hashlists/ASCMHL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marlox;

namespace {

std::string bytesOf(std::string_view hex) {
    const auto bytes = ASCMHL::digestBytes(hex, hex.size() / 2);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string md5(std::string_view bytes) {
    MD5Hasher hasher;
    hasher.update(bytes);
    return hasher.finalizeHex();
}

ChecksumEntry entry(std::string rel, std::string hash) { return ChecksumEntry{std::move(rel), std::move(hash), 0, 0}; }

const std::string kDigestA = "0123456789abcdef0123456789abcdef";
const std::string kDigestB = "fedcba9876543210fedcba9876543210";

}  // namespace

// MARK: Directory hashes

TEST(ASCMHLDirectoryHashes, OneSubdirectoryFollowsTheFormatsDefinition) {
    const auto tree = ASCMHL::directoryHashes({entry("Clips/b.mov", kDigestB), entry("Clips/a.mov", kDigestA)},
                                              HashAlgorithm::md5);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->directories.size(), 1u);
    const auto& clips = tree->directories[0];
    EXPECT_EQ(clips.rel, "Clips");

    // Worked out independently: parts sorted as hex text, fed as bytes.
    EXPECT_EQ(clips.content, md5(bytesOf(kDigestA) + bytesOf(kDigestB)));
    const std::string partA = md5("a.mov" + bytesOf(kDigestA)), partB = md5("b.mov" + bytesOf(kDigestB));
    EXPECT_EQ(clips.structure, md5(bytesOf(std::min(partA, partB)) + bytesOf(std::max(partA, partB))));

    EXPECT_EQ(tree->root.rel, "");
    EXPECT_EQ(tree->root.content, md5(bytesOf(clips.content)));
    EXPECT_EQ(tree->root.structure, md5(bytesOf(md5("Clips" + bytesOf(clips.structure)))));
    EXPECT_EQ(tree->algorithm, HashAlgorithm::md5);
}

TEST(ASCMHLDirectoryHashes, RenamesChangeOnlyStructureHashesUpTheTree) {
    const auto before = ASCMHL::directoryHashes(
        {entry("A/B/one.mov", kDigestA), entry("A/B/two.mov", kDigestB), entry("A/other.wav", kDigestA)},
        HashAlgorithm::md5);
    const auto swapped = ASCMHL::directoryHashes(
        {entry("A/B/one.mov", kDigestB), entry("A/B/two.mov", kDigestA), entry("A/other.wav", kDigestA)},
        HashAlgorithm::md5);
    ASSERT_TRUE(before && swapped);
    EXPECT_EQ(before->root.content, swapped->root.content);
    EXPECT_NE(before->root.structure, swapped->root.structure);
    for (const char* rel : {"A", "A/B"}) {
        EXPECT_EQ(before->hash(rel)->content, swapped->hash(rel)->content) << rel;
        EXPECT_NE(before->hash(rel)->structure, swapped->hash(rel)->structure) << rel;
    }
}

TEST(ASCMHLDirectoryHashes, IdenticalFilesEachCount) {
    const auto one = ASCMHL::directoryHashes({entry("a", kDigestA)}, HashAlgorithm::md5);
    const auto two = ASCMHL::directoryHashes({entry("a", kDigestA), entry("b", kDigestA)}, HashAlgorithm::md5);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(two->root.content, md5(bytesOf(kDigestA) + bytesOf(kDigestA)));
    EXPECT_NE(one->root.content, two->root.content);
}

TEST(ASCMHLDirectoryHashes, AnyMalformedDigestGivesNothing) {
    const std::vector<std::pair<HashAlgorithm, std::string>> bad = {
        {HashAlgorithm::md5, kDigestA.substr(1)},                     // one digit short
        {HashAlgorithm::md5, "0123456789abcdef0123456789abcdeg"},     // not hex
        {HashAlgorithm::xxh64, kDigestA},                             // another algorithm's length
        {HashAlgorithm::sha1, ""},
    };
    for (const auto& [algo, digest] : bad)
        EXPECT_FALSE(ASCMHL::directoryHashes({entry("ok", kDigestA.substr(0, 2 * ASCMHL::digestByteCount(algo))),
                                              entry("x/bad", digest)},
                                             algo))
            << digest;
    // Upper case is hex too.
    EXPECT_TRUE(ASCMHL::directoryHashes({entry("x", "0123456789ABCDEF0123456789ABCDEF")}, HashAlgorithm::md5));
}

TEST(ASCMHLDirectoryHashes, NoEntriesHashNothing) {
    const struct {
        HashAlgorithm algo;
        std::string emptyDigest;
    } cases[] = {
        {HashAlgorithm::md5, "d41d8cd98f00b204e9800998ecf8427e"},
        {HashAlgorithm::sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {HashAlgorithm::xxh64, "ef46db3751d8e999"},
        {HashAlgorithm::xxh128, "99aa06d3014798d86001c324468d497f"},
    };
    for (const auto& c : cases) {
        const auto tree = ASCMHL::directoryHashes({}, c.algo);
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->root, (ASCMHL::DirectoryHash{"", c.emptyDigest, c.emptyDigest}));
        EXPECT_TRUE(tree->directories.empty());
    }
}

TEST(ASCMHLDirectoryHashes, LooksUpDirectoriesExactly) {
    const auto tree = ASCMHL::directoryHashes({entry("Card/Clip/a.mov", kDigestA)}, HashAlgorithm::md5);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->hash(""), tree->root);
    ASSERT_TRUE(tree->hash("Card/Clip"));
    EXPECT_EQ(tree->hash("Card/Clip")->rel, "Card/Clip");
    EXPECT_FALSE(tree->hash("card"));
    EXPECT_FALSE(tree->hash("Card/Clip/a.mov"));
    EXPECT_FALSE(tree->hash("Elsewhere"));
}

TEST(ASCMHLDirectoryHashes, DirectoriesAreSortedAndOnlyThoseHoldingFiles) {
    const auto tree = ASCMHL::directoryHashes(
        {entry("b/z.mov", kDigestA), entry("a/b/c/x", kDigestB), entry("//a//y/", kDigestA), entry("", "junk"),
         entry("é/1", kDigestA), entry("e\u0301z/1", kDigestA)},
        HashAlgorithm::md5);
    ASSERT_TRUE(tree);
    std::vector<std::string> rels;
    for (const auto& d : tree->directories) rels.push_back(d.rel);
    // "e" + combining acute composes to "é", which sorts after "b"; "a/y" is a file of "a".
    EXPECT_EQ(rels, (std::vector<std::string>{"a", "a/b", "a/b/c", "b", "é", "e\u0301z"}));
}

// The hashes the format's reference tool wrote for the tree A/empty/, A/x.txt ("hi\n"),
// B/y.txt ("yo\n"): an empty folder has hashes of its own, and they count in every ancestor.
TEST(ASCMHLDirectoryHashes, AnEmptyFolderIsHashedAsTheReferenceToolHashesIt) {
    const std::vector<ChecksumEntry> files = {entry("A/x.txt", "d50463dd92503d34"),
                                              entry("B/y.txt", "26a1c354a028bfe7")};
    const auto tree = ASCMHL::directoryHashes(files, HashAlgorithm::xxh64, {"B", "A/empty", "A"});
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->root, (ASCMHL::DirectoryHash{"", "1f8ba1ca8dff5c0b", "0ef6ad6d4881814a"}));
    EXPECT_EQ(tree->directories,
              (std::vector<ASCMHL::DirectoryHash>{{"A", "62ec027d48cdf45d", "7cffbb34dc8f1653"},
                                                  {"A/empty", "ef46db3751d8e999", "ef46db3751d8e999"},
                                                  {"B", "89ea1ec4829061f8", "8dbd9a6441f935b2"}}));
    // Without the empty folder every ancestor differs from what the tool recorded.
    const auto without = ASCMHL::directoryHashes(files, HashAlgorithm::xxh64);
    ASSERT_TRUE(without);
    EXPECT_NE(without->root, tree->root);
    EXPECT_NE(without->hash("A"), tree->hash("A"));
    EXPECT_EQ(without->hash("B"), tree->hash("B"));
    // A folder named twice, or named by a file's path too, is one folder.
    EXPECT_EQ(ASCMHL::directoryHashes(files, HashAlgorithm::xxh64, {"A/empty/", "A//empty", "A", "B"}), tree);
}

TEST(ASCMHLDirectoryHashes, HostileDepthIsRefusedNotFollowed) {
    auto deep = [](std::size_t depth) {
        std::string rel;
        for (std::size_t i = 0; i < depth; ++i) rel += "d/";
        return rel + "file";
    };
    const auto deepest = ASCMHL::directoryHashes({entry(deep(ASCMHL::kMaxDirectoryDepth - 1), kDigestA)},
                                                 HashAlgorithm::md5);
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->directories.size(), ASCMHL::kMaxDirectoryDepth - 1);
    EXPECT_FALSE(ASCMHL::directoryHashes({entry(deep(ASCMHL::kMaxDirectoryDepth), kDigestA)}, HashAlgorithm::md5));
    EXPECT_FALSE(ASCMHL::directoryHashes({entry(deep(200000), kDigestA)}, HashAlgorithm::md5));
    // Folders named on their own are held to the same depth.
    const std::string deepFolder = deep(ASCMHL::kMaxDirectoryDepth - 1);
    const std::string tooDeepFolder = deep(ASCMHL::kMaxDirectoryDepth);
    EXPECT_TRUE(ASCMHL::directoryHashes({}, HashAlgorithm::md5, {deepFolder.substr(0, deepFolder.size() - 5)}));
    EXPECT_FALSE(ASCMHL::directoryHashes({}, HashAlgorithm::md5, {tooDeepFolder.substr(0, tooDeepFolder.size() - 5)}));

    // Many distinct deep branches: the directory paths alone would need gigabytes.
    std::vector<ChecksumEntry> branches;
    const std::string longName(200, 'n');
    std::string tail;
    for (int i = 0; i < 1000; ++i) tail += longName + "/";
    for (int i = 0; i < 20; ++i) branches.push_back(entry(std::to_string(i) + "/" + tail + "f", kDigestA));
    EXPECT_FALSE(ASCMHL::directoryHashes(branches, HashAlgorithm::md5));
}

TEST(ASCMHLDirectoryHashes, DigestsHaveTheAlgorithmsForm) {
    for (HashAlgorithm algo : HashAlgorithm::allCases()) {
        const std::string digest(2 * ASCMHL::digestByteCount(algo), 'a');
        const auto tree = ASCMHL::directoryHashes({entry("x/y", digest)}, algo);
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->root.content.size(), digest.size()) << algo.rawValue();
        EXPECT_EQ(tree->directories.at(0).structure.size(), digest.size()) << algo.rawValue();
    }
}

TEST(ASCMHLNames, FixedNames) {
    EXPECT_EQ(ASCMHL::hashTag(HashAlgorithm::xxh128), "xxh128");
    EXPECT_EQ(ASCMHL::hashTag(HashAlgorithm::xxh64), "xxh64");
    EXPECT_EQ(ASCMHL::hashTag(HashAlgorithm::md5), "md5");
    EXPECT_EQ(ASCMHL::hashTag(HashAlgorithm::sha1), "sha1");
    EXPECT_EQ(ASCMHL::readableHashTags[0], "c4");
    EXPECT_EQ(ASCMHL::readableHashTags[5], "md5");
}

// MARK: Scanning

TEST(ASCMHLScanning, FindsElementsByWholeTagName) {
    const std::string text =
        "<hashlist><hashes><hash>one</hash><hash a=\"1\">two</hash><hash\n>three</hash><hash/><hashX>no</hashX>"
        "</hashes></hashlist>";
    const auto blocks = ASCMHL::elementBlocks(text, "hash");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].openTag, "<hash>");
    EXPECT_EQ(blocks[0].inner, "one");
    EXPECT_EQ(blocks[1].openTag, "<hash a=\"1\">");
    EXPECT_EQ(blocks[2].inner, "three");
    EXPECT_EQ(ASCMHL::openingTagCount(text, "hash"), 3);
}

TEST(ASCMHLScanning, StopsAtAnElementWithoutEnd) {
    EXPECT_EQ(ASCMHL::elementBlocks("<p>a</p><p>b<p>c</p>", "p").size(), 2u);  // nested: ends at first close
    EXPECT_EQ(ASCMHL::elementBlocks("<p>a</p><p>cut", "p").size(), 1u);
    EXPECT_EQ(ASCMHL::elementBlocks("<p>a</p><p x='1'", "p").size(), 1u);
    EXPECT_EQ(ASCMHL::openingTagCount("<p>a</p><p", "p"), 1);  // a match at the very end is not counted
    EXPECT_EQ(ASCMHL::openingTagCount("<p>a</p><p ", "p"), 2);
    EXPECT_FALSE(ASCMHL::firstElementBlock("nothing", "p"));
}

TEST(ASCMHLScanning, ReadsAttributesOfAnOpeningTag) {
    using Map = std::map<std::string, std::string>;
    const struct {
        std::string tag;
        std::optional<Map> expected;
    } cases[] = {
        {"<a>", Map{}},
        {"<a/>", Map{}},
        {"<a x=\"1\" y='2'>", Map{{"x", "1"}, {"y", "2"}}},
        {"<a\n\tx = \"1\"\r/>", Map{{"x", "1"}}},
        {"<a x=\"&amp;&lt;&#x41;\">", Map{{"x", "&<A"}}},
        {"<a x=\"it's\">", Map{{"x", "it's"}}},
        {"<a x=1>", std::nullopt},
        {"<a x=\"1\" x=\"2\">", std::nullopt},
        {"<a x=\"1\"", std::nullopt},
        {"<a x=\"1>", std::nullopt},
        {"<a x>", std::nullopt},
        {"<a", std::nullopt},
        {"a x=\"1\">", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ASCMHL::attributes(c.tag), c.expected) << c.tag;
    EXPECT_EQ(ASCMHL::attribute("y", "<a x=\"1\" y='2'>"), "2");
    EXPECT_FALSE(ASCMHL::attribute("z", "<a x=\"1\">"));
    EXPECT_FALSE(ASCMHL::attribute("x", "<a x=1>"));
}

TEST(ASCMHLScanning, SignedDecimals) {
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"0", 0}, {"+12", 12}, {"-7", -7}, {"007", 7}, {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt}, {"", std::nullopt},
        {"+", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"5.0", std::nullopt}, {"0x1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ASCMHL::parseSignedDecimal(text), expected) << text;
}

TEST(ASCMHLScanning, DigestBytes) {
    EXPECT_EQ(ASCMHL::digestBytes("00ff7A", 3), (std::vector<std::uint8_t>{0x00, 0xff, 0x7a}));
    EXPECT_FALSE(ASCMHL::digestBytes("00ff7", 3));
    EXPECT_FALSE(ASCMHL::digestBytes("00ff7g", 3));
    EXPECT_FALSE(ASCMHL::digestBytes("00ff7a00", 3));
}
