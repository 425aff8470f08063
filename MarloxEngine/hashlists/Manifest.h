#pragma once
// Hash lists that travel with the footage: checksum lists (one "digest *path" line per file, as
// command-line digest tools write them) and classic MHL 1.0 documents; their writers, their
// readers with the reasons they refuse a list, and the XML text rules both MHL formats share.
// Pure functions over plain values apart from the file reads and writes; any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"
#include "text/Clock.h"
#include "text/EngineText.h"
#include "text/ReadFailure.h"

namespace marlox {

// The complete text of a hash list as written, and the paths that another tool will not find
// because they had to be written escaped.
struct ManifestBody {
    std::string text;
    std::vector<std::string> escapedPaths;  // unescaped rel of each such entry, in written order

    bool isFaithful() const { return escapedPaths.empty(); }
    friend bool operator==(const ManifestBody&, const ManifestBody&) = default;
};

// A hash list as read: its contents, or why it cannot be used.
template <class Value>
class ManifestRead {
public:
    static ManifestRead parsed(Value value) { return ManifestRead(std::in_place_index<0>, std::move(value)); }
    static ManifestRead unreadable(EngineText reason) {
        return ManifestRead(std::in_place_index<1>, ReadFailure{std::move(reason)});
    }

    bool isParsed() const { return state_.index() == 0; }
    std::optional<Value> value() const& {
        if (const auto* v = std::get_if<0>(&state_)) return *v;
        return std::nullopt;
    }
    std::optional<Value> value() && {
        if (auto* v = std::get_if<0>(&state_)) return std::move(*v);
        return std::nullopt;
    }
    // Why the list cannot be used, in the application language; none when it was parsed.
    std::optional<std::string> reason() const {
        if (const auto* u = std::get_if<1>(&state_)) return u->reason.app();
        return std::nullopt;
    }
    friend bool operator==(const ManifestRead&, const ManifestRead&) = default;

private:
    template <std::size_t I, class T>
    ManifestRead(std::in_place_index_t<I> index, T&& payload) : state_(index, std::forward<T>(payload)) {}

    std::variant<Value, ReadFailure> state_;
};

// A hash list read as digests of a copy algorithm.
struct ManifestContents {
    HashAlgorithm algorithm;
    std::string file;  // the list's file name, last path component only
    std::vector<ChecksumEntry> entries;  // in file order
    friend bool operator==(const ManifestContents&, const ManifestContents&) = default;
};

// A checksum list of any kind, C4 included.
struct ChecksumListContents {
    ChecksumKind kind;
    std::string file;
    std::vector<ChecksumEntry> entries;  // in file order; size and mtimeMs are 0
    friend bool operator==(const ChecksumListContents&, const ChecksumListContents&) = default;
};

namespace Manifest {

// Hash lists larger than this are refused as unreadable instead of being read into memory.
inline constexpr std::uintmax_t maxListBytes = 256u * 1024 * 1024;

// A text as written, and whether part of it had to take an escaped form.
struct Escaped {
    std::string text;
    bool escaped = false;
    friend bool operator==(const Escaped&, const Escaped&) = default;
};

// ---- checksum lists ----

// base + "." + the extension of the algorithm or kind.
std::string checksumListName(std::string_view base, HashAlgorithm algo);
std::string checksumListName(std::string_view base, ChecksumKind kind);

// The list text: entries sorted by path, one "digest *path" line each, LF-terminated. The kind
// does not change the text.
ManifestBody makeChecksumList(ChecksumKind kind, const std::vector<ChecksumEntry>& entries);
ManifestBody makeChecksumList(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries);
std::string checksumListBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries);

// Writes the list into `destPath` as `name` (default: the folder's own name) plus the extension
// and answers the file name written; none on any failure, leaving an earlier list untouched.
std::optional<std::string> writeChecksumList(const std::filesystem::path& destPath,
                                             const std::optional<std::string>& name, HashAlgorithm algo,
                                             const std::vector<ChecksumEntry>& entries);
std::optional<std::string> writeChecksumList(const std::filesystem::path& destPath,
                                             const std::optional<std::string>& name, ChecksumKind kind,
                                             const std::vector<ChecksumEntry>& entries);

// Reads a checksum list of any kind, chosen by the file's extension (any case).
ManifestRead<ChecksumListContents> readAnyChecksumList(const std::filesystem::path& at);
// The same over bytes already in memory; `fileName` gives the extension and the contents' name.
ManifestRead<ChecksumListContents> readAnyChecksumListText(std::string_view fileName, std::string_view bytes);
std::optional<ChecksumListContents> parseAnyChecksumList(const std::filesystem::path& at);
// Only lists of a copy algorithm (xxh3, xxh, md5, sha1); a C4 list gives none.
std::optional<ManifestContents> parseChecksumList(const std::filesystem::path& at);

// A path for a list line: a backslash, LF or CR turns the whole path into the escaped form
// (\\, \n, \r), which digest tools mark with a backslash at the start of the line.
Escaped escapedListPath(std::string_view path);
// Undoes \n, \r and \\; any other backslash stays as it is.
std::string unescapedListPath(std::string_view path);

struct ChecksumLines {
    std::vector<ChecksumEntry> entries;
    std::int64_t badLines = 0;
    std::int64_t countedLines = 0;  // lines that are neither blank nor comments
    std::int64_t firstBadLine = 0;  // 1-based physical line number; 0 when there is none
};
// Every line of a list text; lines that do not read are counted, never fatal here.
ChecksumLines parseChecksumLines(std::string_view text, ChecksumKind kind);

// ---- classic MHL 1.0 ----

// The document for xxh64 or md5 entries; none for the algorithms MHL 1.0 cannot carry.
std::optional<ManifestBody> makeMHLBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries,
                                        Moment startDate, Moment finishDate);
std::optional<std::string> mhlBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment startDate,
                                   Moment finishDate);
// Writes `name` (default: the folder's own name) + ".mhl" into `destPath`; none when there is no
// document or the write fails, leaving an earlier file untouched.
std::optional<std::string> writeMHL(const std::filesystem::path& destPath, const std::optional<std::string>& name,
                                    HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment startDate,
                                    Moment finishDate);

ManifestRead<ManifestContents> readMHL(const std::filesystem::path& at);
// The same over bytes already in memory; `fileName` is the contents' name.
ManifestRead<ManifestContents> readMHLText(std::string_view fileName, std::string_view bytes);
std::optional<ManifestContents> parseMHL(const std::filesystem::path& at);

// The one hash list a folder carries at its top level: a classic MHL file first, then a single
// xxh3, xxh or md5 list. None when there is none that reads, or when two of one sort make the
// choice ambiguous.
std::optional<ManifestContents> loadFingerprints(const std::filesystem::path& atRoot);

// ---- XML text shared by both MHL formats ----

// Element text for an MHL document. Control characters other than TAB, LF and CR cannot stand
// in XML 1.0 even as references, so they are written as the literal text "&#x" + two hex digits
// + ";" (escaped once more), and `escaped` is set.
Escaped xmlEscaped(std::string_view text);
// Decodes named entities, numeric references and the control-character form above; anything
// else after an ampersand is kept as written.
std::string xmlUnescaped(std::string_view text);
// Without the layout white space of a pretty-printed document: a run of TAB, LF, CR and space
// at either end goes only when it holds a line break, so a name's own edge spaces survive.
std::string trimmedElementText(std::string_view text);
// The inner texts of every <tag>…</tag> in order (exact tags, no attributes), as views into
// `document`. Stops at an opening tag that is never closed.
std::vector<std::string_view> elementBlocks(std::string_view document, std::string_view tag);
std::optional<std::string_view> firstElementText(std::string_view block, std::string_view tag);

// ---- shared by the writers and readers of both formats ----

// Entries in written order: by path as text (scalar order of the composed forms, so ASCII
// paths sort bytewise), entries with equal paths in their given order. Points into `entries`.
std::vector<const ChecksumEntry*> sortedByPath(const std::vector<ChecksumEntry>& entries);
// The extension of a file name in ASCII lower case, without the point; none for a name that
// only starts with one.
std::string lowerExtension(std::string_view fileName);

// The one place hash lists reach a destination folder: the whole text under `fileName`, put
// there by a rename, or nothing; the small-file write of a local destination at `folder`.
bool storeListFile(const std::filesystem::path& folder, std::string_view fileName, std::string_view text);
// The file name of a list in `folder`: the given base, or the folder's last path component.
std::string listBaseName(const std::filesystem::path& folder, const std::optional<std::string>& name);
// A reason sentence in the application language; the English template is the key.
EngineText reasonText(std::string key, std::vector<LocalizedPayload::Arg> args = {});

}  // namespace Manifest

}  // namespace marlox
