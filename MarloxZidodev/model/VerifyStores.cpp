#include "model/VerifyStores.h"

#include <charconv>
#include <stdexcept>

#include "platform/EngineInfo.h"

namespace marlox::zidodev {

std::string keyNumber(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string recordKey(std::string_view prefix, std::string_view path, double number) {
    std::string key(prefix);
    key += '|';
    key += path;
    key += '|';
    key += keyNumber(number);
    return key;
}

VerifyStores& VerifyStores::shared() {
    static VerifyStores stores;
    return stores;
}

Moment VerifyStores::finishTime(const std::string& key, Moment now) {
    return finishTimes_.try_emplace(key, now).first->second;
}

std::optional<Moment> VerifyStores::storedFinishTime(const std::string& key) const {
    const auto found = finishTimes_.find(key);
    if (found == finishTimes_.end()) return std::nullopt;
    return found->second;
}

const VerifyFailureContext* VerifyStores::failure(const std::string& path) const {
    const auto found = failures_.find(path);
    return found == failures_.end() ? nullptr : &found->second;
}

void VerifyStores::clear() {
    finishTimes_.clear();
    failures_.clear();
}

VerifyRecord couldNotVerifyRecord(const std::string& target, const VerifyFailureContext& context) {
    const std::string version(EngineInfo::version);
    try {
        if (context.error) std::rethrow_exception(context.error);
        throw std::runtime_error("unknown error");
    } catch (const std::exception& error) {
        return VerifyRecord::couldNotVerify(target, context.check, error, context.at, VerifyRecord::Mac::current(),
                                            version);
    }
}

}  // namespace marlox::zidodev
