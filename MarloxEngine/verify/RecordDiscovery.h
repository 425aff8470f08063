#pragma once
// Finding the records that describe a folder (an ASC MHL chain, classic MHL files or checksum
// lists) and merging them into one list of expected files. A chain decides alone and is never
// passed over; every generation it lists must be there, unchanged and readable; a record that
// contradicts itself is refused; a record another record lists as footage is checked as a file.
// Synchronous and reentrant; reads files only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hashlists/ASCMHLGeneration.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

struct LoadedGeneration {
    std::int64_t sequence = 0;
    std::string path;  // the generation file
    ASCMHL::Generation generation;
};

struct RecordFolder {
    std::string folder;  // the folder the record describes
    DiscoveredManifest manifest;
};

// Throws Failure.
DiscoveredManifest discoverManifest(const std::filesystem::path& folder);
RecordFolder discoverManifestForRecord(const std::filesystem::path& record);
// By name alone: a chain file, a generation inside "ascmhl", a classic MHL, a checksum list.
std::optional<ManifestKind> recordKind(const std::filesystem::path& file);
// Extension (any case) "mhl" or a checksum-list extension.
bool isRecordFileName(std::string_view nameOrRel);
// The rel of every entry of a classic MHL or checksum list; none when it cannot be read.
std::optional<std::vector<std::string>> listedFiles(const std::filesystem::path& record);
// The sentence of a record that gives one file two digests of one kind, naming both sources.
std::string contradictionSentence(std::string_view rel, ChecksumKind kind, std::string_view firstDigest,
                                  std::string_view firstSource, std::string_view secondDigest,
                                  std::string_view secondSource);
// Every generation the chain lists, checked against its C4 ID, ascending. Throws Failure.
std::vector<LoadedGeneration> loadChainGenerations(const std::filesystem::path& ascmhl);

}  // namespace marlox::VerifyFolder
