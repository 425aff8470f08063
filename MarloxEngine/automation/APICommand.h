#pragma once
// The automation command vocabulary shared by marlox-offload:// links and the loopback HTTP
// API, and the parser that turns a link, or a command name with text parameters, into a
// command. Every problem becomes an `invalid` command carrying its message. Pure; any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace marlox {

// A preference value that passed the filter.
using APIPrefValue = std::variant<std::string, bool>;

struct APICommand {
    enum class ResetTarget { sources, destinations, all };

    struct Quit {
        bool force = false;
        bool operator==(const Quit&) const = default;
    };
    struct SetSource {
        std::vector<std::string> paths;
        std::optional<std::string> label;
        bool operator==(const SetSource&) const = default;
    };
    struct SetDestination {
        std::string path;
        bool operator==(const SetDestination&) const = default;
    };
    struct RestartTransfer {
        std::string id;
        bool operator==(const RestartTransfer&) const = default;
    };
    struct Reset {
        ResetTarget target = ResetTarget::all;
        bool operator==(const Reset&) const = default;
    };
    struct SetPreferences {
        std::map<std::string, APIPrefValue> accepted;
        std::vector<std::string> rejected;  // ascending
        bool operator==(const SetPreferences&) const = default;
    };
    struct Actions {
        std::vector<APICommand> commands;
        bool operator==(const Actions&) const;
    };
    struct Invalid {
        std::string message;
        bool operator==(const Invalid&) const = default;
    };
    struct Open {
        bool operator==(const Open&) const = default;
    };
    struct AddTransfers {
        bool operator==(const AddTransfers&) const = default;
    };
    struct ReloadPresets {
        bool operator==(const ReloadPresets&) const = default;
    };

    using Value = std::variant<Quit, SetSource, SetDestination, RestartTransfer, Reset, SetPreferences, Actions,
                               Invalid, Open, AddTransfers, ReloadPresets>;
    Value value;

    template <typename T>
    APICommand(T v) : value(std::move(v)) {}
    bool operator==(const APICommand& other) const { return value == other.value; }

    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }
    template <typename T>
    bool is() const { return std::holds_alternative<T>(value); }
};

inline bool APICommand::Actions::operator==(const Actions& other) const { return commands == other.commands; }

// "sources", "destinations", "all".
std::string_view resetTargetWire(APICommand::ResetTarget target);

namespace APIParser {

// How deep `actions` may nest inside `actions`; deeper lists are invalid.
inline constexpr int maxActionsNesting = 8;

// A whole marlox-offload:// link (the text as received).
APICommand parse(std::string_view url);
// A command name, already lower-cased, and its parameters.
APICommand parse(std::string_view command, const std::map<std::string, std::string>& params);

// "mode", "queueMode", "folderFormat", "renameFormat", "notify", "alsoLegacyChecksum",
// "legacyChecksum".
const std::vector<std::string>& allowedPreferenceKeys();

}  // namespace APIParser

namespace AutomationJson {
// How deep any JSON text of a link or a request may nest before it is refused outright; keeps
// reading, writing and freeing such values off deep recursion.
inline constexpr int maxDepth = 64;
// Parses a JSON text within the depth limit, a bare scalar allowed; none when it does not parse.
std::optional<nlohmann::json> parse(std::string_view text);
// A JSON value as a text parameter: a string as is, a boolean "true"/"false", a number its
// decimal text, an array or object its compact JSON text, null the empty text.
std::string parameterText(const nlohmann::json& value);
}  // namespace AutomationJson

}  // namespace marlox
