#pragma once
// ASC MHL 2.0: the fixed names of the format, the directory hashes of a delivered tree
// (computed from the per-file digests alone), and the small XML text scanner that the
// generation and chain readers share. Pure functions over plain values; any thread.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"

namespace marlox::ASCMHL {

// XML namespace of generation documents (`namespace` is a C++ keyword).
inline constexpr std::string_view xmlNamespace = "urn:ASC:MHL:v2.0";
inline constexpr std::string_view chainNamespace = "urn:ASC:MHL:DIRECTORY:v2.0";
// The history folder inside a delivered folder, and its chain file.
inline constexpr std::string_view dirName = "ascmhl";
inline constexpr std::string_view chainFileName = "ascmhl_chain.xml";

// Hash element written for a copy algorithm: "xxh128", "xxh64", "md5", "sha1".
std::string_view hashTag(HashAlgorithm algo);
// Hash element names the generation reader looks for, in the order it looks.
inline constexpr std::array<std::string_view, 6> readableHashTags = {"c4", "xxh128", "xxh3", "xxh64", "sha1", "md5"};
// Bytes of one digest of the algorithm: 16, 8, 16, 20.
std::size_t digestByteCount(HashAlgorithm algo);

struct DirectoryHash {
    std::string rel;  // relative to the tree's root, "/" between components; empty for the root
    std::string content;
    std::string structure;
    friend bool operator==(const DirectoryHash&, const DirectoryHash&) = default;
};

struct DirectoryHashTree {
    HashAlgorithm algorithm = HashAlgorithm::xxh128;
    DirectoryHash root;
    // Every directory below the root, empty ones included, ascending by `rel`.
    std::vector<DirectoryHash> directories;

    // The root for the empty path, else the directory of exactly that path.
    std::optional<DirectoryHash> hash(std::string_view forRel) const;
    friend bool operator==(const DirectoryHashTree&, const DirectoryHashTree&) = default;
};

// Limits on the tree a list of paths may describe; lists read from hostile files could otherwise
// ask for unbounded depth or for directory paths whose total size grows with its square.
inline constexpr std::size_t kMaxDirectoryDepth = 1024;
inline constexpr std::size_t kMaxDirectoryPathBytes = 256u << 20;

// Content and structure hashes of every directory of the entries' tree (only `rel` and `hash`
// are used) and of every folder of `folders` (paths below the root, so an empty folder has its
// hashes too: those of no parts at all, as the format's reference tool computes them). None
// when a digest is not hex text of the algorithm's size, or when the tree is deeper or its
// directory paths longer in total than the limits above.
std::optional<DirectoryHashTree> directoryHashes(const std::vector<ChecksumEntry>& entries, HashAlgorithm algo,
                                                 const std::vector<std::string>& folders = {});

// The digest of the bytes of the hex texts, sorted as text and fed to one fresh hasher.
std::string digestOfParts(std::vector<std::string> parts, HashAlgorithm algo);
// The digest of the name's UTF-8 bytes followed directly by the bytes of a hex digest.
std::string nameDigest(std::string_view name, std::string_view hexDigest, HashAlgorithm algo);
// Exactly 2 × count hex digits of either case, read in pairs; none otherwise.
std::optional<std::vector<std::uint8_t>> digestBytes(std::string_view hex, std::size_t count);

// MARK: Text scanning. Tags are matched as exact, case-sensitive text; namespaces are ignored.

// One element found in a text. Both views point into the scanned text.
struct ElementBlock {
    std::string_view openTag;  // from its "<" to its ">" inclusive
    std::string_view inner;    // between the opening tag and the first matching closing tag
};

// Every element named `tag`, in order. "<" + tag must be followed by ">", a space, LF, TAB or CR
// (so "hashes" never matches "hash"); a block ends at the first closing tag. Scanning stops at
// an opening tag with no ">" or no closing tag after it.
std::vector<ElementBlock> elementBlocks(std::string_view text, std::string_view tag);
// The first block elementBlocks would give.
std::optional<ElementBlock> firstElementBlock(std::string_view text, std::string_view tag);
// Places where "<" + tag is followed by ">" or XML white space.
std::int64_t openingTagCount(std::string_view text, std::string_view tag);
// The attributes of an opening tag, decoded; none when the tag is not well formed (unquoted or
// unterminated value, a repeated name, no closing ">" or "/").
std::optional<std::map<std::string, std::string>> attributes(std::string_view openTag);
std::optional<std::string> attribute(std::string_view name, std::string_view openTag);

// Indices of `keys` in ascending order of the standard text comparison (Unicode scalars of the
// canonically composed forms; ASCII sorts bytewise), equal keys in their given order.
std::vector<std::size_t> textOrder(const std::vector<std::string_view>& keys);

// `items` stably sorted by their `rel` in that order.
template <class T>
void sortByRel(std::vector<T>& items) {
    std::vector<std::string_view> keys;
    keys.reserve(items.size());
    for (const auto& item : items) keys.push_back(item.rel);
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : textOrder(keys)) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

// An optional "+" or "-" and decimal digits only, within signed 64 bits.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

}  // namespace marlox::ASCMHL
