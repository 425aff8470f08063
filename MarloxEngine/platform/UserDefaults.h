#pragma once
// The application's settings store: one JSON object file, the Linux counterpart of the
// platform's user defaults. Each store file is one persistent domain.
// Thread rule: every call may come from any thread; a store's own mutex guards each
// read-modify-write (stores opened separately on one file do not lock each other).
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace marlox {

class UserDefaults {
public:
    // A store over one file; nothing is read or created until the first call.
    explicit UserDefaults(std::filesystem::path file);
    // A store over no file: every value is absent and every write is refused.
    UserDefaults() = default;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own store, <settings folder>/defaults.json, fixed at first use.
    static UserDefaults& standard();
    static std::filesystem::path standardPath();

    const std::filesystem::path& path() const { return file_; }

    // The whole domain as a JSON object; none when the file is missing, unreadable or not an object.
    std::optional<nlohmann::json> persistentDomain() const;
    // The value under a key; none when absent or when the domain cannot be read.
    std::optional<nlohmann::json> value(const std::string& key) const;

    // Each writes the whole file at once (temporary file, fsync, rename) and returns false when
    // it could not. A file that exists but does not hold a JSON object is never overwritten.
    bool set(const std::string& key, const nlohmann::json& value);
    bool remove(const std::string& key);

private:
    enum class Read { missing, object, unusable };
    Read read(nlohmann::json& into) const;
    bool persist(const nlohmann::json& domain) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

}  // namespace marlox
