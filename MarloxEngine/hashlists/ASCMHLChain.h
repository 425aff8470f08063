#pragma once
// The ASC MHL chain file "ascmhl/ascmhl_chain.xml": one reference per generation with its
// sequence number, file name and the C4 ID of its bytes. The writer, the reader and the file
// loaders, and the C4 ID of a byte buffer. Pure functions apart from file reads; any thread.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "text/EngineText.h"
#include "text/ReadFailure.h"

namespace marlox::ASCMHL {

struct ChainRef {
    std::int64_t sequencenr = 0;
    std::string path;  // the generation's file name inside the history folder, unescaped
    std::string c4;    // as written in the chain; empty when the chain gives none

    // Safe to join to the history folder: not empty, not "." or "..", no "/" and no NUL.
    bool isPlainFileName() const;
    friend bool operator==(const ChainRef&, const ChainRef&) = default;
};

// What loading a chain file gives: its references, why it cannot be used, or that there is none.
// Two failures compare equal by their English wording.
class ChainLoad {
public:
    static ChainLoad loaded(std::vector<ChainRef> refs) {
        return ChainLoad(State(std::in_place_index<0>, std::move(refs)));
    }
    static ChainLoad unreadable(EngineText reason) {
        return ChainLoad(State(std::in_place_index<1>, ReadFailure{std::move(reason)}));
    }
    static ChainLoad absent() { return ChainLoad(State(std::in_place_index<2>)); }

    bool isLoaded() const { return state_.index() == 0; }
    bool isUnreadable() const { return state_.index() == 1; }
    bool isAbsent() const { return state_.index() == 2; }
    // The references when loaded, else null.
    const std::vector<ChainRef>* refs() const { return std::get_if<0>(&state_); }
    // Why the chain cannot be used when unreadable, else null.
    const ReadFailure* failure() const { return std::get_if<1>(&state_); }

    friend bool operator==(const ChainLoad&, const ChainLoad&) = default;

private:
    using State = std::variant<std::vector<ChainRef>, ReadFailure, std::monostate>;
    explicit ChainLoad(State state) : state_(std::move(state)) {}
    State state_;
};

// Chain files larger than this are refused unread (bytes).
inline constexpr std::uintmax_t kMaxChainBytes = 64ull << 20;

// The chain text with the references sorted by sequence number (equal numbers keep their order).
std::string chainBody(const std::vector<ChainRef>& refs);
// The references of a chain text in document order; a `hashlist` without `path` gives none,
// one without a readable number is numbered one above the count read before it.
std::vector<ChainRef> parseChain(std::string_view text);
ChainLoad loadChain(const std::filesystem::path& file);

// "c4" and the 88-digit base58 rendering of SHA-512 of the bytes.
std::string c4id(std::string_view bytes);
// "c4" and exactly 88 base58 digits of the big-endian number, leading zero digits as "1".
std::string base58(std::span<const std::uint8_t> bytes);

}  // namespace marlox::ASCMHL
