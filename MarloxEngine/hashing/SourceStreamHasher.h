#pragma once
// The hasher a copy hands to a destination's file write when it needs the file's source digest:
// one stream of bytes goes to the primary hasher of the transfer's algorithm and, when given, to
// a companion hasher of an older checksum kind. The primary digest is computed once and kept,
// so the destination and the copy engine can both ask for it.
// Shared by reference for one file; fed by one thread at a time, not synchronised.
#include <optional>
#include <span>
#include <string>

#include "hashing/Hashing.h"
#include "model/HashAlgorithm.h"

namespace marlox {

class SourceStreamHasher final : public StreamingHasher {
public:
    // The companion is never finished here: its owner keeps a reference and asks it after the pass.
    SourceStreamHasher(HashAlgorithm algo, HasherPtr primary, HasherPtr companion = nullptr)
        : algo_(algo), primary_(std::move(primary)), companion_(std::move(companion)) {}

    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override;
    // The primary's digest, asked of it once; bytes fed afterwards do not change the answer.
    std::string finalizeHex() override;
    std::string primaryDigest() { return finalizeHex(); }
    bool outrunsCachedReads() const override {
        return primary_->outrunsCachedReads() && (!companion_ || companion_->outrunsCachedReads());
    }

    HashAlgorithm algo() const { return algo_; }

private:
    const HashAlgorithm algo_;
    const HasherPtr primary_;
    const HasherPtr companion_;
    std::optional<std::string> digest_;
};

}  // namespace marlox
