#include "hashlists/ASCMHL.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "base/AsciiText.h"
#include "hashing/Hashing.h"
#include "hashlists/Manifest.h"
#include "text/UnicodeText.h"

namespace marlox::ASCMHL {
namespace {

void feed(StreamingHasher& hasher, const std::vector<std::uint8_t>& bytes) { hasher.update(bytes.data(), bytes.size()); }

// Hex text of any even length as bytes; nothing for text that is not hex.
std::vector<std::uint8_t> hexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return {};
    return digestBytes(hex, hex.size() / 2).value_or(std::vector<std::uint8_t>{});
}

// One directory while its tree is hashed. Nodes live in one arena and refer to their children
// by index; a child is always created after its parent, so walking the arena backwards hashes
// every child before its parent without recursion (paths from hostile lists can be deep).
struct DirNode {
    std::vector<std::pair<std::string, std::string>> files;  // last component, digest as given
    std::map<std::string, std::size_t> subdirs;
    std::string rel;
    std::string content;
    std::string structure;
};

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool endsTagName(char c) { return c == '>' || isXmlSpace(c); }

// Where the next opening tag of `tag` starts at or after `from`, and where its name ends.
std::optional<std::pair<std::size_t, std::size_t>> nextOpening(std::string_view text, std::string_view tag,
                                                               std::size_t from) {
    const std::string open = "<" + std::string(tag);
    for (std::size_t at = text.find(open, from); at != std::string_view::npos; at = text.find(open, at + open.size())) {
        const std::size_t after = at + open.size();
        if (after < text.size() && endsTagName(text[after])) return std::pair{at, after};
    }
    return std::nullopt;
}

// The block opening at the next opening tag from `from`, and where scanning goes on after it.
std::optional<std::pair<ElementBlock, std::size_t>> nextBlock(std::string_view text, std::string_view tag,
                                                              std::size_t from) {
    const auto opening = nextOpening(text, tag, from);
    if (!opening) return std::nullopt;
    const std::size_t gt = text.find('>', opening->second);
    if (gt == std::string_view::npos) return std::nullopt;
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t end = text.find(close, gt + 1);
    if (end == std::string_view::npos) return std::nullopt;
    ElementBlock block{text.substr(opening->first, gt - opening->first + 1), text.substr(gt + 1, end - gt - 1)};
    return std::pair{block, end + close.size()};
}

}  // namespace

std::string_view hashTag(HashAlgorithm algo) {
    switch (algo.value()) {
        case HashAlgorithm::xxh128: return "xxh128";
        case HashAlgorithm::xxh64: return "xxh64";
        case HashAlgorithm::md5: return "md5";
        case HashAlgorithm::sha1: return "sha1";
    }
    return "md5";
}

std::size_t digestByteCount(HashAlgorithm algo) {
    switch (algo.value()) {
        case HashAlgorithm::xxh128: return 16;
        case HashAlgorithm::xxh64: return 8;
        case HashAlgorithm::md5: return 16;
        case HashAlgorithm::sha1: return 20;
    }
    return 16;
}

std::optional<DirectoryHash> DirectoryHashTree::hash(std::string_view forRel) const {
    if (forRel.empty()) return root;
    for (const auto& directory : directories)
        if (directory.rel == forRel) return directory;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> digestBytes(std::string_view hex, std::size_t count) {
    if (hex.size() != count * 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int high = nibble(hex[2 * i]), low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::string digestOfParts(std::vector<std::string> parts, HashAlgorithm algo) {
    std::sort(parts.begin(), parts.end());
    auto hasher = Hashing::makeHasher(algo);
    for (const auto& part : parts) feed(*hasher, hexBytes(part));
    return hasher->finalizeHex();
}

std::string nameDigest(std::string_view name, std::string_view hexDigest, HashAlgorithm algo) {
    auto hasher = Hashing::makeHasher(algo);
    hasher->update(name);
    feed(*hasher, hexBytes(hexDigest));
    return hasher->finalizeHex();
}

std::optional<DirectoryHashTree> directoryHashes(const std::vector<ChecksumEntry>& entries, HashAlgorithm algo,
                                                 const std::vector<std::string>& folders) {
    const std::size_t byteCount = digestByteCount(algo);
    std::vector<DirNode> nodes(1);
    std::size_t pathBytes = 0;
    // The node of the first `count` components of a path, made with its missing ancestors; none
    // past the limits.
    const auto nodeFor = [&](const std::vector<std::string_view>& components,
                             std::size_t count) -> std::optional<std::size_t> {
        std::size_t node = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name(components[i]);
            const auto found = nodes[node].subdirs.find(name);
            if (found != nodes[node].subdirs.end()) {
                node = found->second;
                continue;
            }
            DirNode child;
            child.rel = nodes[node].rel.empty() ? name : nodes[node].rel + "/" + name;
            pathBytes += child.rel.size();
            if (pathBytes > kMaxDirectoryPathBytes) return std::nullopt;
            nodes.push_back(std::move(child));
            nodes[node].subdirs.emplace(name, nodes.size() - 1);
            node = nodes.size() - 1;
        }
        return node;
    };
    const auto componentsOf = [](std::string_view rest) {
        std::vector<std::string_view> components;
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view component = rest.substr(0, slash);
            if (!component.empty()) components.push_back(component);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        return components;
    };
    for (const auto& entry : entries) {
        const std::vector<std::string_view> components = componentsOf(entry.rel);
        if (components.empty()) continue;
        if (!digestBytes(entry.hash, byteCount) || components.size() > kMaxDirectoryDepth) return std::nullopt;
        const auto node = nodeFor(components, components.size() - 1);
        if (!node) return std::nullopt;
        nodes[*node].files.emplace_back(std::string(components.back()), entry.hash);
    }
    for (const auto& folder : folders) {
        const std::vector<std::string_view> components = componentsOf(folder);
        // As deep as the folder of a file at the deepest depth allowed, no deeper.
        if (components.size() >= kMaxDirectoryDepth || !nodeFor(components, components.size())) return std::nullopt;
    }

    for (std::size_t i = nodes.size(); i-- > 0;) {
        DirNode& node = nodes[i];
        std::vector<std::string> contentParts, structureParts;
        for (const auto& [name, childIndex] : node.subdirs) {
            const DirNode& child = nodes[childIndex];
            contentParts.push_back(child.content);
            structureParts.push_back(nameDigest(name, child.structure, algo));
        }
        for (const auto& [name, digest] : node.files) {
            contentParts.push_back(digest);
            structureParts.push_back(nameDigest(name, digest, algo));
        }
        node.content = digestOfParts(std::move(contentParts), algo);
        node.structure = digestOfParts(std::move(structureParts), algo);
    }

    DirectoryHashTree tree;
    tree.algorithm = algo;
    tree.root = DirectoryHash{"", nodes[0].content, nodes[0].structure};
    tree.directories.reserve(nodes.size() - 1);
    for (std::size_t i = 1; i < nodes.size(); ++i)
        tree.directories.push_back(DirectoryHash{std::move(nodes[i].rel), nodes[i].content, nodes[i].structure});
    sortByRel(tree.directories);
    return tree;
}

std::vector<std::size_t> textOrder(const std::vector<std::string_view>& keys) {
    // Composed forms only where they can differ from the text itself.
    std::vector<std::string> composed(keys.size());
    std::vector<bool> isComposed(keys.size(), false);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (AsciiText::isAscii(keys[i])) continue;
        composed[i] = UnicodeText::nfc(keys[i]);
        isComposed[i] = true;
    }
    auto key = [&](std::size_t i) -> std::string_view { return isComposed[i] ? composed[i] : keys[i]; };
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

// MARK: Text scanning

std::vector<ElementBlock> elementBlocks(std::string_view text, std::string_view tag) {
    std::vector<ElementBlock> blocks;
    std::size_t from = 0;
    while (auto next = nextBlock(text, tag, from)) {
        blocks.push_back(next->first);
        from = next->second;
    }
    return blocks;
}

std::optional<ElementBlock> firstElementBlock(std::string_view text, std::string_view tag) {
    if (auto next = nextBlock(text, tag, 0)) return next->first;
    return std::nullopt;
}

std::int64_t openingTagCount(std::string_view text, std::string_view tag) {
    std::int64_t count = 0;
    std::size_t from = 0;
    while (auto opening = nextOpening(text, tag, from)) {
        ++count;
        from = opening->second;
    }
    return count;
}

std::optional<std::map<std::string, std::string>> attributes(std::string_view tag) {
    std::map<std::string, std::string> result;
    std::size_t at = 0;
    const std::size_t n = tag.size();
    if (n == 0 || tag[0] != '<') return std::nullopt;
    for (at = 1; at < n && !isXmlSpace(tag[at]) && tag[at] != '/' && tag[at] != '>'; ++at) {}
    if (at == n) return std::nullopt;
    auto skipSpace = [&] {
        while (at < n && isXmlSpace(tag[at])) ++at;
    };
    for (;;) {
        skipSpace();
        if (at == n) return std::nullopt;
        if (tag[at] == '/' || tag[at] == '>') return result;
        const std::size_t nameStart = at;
        while (at < n && !isXmlSpace(tag[at]) && tag[at] != '=' && tag[at] != '/' && tag[at] != '>') ++at;
        if (at == n) return std::nullopt;
        std::string name(tag.substr(nameStart, at - nameStart));
        skipSpace();
        if (at == n || tag[at] != '=') return std::nullopt;
        ++at;
        skipSpace();
        if (at == n || (tag[at] != '"' && tag[at] != '\'')) return std::nullopt;
        const char quote = tag[at++];
        const std::size_t valueEnd = tag.find(quote, at);
        if (valueEnd == std::string_view::npos) return std::nullopt;
        if (result.contains(name)) return std::nullopt;
        result.emplace(std::move(name), Manifest::xmlUnescaped(tag.substr(at, valueEnd - at)));
        at = valueEnd + 1;
    }
}

std::optional<std::string> attribute(std::string_view name, std::string_view openTag) {
    auto all = attributes(openTag);
    if (!all) return std::nullopt;
    const auto found = all->find(std::string(name));
    if (found == all->end()) return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> parseSignedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed with its sign so that the most negative value fits.
    const std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (ec != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

}  // namespace marlox::ASCMHL
