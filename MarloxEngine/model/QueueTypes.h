#pragma once
// Value types of the transfer queue: a transfer's state, the scheduling strategy, and one file
// whose verification failed. Plain values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "text/EngineText.h"

namespace marlox {

class TransferState {
public:
    enum Value : std::uint8_t { queued, running, verifying, done, failed, canceled };

    constexpr TransferState(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(TransferState a, TransferState b) { return a.value_ == b.value_; }

    static constexpr std::array<TransferState, 6> allCases() { return {queued, running, verifying, done, failed, canceled}; }
    std::string_view rawValue() const;
    // Exact, case-sensitive stored names only.
    static std::optional<TransferState> fromRawValue(std::string_view stored);

    // Copying or reading the copy back; a queued transfer is not active.
    constexpr bool isActive() const { return value_ == running || value_ == verifying; }
    constexpr bool isTerminal() const { return value_ == done || value_ == failed || value_ == canceled; }

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<TransferState> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

// Which runnable transfers the scheduler lets run together.
class QueueStrategy {
public:
    enum Value : std::uint8_t { off, singleSource, singleDestination, singleTransfer };

    constexpr QueueStrategy(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(QueueStrategy a, QueueStrategy b) { return a.value_ == b.value_; }

    static constexpr std::array<QueueStrategy, 4> allCases() { return {off, singleSource, singleDestination, singleTransfer}; }
    std::string_view rawValue() const;
    static std::optional<QueueStrategy> fromRawValue(std::string_view stored);

    // In the interface language.
    std::string label() const;

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<QueueStrategy> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

// One file whose verification failed, or whose source read back differently.
struct VerificationFailure {
    std::string file;  // relative to the source root
    EngineText text;

    VerificationFailure(std::string file, EngineText text) : file(std::move(file)), text(std::move(text)) {}
    // A plain message, kept verbatim in every language.
    VerificationFailure(std::string file, std::string message)
        : file(std::move(file)), text(EngineText::verbatim(std::move(message))) {}

    // English.
    const std::string& message() const { return text.english(); }
    friend bool operator==(const VerificationFailure&, const VerificationFailure&) = default;
};

}  // namespace marlox

template <> struct std::hash<marlox::TransferState> {
    std::size_t operator()(marlox::TransferState s) const { return std::hash<int>{}(s.value()); }
};
template <> struct std::hash<marlox::QueueStrategy> {
    std::size_t operator()(marlox::QueueStrategy s) const { return std::hash<int>{}(s.value()); }
};
