#pragma once
// A card's offload verdict: the card's identity on the transfer list, the reduction of its
// copies to counts, and the verdict itself. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/CopyMode.h"
#include "text/EngineText.h"

namespace marlox::CardVerdict {

// One card on the transfer list: its normalised source path and its trimmed, lower-cased
// volume UUID.
struct CardKey {
    std::string path;
    std::optional<std::string> volumeUUID;
    bool operator==(const CardKey&) const = default;
};

// Where Safe Erase's check of the card against the watched backup folders stands.
struct BackupGate {
    enum class Kind { missing, ineligible, verified, checking, noBackupFolders, unusableBackupFolders };
    Kind kind = Kind::checking;
    std::int64_t missingFiles = 0;  // missing only
    std::string refusal;            // ineligible only: Safe Erase's sentence
    bool operator==(const BackupGate&) const = default;
};

// Why a card whose copies all finished is still not safe to erase.
struct Withheld {
    enum class Kind { cardUnstable, folderOnly, backup, scanIncomplete, notReadBack, notMounted, differentCard };
    Kind kind = Kind::notReadBack;
    std::int64_t unstableFiles = 0;  // cardUnstable only
    std::string folderLabel;         // folderOnly only
    BackupGate backup;               // backup only
    bool operator==(const Withheld&) const = default;
};

struct SafeToErase {
    std::int64_t proven = 0, of = 0;
    bool operator==(const SafeToErase&) const = default;
};
struct NotYet {
    std::int64_t proven = 0, of = 0;
    bool operator==(const NotYet&) const = default;
};
struct SizeOnly {
    CopyMode tier = CopyMode::source;
    bool operator==(const SizeOnly&) const = default;
};
struct Failed {
    std::int64_t failed = 0, of = 0;
    std::optional<EngineText> reason;
    bool operator==(const Failed&) const = default;
};
struct WithheldVerdict {
    Withheld reason;
    std::int64_t proven = 0, of = 0;
    bool operator==(const WithheldVerdict&) const = default;
};
using Verdict = std::variant<SafeToErase, NotYet, SizeOnly, Failed, WithheldVerdict>;

// The reduction of one card's copies: destination roots for requested, proven and failed;
// copies for active and waiting.
struct Summary {
    std::int64_t requested = 0;
    std::int64_t proven = 0;
    std::int64_t failed = 0;
    std::int64_t active = 0;
    std::int64_t waiting = 0;
    std::optional<CopyMode> weakestTier;
    std::int64_t warnings = 0;
    Verdict verdict = NotYet{};
    bool operator==(const Summary&) const = default;
};

}  // namespace marlox::CardVerdict
