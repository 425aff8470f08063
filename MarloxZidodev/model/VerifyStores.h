#pragma once
// The process-wide memory of the verification tools: when each finished check reached the main
// thread (by record key), and the last discovery or run of each path that could not be done.
// Both live only in memory. Main thread only.
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "text/Clock.h"
#include "verify/VerifyRecord.h"

namespace marlox::zidodev {

// A duration or time in the shortest decimal that reads back as the same double, whole numbers
// keeping ".0" ("1523.0", "1234.5").
std::string keyNumber(double value);
// "<prefix>|<path>|<number>": "m" manifest, "f" fingerprints, "c" compare, "x" could not verify.
std::string recordKey(std::string_view prefix, std::string_view path, double number);

struct VerifyFailureContext {
    VerifyRecord::Check check = VerifyRecord::Check::manifest;
    std::exception_ptr error;
    Moment at{};
};

class VerifyStores {
public:
    static VerifyStores& shared();

    // The time stored for `key`; when there is none, `now` is stored and returned.
    Moment finishTime(const std::string& key, Moment now);
    std::optional<Moment> storedFinishTime(const std::string& key) const;
    void setFinishTime(const std::string& key, Moment at) { finishTimes_[key] = at; }

    const VerifyFailureContext* failure(const std::string& path) const;
    void setFailure(const std::string& path, VerifyFailureContext context) { failures_[path] = std::move(context); }
    void removeFailure(const std::string& path) { failures_.erase(path); }

    // Tests start from empty stores.
    void clear();

private:
    std::map<std::string, Moment> finishTimes_;
    std::map<std::string, VerifyFailureContext> failures_;
};

// The could-not-verify record of a recorded failure.
VerifyRecord couldNotVerifyRecord(const std::string& target, const VerifyFailureContext& context);

}  // namespace marlox::zidodev
