#pragma once
// Recording a passing verification of an ASC MHL folder in its own chain: whether it may be
// recorded (and why not), a re-check that no verified file changed after the verification began
// reading, and the hand-off to the chain writer, which only ever adds a generation. Synchronous;
// no state of its own.
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "hashlists/ASCMHLAppend.h"
#include "model/HashAlgorithm.h"
#include "text/Clock.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyGeneration {

struct Eligible {
    HashAlgorithm algorithm;
    std::int64_t nextSequence = 1;  // a forecast; the writer numbers the generation itself
    friend bool operator==(const Eligible&, const Eligible&) = default;
};
struct Ineligible {
    std::string why;  // application language
    friend bool operator==(const Ineligible&, const Ineligible&) = default;
};
using Eligibility = std::variant<Eligible, Ineligible>;

class Refusal : public std::exception {
public:
    struct NotEligible {
        std::string why;
        friend bool operator==(const NotEligible&, const NotEligible&) = default;
    };
    // Files that may have changed since the verification read them, ascending.
    struct ChangedSinceVerified {
        std::vector<std::string> paths;
        friend bool operator==(const ChangedSinceVerified&, const ChangedSinceVerified&) = default;
    };
    using Case = std::variant<NotEligible, ChangedSinceVerified>;
    explicit Refusal(Case refusal) : refusal_(std::move(refusal)) {}
    const Case& refusal() const { return refusal_; }
    const char* what() const noexcept override { return "the verification cannot be recorded in the chain"; }
    friend bool operator==(const Refusal& a, const Refusal& b) { return a.refusal_ == b.refusal_; }

private:
    Case refusal_;
};

// Reads the chain and tests the folder; writes nothing.
Eligibility eligibility(const VerifyFolder::Result& result);
// Files dated later than the moment the engine began the verification (the result's own start,
// whenever the result reached its caller) are refused as changed. Throws Refusal or
// ASCMHL::AppendFailure.
ASCMHL::AppendedGeneration append(const VerifyFolder::Result& result, Moment finishedAt);
// The sentence for anything append throws, in the application language.
std::string failureSentence(const std::exception& error);

}  // namespace marlox::VerifyGeneration
