#pragma once
// Which files of a source an offload leaves behind, and how the delivered tree is shaped.
// A plain value; shouldCopy and isActive are pure, so copy workers may call them on their own
// copy while the settings edit another.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace marlox {

struct IgnoreRules {
    // As typed: any case, with or without a leading dot, surrounding blanks allowed.
    std::vector<std::string> skipExtensions;
    // True: only files with a listed extension are copied ("Invert (copy only these)").
    bool invertExtensions = false;
    // A file whose name contains one of these, ignoring case, is left behind. Used as stored.
    std::vector<std::string> skipFragments;
    // Applied by the copy engine: no empty folder is made at the destination.
    bool skipEmptyFolders = false;
    // Applied by the copy engine: every file lands directly in the destination folder.
    bool flatten = false;

    static const IgnoreRules none;

    // Whether either list has an entry; the flags alone do not make the rules active, and callers
    // skip the per-file test when they are not.
    bool isActive() const { return !skipExtensions.empty() || !skipFragments.empty(); }
    // Whether a file of this name (the last path component, never a path) is copied.
    bool shouldCopy(std::string_view name) const;

    friend bool operator==(const IgnoreRules&, const IgnoreRules&) = default;

    // All five keys, the lists as stored.
    nlohmann::json toJson() const;
    // Needs all five keys with their types; other keys are disregarded.
    static std::optional<IgnoreRules> fromJson(const nlohmann::json& json);
};

inline const IgnoreRules IgnoreRules::none{};

}  // namespace marlox
