#pragma once
// Whether a destination has room for an offload, decided before anything is written and said
// in words, and the bytes several transfers will write to one physical device. Values and pure
// functions; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/EngineText.h"

namespace marlox {

// What is known of a destination's free space before a run; unprobed by default.
class DestinationCapacity {
public:
    enum class Kind { free, unknowable, unprobed };

    DestinationCapacity() = default;
    // Usable free bytes.
    static DestinationCapacity free(std::int64_t bytes) { return DestinationCapacity(Kind::free, bytes, {}); }
    // Free space cannot be determined; `reason` says why.
    static DestinationCapacity unknowable(EngineText reason) {
        return DestinationCapacity(Kind::unknowable, 0, std::move(reason));
    }
    static DestinationCapacity unprobed() { return {}; }

    Kind kind() const { return kind_; }
    // The byte count of a `free` capacity.
    std::optional<std::int64_t> freeBytes() const {
        return kind_ == Kind::free ? std::optional<std::int64_t>(bytes_) : std::nullopt;
    }
    // The reason of an `unknowable` capacity.
    const std::optional<EngineText>& reason() const { return reason_; }

    friend bool operator==(const DestinationCapacity&, const DestinationCapacity&) = default;

private:
    DestinationCapacity(Kind kind, std::int64_t bytes, std::optional<EngineText> reason)
        : kind_(kind), bytes_(bytes), reason_(std::move(reason)) {}

    Kind kind_ = Kind::unprobed;
    std::int64_t bytes_ = 0;
    std::optional<EngineText> reason_;
};

namespace SpacePreflight {

inline constexpr std::int64_t minimumMarginBytes = 67108864;    // 64 MiB
inline constexpr std::int64_t maximumMarginBytes = 4294967296;  // 4 GiB

struct Verdict {
    class Outcome {
    public:
        enum Value : std::uint8_t {
            notChecked,    // no free-space figure was probed
            fits,          // free space covers the need plus the margin
            insufficient,  // free space is below the need plus the margin: the run is refused
            unknowable,    // free space cannot be determined: the run goes ahead unchecked
        };

        constexpr Outcome(Value v) : value_(v) {}
        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Outcome a, Outcome b) { return a.value_ == b.value_; }

        std::string_view rawValue() const;
        // Exact, case-sensitive stored names only.
        static std::optional<Outcome> fromRawValue(std::string_view stored);

    private:
        Value value_;
    };

    Outcome outcome = Outcome::notChecked;
    std::int64_t neededBytes = 0;          // still to be written, never below 0
    std::int64_t alreadyPresentBytes = 0;  // at the destination already, not in neededBytes
    std::int64_t marginBytes = 0;          // 0 unless the outcome is fits or insufficient
    std::optional<std::int64_t> freeBytes;
    std::optional<EngineText> messageText;

    bool refuses() const { return outcome == Outcome::insufficient; }
    bool isNoteworthy() const { return outcome == Outcome::insufficient || outcome == Outcome::unknowable; }
    // English; empty without a message.
    std::string message() const { return messageText ? messageText->english() : std::string(); }

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// What one transfer will write under one destination root.
struct Claim {
    std::string destRoot;
    std::int64_t bytes = 0;
    friend bool operator==(const Claim&, const Claim&) = default;
};

// The claims on one failure domain (physical device), or on no known one.
struct DomainClaim {
    std::optional<std::string> domain;
    std::int64_t bytes = 0;               // sum of the grouped claims, negative ones included
    std::vector<std::string> destRoots;  // in claim order, repeats kept
    friend bool operator==(const DomainClaim&, const DomainClaim&) = default;
};

// The failure-domain key of a destination root, or none when the device cannot be told.
using DomainOf = std::function<std::optional<std::string>(const std::string& destRoot)>;

// One per cent of the need, at least 64 MiB and at most 4 GiB; nothing when nothing is needed.
std::int64_t margin(std::int64_t forNeeded);

// `destination` is the path or name the user knows the destination by.
Verdict verdict(std::int64_t neededBytes, std::int64_t alreadyPresentBytes, const DestinationCapacity& capacity,
                std::string_view destination);

// "1.5 GB"
std::string humanBytes(std::int64_t bytes);

// Groups in order of first appearance; every claim without a domain goes into one group.
std::vector<DomainClaim> claimsByDomain(const std::vector<Claim>& claims, const DomainOf& domainOf);

// What other roots on the same device still claim (negative claims count as 0); 0 when the
// device of `destRoot` cannot be told.
std::int64_t otherClaimsSharingDomain(const std::string& destRoot, const std::vector<Claim>& claims,
                                      const DomainOf& domainOf);

}  // namespace SpacePreflight
}  // namespace marlox
