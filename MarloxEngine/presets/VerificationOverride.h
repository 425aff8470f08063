#pragma once
// The setting that forces one copy mode on every source whose name matches one of its wildcard
// patterns ("UNTITLED", "A*_*"), whatever mode the offload chose. A plain value; any thread.
#include "model/CopyMode.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace marlox {

struct VerificationOverride {
    bool enabled = false;
    std::string patterns;  // ";"-separated wildcard patterns
    CopyMode mode = CopyMode::pro;

    static const VerificationOverride off;

    friend bool operator==(const VerificationOverride&, const VerificationOverride&) = default;

    // The forced mode when the override is on and a pattern covers the whole name, case ignored.
    std::optional<CopyMode> override(std::string_view sourceName) const;
    CopyMode resolvedMode(std::string_view sourceName, CopyMode global) const;
    // A stored mode text read leniently; anything unrecognised or absent is pro.
    static CopyMode storedMode(const std::optional<std::string>& stored);

    // {"enabled", "patterns", "mode"}; each field read leniently. None only for a non-object.
    nlohmann::ordered_json toJson() const;
    static std::optional<VerificationOverride> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
