#pragma once
// A saved workspace: a named snapshot of the verification mode, the queue mode and the first
// destination, kept in the settings as the automation commands that set them again. Running it
// replays the list as a marlox-offload://actions link through the application's link handler.
// Plain values and pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/CopyMode.h"
#include "model/QueueTypes.h"

namespace marlox::zidodev {

struct SavedWorkspace {
    std::string id;           // upper-case UUID text
    std::string name;         // as the user typed it, trimmed
    std::string actionsJSON;  // UTF-8 JSON text of an array of action objects

    friend bool operator==(const SavedWorkspace&, const SavedWorkspace&) = default;

    // A fresh id; the actions "setPreferences" (mode, queue mode) and, for a non-empty path,
    // "setDestination", as pretty-printed JSON ("[]" should that ever fail). The name is kept as given.
    static SavedWorkspace capture(std::string name, const std::optional<std::string>& destinationPath, CopyMode mode,
                                  QueueStrategy queueMode);
    // The line shown under the name: the commands joined by " → ", "No actions", or
    // "Unreadable workspace payload" (application language).
    static std::string actionSummary(std::string_view actionsJSON);

    // marlox-offload://actions?json=<the list, percent-encoded>; none for a list that is not
    // UTF-8 text. The link handler trusts exactly the links made here from stored workspaces.
    static std::optional<std::string> runLink(std::string_view actionsJSON);

    // Titles of the notices a run posts (application language; the name isolated).
    static std::string unreadableTitle(std::string_view name);
    static std::string appliedTitle(std::string_view name);
    static std::string notFullyAppliedTitle(std::string_view name, std::string_view outcomeText);

    nlohmann::ordered_json toJson() const;
    // Strict: "id", "name" and "actionsJSON", all strings.
    static std::optional<SavedWorkspace> fromJson(const nlohmann::json& json);
};

}  // namespace marlox::zidodev
