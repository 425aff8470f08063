#include "base/AsciiText.h"
#include "model/HashAlgorithm.h"

#include <bitset>

namespace marlox {
namespace {

struct AlgorithmRow {
    std::string_view raw, display, document, extension;
    std::optional<std::string_view> mhlTag, offshoot;
};

const AlgorithmRow& row(HashAlgorithm a) {
    static const std::array<AlgorithmRow, 4> rows{{
        {"xxh128", "xxHash128", "xxHash128", "xxh3", std::nullopt, std::nullopt},
        {"xxh64", "xxHash64", "xxHash64 (xxhash64be)", "xxh", "xxhash64be", "XXH64BE"},
        {"md5", "MD5", "MD5 (md5)", "md5", "md5", std::nullopt},
        {"sha1", "SHA-1", "SHA-1", "sha1", std::nullopt, std::nullopt},
    }};
    return rows[a.value()];
}


// Built on first use and kept for the life of the process.
const std::bitset<256>& c4Characters() {
    static const std::bitset<256> set = [] {
        std::bitset<256> s;
        for (char c : ChecksumKind::c4Alphabet) s.set(static_cast<unsigned char>(c));
        return s;
    }();
    return set;
}

}  // namespace

std::string_view HashAlgorithm::rawValue() const { return row(*this).raw; }

std::optional<HashAlgorithm> HashAlgorithm::fromRawValue(std::string_view stored) {
    for (HashAlgorithm a : allCases())
        if (a.rawValue() == stored) return a;
    return std::nullopt;
}

std::string_view HashAlgorithm::displayName() const { return row(*this).display; }
std::string_view HashAlgorithm::documentName() const { return row(*this).document; }
std::string_view HashAlgorithm::checksumExtension() const { return row(*this).extension; }
std::optional<std::string_view> HashAlgorithm::mhlTag() const { return row(*this).mhlTag; }
std::optional<std::string_view> HashAlgorithm::offshootName() const { return row(*this).offshoot; }

std::optional<HashAlgorithm> HashAlgorithm::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

ChecksumKind::ChecksumKind(HashAlgorithm algorithm) : value_(static_cast<Value>(algorithm.value())) {
    static_assert(static_cast<int>(HashAlgorithm::sha1) == static_cast<int>(ChecksumKind::sha1));
}

std::string_view ChecksumKind::rawValue() const {
    return value_ == c4 ? "c4" : HashAlgorithm(static_cast<HashAlgorithm::Value>(value_)).rawValue();
}

std::optional<ChecksumKind> ChecksumKind::fromRawValue(std::string_view stored) {
    for (ChecksumKind k : allCases())
        if (k.rawValue() == stored) return k;
    return std::nullopt;
}

std::string_view ChecksumKind::displayName() const { return value_ == c4 ? "C4" : hashAlgorithm()->displayName(); }

std::string_view ChecksumKind::checksumExtension() const {
    return value_ == c4 ? "c4" : hashAlgorithm()->checksumExtension();
}

int ChecksumKind::digestLength() const {
    switch (value_) {
        case xxh128: return 32;
        case xxh64: return 16;
        case md5: return 32;
        case sha1: return 40;
        case c4: return 90;
    }
    return 0;
}

std::optional<HashAlgorithm> ChecksumKind::hashAlgorithm() const {
    if (value_ == c4) return std::nullopt;
    return HashAlgorithm(static_cast<HashAlgorithm::Value>(value_));
}

bool ChecksumKind::isWellFormedDigest(std::string_view digest) const {
    // Every accepted character is ASCII, so bytes and characters count alike here: a text with
    // anything else in it fails the alphabet test whatever its length.
    if (digest.size() != static_cast<std::size_t>(digestLength())) return false;
    if (value_ == c4) {
        if (!digest.starts_with("c4")) return false;
        const auto& alphabet = c4Characters();
        for (char c : digest.substr(2))
            if (!alphabet.test(static_cast<unsigned char>(c))) return false;
        return true;
    }
    for (char c : digest)
        if (!AsciiText::isHexDigit(c)) return false;
    return true;
}

std::optional<ChecksumKind> ChecksumKind::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

}  // namespace marlox
