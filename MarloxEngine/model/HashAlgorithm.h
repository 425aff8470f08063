#pragma once
// The names of the system's digests: the algorithm a copy hashes with, and the kind of a digest
// found in or written to a hash list, fingerprint or record (the copy algorithms plus C4).
// Immutable values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace marlox {

class HashAlgorithm {
public:
    enum Value : std::uint8_t { xxh128, xxh64, md5, sha1 };

    constexpr HashAlgorithm(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(HashAlgorithm a, HashAlgorithm b) { return a.value_ == b.value_; }

    static constexpr std::array<HashAlgorithm, 4> allCases() { return {xxh128, xxh64, md5, sha1}; }

    std::string_view rawValue() const;
    // Exact, case-sensitive stored names only.
    static std::optional<HashAlgorithm> fromRawValue(std::string_view stored);

    // Shown in the interface as is; never translated.
    std::string_view displayName() const;
    // Printed in documents: the display name, plus the classic-MHL tag where there is one.
    std::string_view documentName() const;
    // Extension of a checksum list of this algorithm, without the dot.
    std::string_view checksumExtension() const;
    // Element name in a classic MHL 1.0 file; none where that format has no such algorithm.
    std::optional<std::string_view> mhlTag() const;
    // The name OffShoot gives the algorithm.
    std::optional<std::string_view> offshootName() const;
    bool supportsClassicMHL() const { return mhlTag().has_value(); }

    nlohmann::json toJson() const { return std::string(rawValue()); }
    // None unless the value is a string holding a stored name.
    static std::optional<HashAlgorithm> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

class ChecksumKind {
public:
    enum Value : std::uint8_t { xxh128, xxh64, md5, sha1, c4 };

    constexpr ChecksumKind(Value v) : value_(v) {}
    // The kind of the same stored name.
    explicit ChecksumKind(HashAlgorithm algorithm);
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(ChecksumKind a, ChecksumKind b) { return a.value_ == b.value_; }

    static constexpr std::array<ChecksumKind, 5> allCases() { return {xxh128, xxh64, md5, sha1, c4}; }
    // Offered for the additional legacy checksum list beside a copy's main one.
    static constexpr std::array<ChecksumKind, 3> legacyCompanionChoices() { return {md5, sha1, c4}; }

    // The C4 identifier's base58 alphabet (no 0, O, I or l).
    static constexpr std::string_view c4Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

    std::string_view rawValue() const;
    static std::optional<ChecksumKind> fromRawValue(std::string_view stored);

    std::string_view displayName() const;
    std::string_view checksumExtension() const;
    // Length of the digest text in characters.
    int digestLength() const;
    // The copy algorithm of the same stored name; none for C4, which no copy hashes with.
    std::optional<HashAlgorithm> hashAlgorithm() const;
    // Whether `digest` has the length and alphabet of a digest of this kind (hex in either case;
    // C4: "c4" and 88 base58 characters).
    bool isWellFormedDigest(std::string_view digest) const;

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<ChecksumKind> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

}  // namespace marlox
