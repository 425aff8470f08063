#pragma once
// ASC MHL 2.0 generation documents: the file name of a generation, the writer that turns file
// digests (and optionally the folder's directory hashes) into a document, and the reader that
// turns a document back into a Generation or a refusal sentence. The reader is a text scanner
// that ignores namespaces, element order and everything it does not use. Pure functions apart
// from file reads; any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hashlists/ASCMHL.h"
#include "hashlists/Manifest.h"
#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"
#include "text/Clock.h"

namespace marlox::ASCMHL {

// How the files of a generation came to be hashed. Stored by its text value.
class ProcessKind {
public:
    enum Value : std::uint8_t { inPlace, transfer, flatten };
    constexpr ProcessKind(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(ProcessKind a, ProcessKind b) { return a.value_ == b.value_; }
    static constexpr std::array<ProcessKind, 3> allCases() { return {inPlace, transfer, flatten}; }
    // "in-place", "transfer", "flatten".
    std::string_view rawValue() const;
    static std::optional<ProcessKind> fromRawValue(std::string_view text);

private:
    Value value_;
};

// What a hash record says was done: the first digest of a file, a later one that matched it, or
// a later one that did not (the file changed since it was first recorded).
class EntryAction {
public:
    enum Value : std::uint8_t { original, verified, failed };
    constexpr EntryAction(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(EntryAction a, EntryAction b) { return a.value_ == b.value_; }
    static constexpr std::array<EntryAction, 3> allCases() { return {original, verified, failed}; }
    std::string_view rawValue() const;
    static std::optional<EntryAction> fromRawValue(std::string_view text);

private:
    Value value_;
};

// A generation document read back. Entries keep document order, digests in lower case.
struct Generation {
    HashAlgorithm algorithm = HashAlgorithm::xxh128;
    std::vector<ChecksumEntry> entries;
    std::optional<DirectoryHashTree> directoryHashes;
    std::vector<ChecksumEntry> failedEntries;  // records whose action is "failed"
    friend bool operator==(const Generation&, const Generation&) = default;
};

// Generation files larger than this are refused unread (bytes).
inline constexpr std::uintmax_t kMaxGenerationBytes = 512ull << 20;

// "0003_A001_Day 2_2024-03-05_141502Z.mhl": the number (negative as 0) zero-padded to four
// digits, the name with "/" and ":" made "_", and the UTC date.
std::string generationFileName(std::int64_t index, std::string_view name, Moment date);
// "2024-03-05_141502Z" in UTC.
std::string fileNameDate(Moment date);
// "2024-03-05T14:15:02Z" in UTC, whole seconds (a fraction is dropped toward the past).
std::string internetDate(Moment date);

// The document text. Entries are written sorted by path; digests exactly as given. The start date
// is not written: creation date and every hash date are the finish date. A tree's own algorithm
// is not consulted; its digests are written under the algorithm's element. The ignore patterns
// are written in the given order, and no ignore block at all without any.
ManifestBody makeGenerationBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment startDate,
                                Moment finishDate, const std::optional<DirectoryHashTree>& directoryHashes,
                                ProcessKind process, EntryAction action,
                                const std::map<std::string, EntryAction>& entryActions,
                                const std::vector<std::string>& ignorePatterns = {});
std::string generationBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment startDate,
                           Moment finishDate, const std::optional<DirectoryHashTree>& directoryHashes,
                           ProcessKind process);

ManifestRead<Generation> readGeneration(std::string_view text);
std::optional<Generation> parseGeneration(std::string_view text);
ManifestRead<Generation> readGenerationAt(const std::filesystem::path& file);
std::optional<Generation> parseGenerationAt(const std::filesystem::path& file);

// The copy algorithm a digest element name stands for strictly: none for c4 and xxh3.
std::optional<HashAlgorithm> algorithmForTag(std::string_view tag);
// The algorithm of a well-formed digest under a record's element name (xxh3 of 32 digits is xxh128).
std::optional<HashAlgorithm> recordAlgorithm(std::string_view tag, std::string_view digest);
// The directory hashes of a document; none when its root hash is missing or not of `algorithm`.
std::optional<DirectoryHashTree> readDirectoryHashes(std::string_view text, HashAlgorithm algorithm);

}  // namespace marlox::ASCMHL
