#pragma once
// Real folders for the verification screens: a card-like folder of small clips, sealed with the
// engine into a checksum list or an ASC MHL chain, files given stored fingerprints, and a byte
// flipped in place.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "DigestOf.h"
#include "TempDir.h"
#include "io/Fingerprint.h"
#include "verify/FolderSeal.h"

namespace marlox::test {

inline void writeClips(const TempDir& dir, const std::string& folder, int count = 3) {
    for (int i = 1; i <= count; ++i)
        dir.write(folder + "/CLIP/A001C00" + std::to_string(i) + ".mov",
                  std::string(1000 + i * 37, static_cast<char>('a' + i)));
}

inline std::filesystem::path sealedFolder(const TempDir& dir, const std::string& folder,
                                          VerifyFolder::SealFormat format = VerifyFolder::SealFormat::checksumList,
                                          int count = 3) {
    writeClips(dir, folder, count);
    VerifyFolder::SealOptions options;
    options.format = format;
    options.kind = ChecksumKind::xxh64;
    VerifyFolder::seal(dir / folder, options, [] { return false; }, [](const auto&) {});
    return dir / folder;
}

inline void flipByte(const std::filesystem::path& file, std::streamoff at = 10) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(at);
    char c = 0;
    stream.get(c);
    stream.seekp(at);
    stream.put(static_cast<char>(c ^ 0x5A));
}

inline bool fingerprint(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    return Fingerprint::write(file.string(), ChecksumKind::xxh64, digestOf(ChecksumKind::xxh64, bytes), CopyMode::pro,
                              std::chrono::system_clock::now())
        .isWritten();
}

}  // namespace marlox::test
