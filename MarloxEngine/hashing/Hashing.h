#pragma once
// Streaming hashers: bytes fed in order, in pieces of any size, and the digest text of
// everything fed so far. Digest texts are lower-case hexadecimal (XXH3-128 high half first,
// XXH64 most significant digit first, MD5/SHA byte by byte) or a C4 ID ("c4" + 88 base58).
// A hasher is fed and finalized by one thread at a time; hashers are never copied.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marlox {

class StreamingHasher {
public:
    virtual ~StreamingHasher() = default;
    virtual void update(std::span<const std::byte> bytes) = 0;
    void update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
    void update(const void* data, std::size_t size) {
        if (data && size) update(std::span(static_cast<const std::byte*>(data), size));
    }
    // The digest of everything fed so far; the stream may go on after it.
    virtual std::string finalizeHex() = 0;
    // Whether it hashes several times faster than one core copies bytes out of the page cache
    // (XXH3-128 on vector units): then hashing beside the reads on another thread saves less
    // than hashing each piece while it is still in the core's cache.
    virtual bool outrunsCachedReads() const { return false; }
};

using HasherPtr = std::shared_ptr<StreamingHasher>;

class HashAlgorithm;
class ChecksumKind;

class XXH64 final : public StreamingHasher {
public:
    explicit XXH64(std::uint64_t seed = 0);
    ~XXH64() override;
    XXH64(const XXH64&) = delete;
    XXH64& operator=(const XXH64&) = delete;
    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override;
    std::string finalizeHex() override;
    std::uint64_t finalize() const;
    // The digest of one buffer, on a fresh state.
    static std::uint64_t hash(std::span<const std::byte> bytes, std::uint64_t seed = 0);
    static std::uint64_t hash(std::string_view bytes, std::uint64_t seed = 0) {
        return hash(std::as_bytes(std::span(bytes.data(), bytes.size())), seed);
    }

private:
    struct State;
    State* state_;
};

class XXH3_128 final : public StreamingHasher {
public:
    struct Digest {
        std::uint64_t low, high;
    };
    XXH3_128();
    ~XXH3_128() override;
    XXH3_128(const XXH3_128&) = delete;
    XXH3_128& operator=(const XXH3_128&) = delete;
    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override;
    std::string finalizeHex() override;
    bool outrunsCachedReads() const override { return true; }
    Digest digest128() const;
    // The digest text of one buffer, on a fresh state.
    static std::string hashHex(std::span<const std::byte> bytes);
    static std::string hashHex(std::string_view bytes) {
        return hashHex(std::as_bytes(std::span(bytes.data(), bytes.size())));
    }

private:
    struct State;
    State* state_;
};

// MD5, SHA-1, SHA-256 and C4 (SHA-512 rendered as a C4 ID) through the cryptography library.
class EvpHasher : public StreamingHasher {
public:
    ~EvpHasher() override;
    EvpHasher(const EvpHasher&) = delete;
    EvpHasher& operator=(const EvpHasher&) = delete;
    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override;
    std::string finalizeHex() override;

protected:
    enum class Kind { md5, sha1, sha256, sha512 };
    explicit EvpHasher(Kind kind);
    // The finished digest bytes of a copy of the running state.
    std::string digestBytes() const;

private:
    struct Context;
    Context* ctx_;
};

class MD5Hasher final : public EvpHasher {
public:
    MD5Hasher() : EvpHasher(Kind::md5) {}
};
class SHA1Hasher final : public EvpHasher {
public:
    SHA1Hasher() : EvpHasher(Kind::sha1) {}
};
class SHA256Hasher final : public EvpHasher {
public:
    SHA256Hasher() : EvpHasher(Kind::sha256) {}
};
class C4Hasher final : public EvpHasher {
public:
    C4Hasher() : EvpHasher(Kind::sha512) {}
    std::string finalizeHex() override;
};

// Feeds one stream to several hashers in list order; its text is the first member's.
class CompositeHasher final : public StreamingHasher {
public:
    explicit CompositeHasher(std::vector<HasherPtr> hashers) : hashers_(std::move(hashers)) {}
    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override;
    std::string finalizeHex() override;
    bool outrunsCachedReads() const override;

private:
    std::vector<HasherPtr> hashers_;
};

namespace Hashing {

// A fresh hasher for a copy algorithm: XXH3_128, XXH64 (seed 0), MD5Hasher or SHA1Hasher.
HasherPtr makeHasher(HashAlgorithm algorithm);
// A fresh hasher for a digest kind: the algorithm's hasher of the same name, C4Hasher for c4.
HasherPtr makeHasher(ChecksumKind kind);

// Nothing, the one present hasher itself, or a composite of [first, second].
HasherPtr combine(HasherPtr first, HasherPtr second);

// A 64-byte digest as a C4 ID: "c4" and 88 fixed-width base58 digits.
std::string c4ID(std::span<const unsigned char, 64> sha512);

}  // namespace Hashing

}  // namespace marlox
