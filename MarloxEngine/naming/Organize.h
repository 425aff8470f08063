#pragma once
// Everything besides the source, the destinations and the verification settings that one copy
// run needs to name and filter what a transfer delivers. Built once per transfer by the queue
// and handed to the copy run as a plain value.
#include <map>
#include <optional>
#include <string>

#include "naming/IgnoreRules.h"
#include "naming/Tokens.h"

namespace marlox {

struct OrganizeSpec {
    std::string folderFormat;  // the format the destination folder was named from
    std::string renameFormat;  // blank keeps the source names
    TokenContext context;
    IgnoreRules ignore;
    // Base name of this copy's hash-list files.
    std::string manifestName;
    // Names an earlier offload of the same card into the same folder gave its files, keyed by
    // path relative to this transfer's source; absent when there are none.
    std::optional<std::map<std::string, std::string>> recordedNames;
    // True only in a spec made by mirroring().
    bool mirror = false;

    OrganizeSpec() = default;
    OrganizeSpec(std::string folderFormat, std::string renameFormat, TokenContext context, IgnoreRules ignore,
                 std::string manifestName, std::optional<std::map<std::string, std::string>> recordedNames = std::nullopt)
        : folderFormat(std::move(folderFormat)), renameFormat(std::move(renameFormat)), context(std::move(context)),
          ignore(std::move(ignore)), manifestName(std::move(manifestName)), recordedNames(std::move(recordedNames)) {}

    // For a cascade copy: reproduces the parent copy's tree and names instead of applying the
    // rules again (no rename, no ignore rules, no recorded names).
    OrganizeSpec mirroring() const;

    friend bool operator==(const OrganizeSpec&, const OrganizeSpec&) = default;
};

}  // namespace marlox
