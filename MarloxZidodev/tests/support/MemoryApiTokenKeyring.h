#pragma once
// The API token's keyring item in memory. Reads answer at once, or, with `deferLoads`, only when
// the test calls `answerLoads`, as a keyring on a worker thread would.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/ApiTokenKeyring.h"

namespace marlox::test {

class MemoryApiTokenKeyring : public zidodev::ApiTokenKeyring {
public:
    std::optional<std::string> item;
    std::vector<std::string> calls;  // "load", "save <token>", "remove", in order
    bool deferLoads = false;

    void load(std::function<void(const KeychainOutcome&)> done) override {
        calls.push_back("load");
        if (deferLoads)
            pending_.push_back(std::move(done));
        else
            done(outcome());
    }
    void save(const std::string& token) override {
        calls.push_back("save " + token);
        item = token;
    }
    void remove() override {
        calls.push_back("remove");
        item.reset();
    }
    void answerLoads() {
        for (auto& done : std::exchange(pending_, {})) done(outcome());
    }

private:
    KeychainOutcome outcome() const { return item ? KeychainOutcome::found(*item) : KeychainOutcome::absent(); }
    std::vector<std::function<void(const KeychainOutcome&)>> pending_;
};

}  // namespace marlox::test
