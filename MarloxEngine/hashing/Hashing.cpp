#include "hashing/Hashing.h"

#include "model/HashAlgorithm.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <xxhash.h>
#ifdef MARLOX_XXH_X86_DISPATCH
// XXH3 through the library's run-time choice of SSE2, AVX2 or AVX-512: about four times the
// plain SSE2 entry points on current processors. XXH64 has no vector form.
#include <xxh_x86dispatch.h>
#endif

namespace marlox {
namespace {

std::string lowerHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

}  // namespace

// MARK: XXH64

struct XXH64::State {
    XXH64_state_t* s = XXH64_createState();
};

XXH64::XXH64(std::uint64_t seed) : state_(new State) {
    if (!state_->s) throw std::bad_alloc();
    XXH64_reset(state_->s, seed);
}

XXH64::~XXH64() {
    XXH64_freeState(state_->s);
    delete state_;
}

void XXH64::update(std::span<const std::byte> bytes) {
    if (!bytes.empty()) XXH64_update(state_->s, bytes.data(), bytes.size());
}

std::uint64_t XXH64::finalize() const { return XXH64_digest(state_->s); }

std::string XXH64::finalizeHex() { return fmt::format("{:016x}", finalize()); }

std::uint64_t XXH64::hash(std::span<const std::byte> bytes, std::uint64_t seed) {
    return ::XXH64(bytes.data(), bytes.size(), seed);
}

// MARK: XXH3-128

struct XXH3_128::State {
    XXH3_state_t* s = XXH3_createState();
};

XXH3_128::XXH3_128() : state_(new State) {
    if (!state_->s) throw std::bad_alloc();
    XXH3_128bits_reset(state_->s);
}

XXH3_128::~XXH3_128() {
    XXH3_freeState(state_->s);
    delete state_;
}

void XXH3_128::update(std::span<const std::byte> bytes) {
    if (!bytes.empty()) XXH3_128bits_update(state_->s, bytes.data(), bytes.size());
}

XXH3_128::Digest XXH3_128::digest128() const {
    const XXH128_hash_t h = XXH3_128bits_digest(state_->s);
    return {h.low64, h.high64};
}

std::string XXH3_128::finalizeHex() {
    const Digest d = digest128();
    return fmt::format("{:016x}{:016x}", d.high, d.low);
}

std::string XXH3_128::hashHex(std::span<const std::byte> bytes) {
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
    return fmt::format("{:016x}{:016x}", h.high64, h.low64);
}

// MARK: Library hashers

struct EvpHasher::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
};

EvpHasher::EvpHasher(Kind kind) : ctx_(new Context) {
    const EVP_MD* md = kind == Kind::md5    ? EVP_md5()
                       : kind == Kind::sha1 ? EVP_sha1()
                       : kind == Kind::sha256 ? EVP_sha256()
                                              : EVP_sha512();
    if (!ctx_->ctx || EVP_DigestInit_ex(ctx_->ctx, md, nullptr) != 1) {
        EVP_MD_CTX_free(ctx_->ctx);
        delete ctx_;
        throw std::runtime_error("the cryptography library could not start a digest");
    }
}

EvpHasher::~EvpHasher() {
    EVP_MD_CTX_free(ctx_->ctx);
    delete ctx_;
}

void EvpHasher::update(std::span<const std::byte> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(ctx_->ctx, bytes.data(), bytes.size());
}

std::string EvpHasher::digestBytes() const {
    // Finishing a copy keeps the running state going.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const bool ok = copy && EVP_MD_CTX_copy_ex(copy, ctx_->ctx) == 1 && EVP_DigestFinal_ex(copy, out, &len) == 1;
    EVP_MD_CTX_free(copy);
    if (!ok) throw std::runtime_error("the cryptography library could not finish a digest");
    return std::string(reinterpret_cast<const char*>(out), len);
}

std::string EvpHasher::finalizeHex() { return lowerHex(digestBytes()); }

std::string C4Hasher::finalizeHex() {
    const std::string d = digestBytes();
    std::array<unsigned char, 64> bytes{};
    std::copy(d.begin(), d.end(), bytes.begin());
    return Hashing::c4ID(bytes);
}

// MARK: Composite

void CompositeHasher::update(std::span<const std::byte> bytes) {
    for (auto& h : hashers_) h->update(bytes);
}

std::string CompositeHasher::finalizeHex() { return hashers_.empty() ? std::string() : hashers_.front()->finalizeHex(); }

bool CompositeHasher::outrunsCachedReads() const {
    return std::all_of(hashers_.begin(), hashers_.end(), [](const HasherPtr& h) { return h->outrunsCachedReads(); });
}

namespace Hashing {

HasherPtr makeHasher(HashAlgorithm algorithm) {
    switch (algorithm.value()) {
    case HashAlgorithm::xxh128: return std::make_shared<XXH3_128>();
    case HashAlgorithm::xxh64: return std::make_shared<XXH64>(0);
    case HashAlgorithm::md5: return std::make_shared<MD5Hasher>();
    case HashAlgorithm::sha1: return std::make_shared<SHA1Hasher>();
    }
    return std::make_shared<XXH3_128>();
}

HasherPtr makeHasher(ChecksumKind kind) {
    if (const auto algorithm = kind.hashAlgorithm()) return makeHasher(*algorithm);
    return std::make_shared<C4Hasher>();
}

HasherPtr combine(HasherPtr first, HasherPtr second) {
    if (!first) return second;
    if (!second) return first;
    return std::make_shared<CompositeHasher>(std::vector<HasherPtr>{std::move(first), std::move(second)});
}

std::string c4ID(std::span<const unsigned char, 64> sha512) {
    // Repeated division of the 512-bit big-endian number by 58, least significant digit first.
    std::array<unsigned char, 64> n{};
    std::copy(sha512.begin(), sha512.end(), n.begin());
    std::string digits(88, kBase58[0]);
    for (int pos = 87; pos >= 0; --pos) {
        unsigned remainder = 0;
        for (auto& byte : n) {
            const unsigned value = remainder * 256 + byte;
            byte = static_cast<unsigned char>(value / 58);
            remainder = value % 58;
        }
        digits[static_cast<std::size_t>(pos)] = kBase58[remainder];
    }
    return "c4" + digits;
}

}  // namespace Hashing

}  // namespace marlox
