#include "platform/UserDefaults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileIO.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "platform/AppPaths.h"

namespace marlox {
namespace {

// Far above any real settings file; a larger or deeper one is treated as damaged rather than loaded.
constexpr std::uintmax_t maxFileBytes = 8u << 20;
constexpr int maxNesting = 64;

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path UserDefaults::standardPath() { return AppPaths::settingsFolder() / "defaults.json"; }

UserDefaults& UserDefaults::standard() {
    static UserDefaults store(standardPath());
    return store;
}

UserDefaults::Read UserDefaults::read(nlohmann::json& into) const {
    if (file_.empty()) return Read::missing;
    std::error_code ec;
    const auto status = std::filesystem::status(file_, ec);
    if (status.type() == std::filesystem::file_type::not_found) return Read::missing;
    if (ec || !std::filesystem::is_regular_file(status)) return Read::unusable;
    const auto size = std::filesystem::file_size(file_, ec);
    if (ec || size > maxFileBytes) return Read::unusable;
    const auto bytes = FileIO::readWhole(file_, maxFileBytes);
    if (!bytes) return Read::unusable;
    auto parsed = JsonRead::document(*bytes, {maxFileBytes, maxNesting});
    if (!parsed || !parsed->is_object()) return Read::unusable;
    into = std::move(*parsed);
    return Read::object;
}

bool UserDefaults::persist(const nlohmann::json& domain) const {
    if (file_.empty()) return false;
    auto text = writeJson(domain);
    // A file this store would refuse to read back is never written.
    if (!text || text->size() >= maxFileBytes) return false;
    text->push_back('\n');
    if (FileIO::makeFolders(file_.parent_path(), 0700)) return false;
    return !FileIO::writeAtomically(file_, *text, 0600);
}

std::optional<nlohmann::json> UserDefaults::persistentDomain() const {
    std::lock_guard lock(mutex_);
    nlohmann::json domain;
    if (read(domain) != Read::object) return std::nullopt;
    return domain;
}

std::optional<nlohmann::json> UserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    nlohmann::json domain;
    if (read(domain) != Read::object) return std::nullopt;
    const auto it = domain.find(key);
    if (it == domain.end()) return std::nullopt;
    return *it;
}

bool UserDefaults::set(const std::string& key, const nlohmann::json& value) {
    std::lock_guard lock(mutex_);
    nlohmann::json domain = nlohmann::json::object();
    if (read(domain) == Read::unusable) return false;
    domain[key] = value;
    return persist(domain);
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    nlohmann::json domain;
    switch (read(domain)) {
        case Read::missing: return true;
        case Read::unusable: return false;
        case Read::object: break;
    }
    if (domain.erase(key) == 0) return true;
    return persist(domain);
}

}  // namespace marlox
