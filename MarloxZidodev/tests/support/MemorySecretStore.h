#pragma once
// A keyring in memory with the same call semantics as the real one, and a switch that makes
// every call answer a chosen status, as a keyring that is missing or locked would.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/Keychain.h"

namespace marlox::test {

class MemorySecretStore : public zidodev::SecretStore {
public:
    using Key = zidodev::SecretItemKey;

    std::map<std::pair<std::string, std::string>, std::string> items;  // (service, account) → value
    std::optional<std::int32_t> refusal;  // when set, every call answers it and changes nothing
    std::vector<std::string> calls;       // "update", "add", "copy", "remove", in order

    std::int32_t update(const Key& key, std::string_view value) override {
        calls.push_back("update");
        if (refusal) return *refusal;
        const auto it = items.find({key.service, key.account});
        if (it == items.end()) return zidodev::KeyringStatus::itemNotFound;
        it->second = value;
        return zidodev::KeyringStatus::success;
    }
    std::int32_t add(const Key& key, std::string_view value) override {
        calls.push_back("add");
        if (refusal) return *refusal;
        if (!items.emplace(std::pair(key.service, key.account), std::string(value)).second)
            return zidodev::KeyringStatus::duplicateItem;
        return zidodev::KeyringStatus::success;
    }
    Read copy(const Key& key) override {
        calls.push_back("copy");
        if (refusal) return {*refusal, {}};
        const auto it = items.find({key.service, key.account});
        if (it == items.end()) return {zidodev::KeyringStatus::itemNotFound, {}};
        return {zidodev::KeyringStatus::success, it->second};
    }
    std::int32_t remove(const Key& key) override {
        calls.push_back("remove");
        if (refusal) return *refusal;
        return items.erase({key.service, key.account}) ? zidodev::KeyringStatus::success
                                                       : zidodev::KeyringStatus::itemNotFound;
    }
};

}  // namespace marlox::test
