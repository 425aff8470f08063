// Checksum lists: "digest *path" lines in the binary-mode form of md5sum, sha1sum and xxhsum.
#include <algorithm>
#include <map>

#include "base/AsciiText.h"
#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashlists/Manifest.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox::Manifest {
namespace {

// Extension (lower case) to the kind of list it names; C4 lists have no copy algorithm.
const std::map<std::string, ChecksumKind, std::less<>>& kindsByExtension() {
    static const auto table = [] {
        std::map<std::string, ChecksumKind, std::less<>> t;
        for (const ChecksumKind kind : ChecksumKind::allCases()) t.emplace(kind.checksumExtension(), kind);
        return t;
    }();
    return table;
}

const std::map<std::string, HashAlgorithm, std::less<>>& algorithmsByExtension() {
    static const auto table = [] {
        std::map<std::string, HashAlgorithm, std::less<>> t;
        for (const HashAlgorithm algo : HashAlgorithm::allCases()) t.emplace(algo.checksumExtension(), algo);
        return t;
    }();
    return table;
}


bool onlySpacesAndTabs(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string checksumListName(std::string_view base, HashAlgorithm algo) {
    return std::string(base) + "." + std::string(algo.checksumExtension());
}

std::string checksumListName(std::string_view base, ChecksumKind kind) {
    return std::string(base) + "." + std::string(kind.checksumExtension());
}

Escaped escapedListPath(std::string_view path) {
    if (path.find_first_of("\\\n\r") == std::string_view::npos) return {std::string(path), false};
    Escaped out{{}, true};
    out.text.reserve(path.size() + 8);
    for (const char c : path) {
        switch (c) {
            case '\n': out.text += "\\n"; break;
            case '\r': out.text += "\\r"; break;
            case '\\': out.text += "\\\\"; break;
            default: out.text.push_back(c);
        }
    }
    return out;
}

std::string unescapedListPath(std::string_view path) {
    if (path.find('\\') == std::string_view::npos) return std::string(path);
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size()) {
            const char next = path[i + 1];
            if (next == 'n' || next == 'r' || next == '\\') {
                out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\\');
                ++i;
                continue;
            }
        }
        out.push_back(path[i]);
    }
    return out;
}

ManifestBody makeChecksumList(ChecksumKind, const std::vector<ChecksumEntry>& entries) {
    ManifestBody body;
    std::size_t size = 1;
    for (const auto& entry : entries) size += entry.hash.size() + entry.rel.size() + 4;
    body.text.reserve(size);
    for (const ChecksumEntry* entry : sortedByPath(entries)) {
        const Escaped path = escapedListPath(entry->rel);
        if (path.escaped) {
            body.escapedPaths.push_back(entry->rel);
            body.text.push_back('\\');
        }
        body.text += entry->hash;
        body.text += " *";
        body.text += path.text;
        body.text.push_back('\n');
    }
    if (entries.empty()) body.text = "\n";
    return body;
}

ManifestBody makeChecksumList(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries) {
    return makeChecksumList(ChecksumKind(algo), entries);
}

std::string checksumListBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries) {
    return makeChecksumList(algo, entries).text;
}

std::optional<std::string> writeChecksumList(const std::filesystem::path& destPath,
                                             const std::optional<std::string>& name, ChecksumKind kind,
                                             const std::vector<ChecksumEntry>& entries) {
    const std::string fileName = checksumListName(listBaseName(destPath, name), kind);
    if (!storeListFile(destPath, fileName, makeChecksumList(kind, entries).text)) return std::nullopt;
    return fileName;
}

std::optional<std::string> writeChecksumList(const std::filesystem::path& destPath,
                                             const std::optional<std::string>& name, HashAlgorithm algo,
                                             const std::vector<ChecksumEntry>& entries) {
    return writeChecksumList(destPath, name, ChecksumKind(algo), entries);
}

namespace {

// The first entry whose digest has the wrong number of digits for its list.
struct WrongLength {
    std::string rel;
    std::int64_t digits = 0;
};

// The line scan. With `wantedDigits` set (and `wrongLength` given) it also finds the first
// digest of another length, and keeps entries only while the list can still be accepted, so
// that a hostile file of short lines costs counts, not memory.
ChecksumLines scanLines(std::string_view text, ChecksumKind kind, std::optional<std::size_t> wantedDigits,
                        std::optional<WrongLength>* wrongLength, std::int64_t* entryCount) {
    ChecksumLines out;
    std::int64_t lineNumber = 0, entries = 0;
    std::size_t at = 0;
    bool more = true;
    while (more) {
        const std::size_t end = text.find_first_of("\r\n", at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end == std::string_view::npos) {
            more = false;
        } else {
            at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        ++lineNumber;

        if (onlySpacesAndTabs(line) || line.front() == ';' || line.front() == '#') continue;
        ++out.countedLines;
        const bool escapedLine = line.front() == '\\';
        if (escapedLine) line.remove_prefix(1);

        const auto bad = [&] {
            if (out.badLines++ == 0) out.firstBadLine = lineNumber;
            if (wantedDigits) out.entries = {};
        };
        const std::size_t marker = line.find(" *");
        if (marker == std::string_view::npos) {
            bad();
            continue;
        }
        const std::string digest = UnicodeText::trimHorizontal(line.substr(0, marker));
        const std::string_view path = line.substr(marker + 2);
        const bool wellFormed = kind == ChecksumKind::c4
                                    ? kind.isWellFormedDigest(digest)
                                    : std::all_of(digest.begin(), digest.end(), AsciiText::isHexDigit);
        if (digest.empty() || !wellFormed || path.empty()) {
            bad();
            continue;
        }

        ++entries;
        const auto relOf = [&] {
            if (escapedLine) return unescapedListPath(path);
            std::string rel(path);
            std::replace(rel.begin(), rel.end(), '\\', '/');
            return rel;
        };
        if (wantedDigits) {
            if (out.badLines > 0 || *wrongLength) continue;  // refused already: only counting now
            if (digest.size() != *wantedDigits) {
                *wrongLength = WrongLength{relOf(), static_cast<std::int64_t>(digest.size())};
                out.entries = {};
                continue;
            }
        }
        out.entries.push_back(
            {relOf(), kind == ChecksumKind::c4 ? std::string(digest) : AsciiText::lowercased(digest), 0, 0});
    }
    if (entryCount) *entryCount = entries;
    return out;
}

}  // namespace

ChecksumLines parseChecksumLines(std::string_view text, ChecksumKind kind) {
    return scanLines(text, kind, std::nullopt, nullptr, nullptr);
}

ManifestRead<ChecksumListContents> readAnyChecksumListText(std::string_view fileName, std::string_view bytes) {
    using Read = ManifestRead<ChecksumListContents>;
    const std::string ext = lowerExtension(fileName);
    const auto found = kindsByExtension().find(ext);
    if (found == kindsByExtension().end())
        return Read::unreadable(reasonText("“.%@” is not a checksum-list extension this app reads", {ext}));
    const ChecksumKind kind = found->second;
    if (!Utf8::isValid(bytes)) return Read::unreadable(reasonText("the file could not be read as UTF-8 text"));

    // C4 IDs have their length checked with their form, line by line.
    const auto digits = kind == ChecksumKind::c4 ? std::nullopt
                                                 : std::optional(static_cast<std::size_t>(kind.digestLength()));
    std::optional<WrongLength> wrongLength;
    std::int64_t entryCount = 0;
    ChecksumLines lines = scanLines(bytes, kind, digits, &wrongLength, &entryCount);
    if (lines.badLines > 0)
        return Read::unreadable(reasonText("%lld of %lld lines could not be read (the first is line %lld)",
                                           {lines.badLines, lines.countedLines, lines.firstBadLine}));
    if (entryCount == 0) return Read::unreadable(reasonText("it records no files"));
    if (wrongLength)
        return Read::unreadable(reasonText(
            "%@ is recorded in a %lld-digit digest, which this app cannot verify: a “.%@” list holds %@ "
            "digests of %lld digits",
            {Bidi::isolated(wrongLength->rel), wrongLength->digits, ext, kind.displayName(),
             static_cast<std::int64_t>(*digits)}));
    return Read::parsed({kind, std::string(fileName), std::move(lines.entries)});
}

ManifestRead<ChecksumListContents> readAnyChecksumList(const std::filesystem::path& at) {
    const std::string fileName = at.filename().string();
    // An unknown extension is refused before anything is read.
    if (!kindsByExtension().contains(lowerExtension(fileName))) return readAnyChecksumListText(fileName, {});
    const auto bytes = FileIO::readWhole(at, maxListBytes);
    if (!bytes)
        return ManifestRead<ChecksumListContents>::unreadable(reasonText("the file could not be read as UTF-8 text"));
    return readAnyChecksumListText(fileName, *bytes);
}

std::optional<ChecksumListContents> parseAnyChecksumList(const std::filesystem::path& at) {
    return readAnyChecksumList(at).value();
}

std::optional<ManifestContents> parseChecksumList(const std::filesystem::path& at) {
    const auto algo = algorithmsByExtension().find(lowerExtension(at.filename().string()));
    if (algo == algorithmsByExtension().end()) return std::nullopt;
    auto contents = readAnyChecksumList(at).value();
    if (!contents) return std::nullopt;
    return ManifestContents{algo->second, std::move(contents->file), std::move(contents->entries)};
}

}  // namespace marlox::Manifest
