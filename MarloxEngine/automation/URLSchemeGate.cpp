#include "automation/URLSchemeGate.h"

#include <algorithm>

#include "automation/UrlComponents.h"
#include "text/EngineText.h"

namespace marlox::URLSchemeGate {

namespace {
constexpr std::string_view kQuit =
    "quit with force cannot be sent over the marlox-offload:// URL scheme, which carries no token — it would stop "
    "running copies mid-write. Use the local HTTP API, or wait for the queue to finish.";
constexpr std::string_view kMode =
    "the verification mode cannot be changed over the marlox-offload:// URL scheme, which carries no token — change "
    "it in the app, or use the local HTTP API.";
constexpr std::string_view kHeldSource =
    "a marlox-offload:// link carries no token, so a source that is not a mounted card or drive waits for the person "
    "at the Mac to confirm it in a dialog. Nothing was assigned yet. Use the local HTTP API to assign folders "
    "unattended.";
constexpr std::string_view kHeldReset =
    "a marlox-offload:// link carries no token, so a reset that would remove a folder source waits for the person at "
    "the Mac to confirm it in a dialog. Nothing was cleared yet. Use the local HTTP API to reset unattended.";
constexpr std::string_view kHeldAdd =
    "a marlox-offload:// link carries no token, and a folder is among the sources, so the transfer panel was raised "
    "for the person at the Mac to start it. Nothing was queued. Use the local HTTP API to start folders unattended.";
constexpr std::string_view kHeldOther = "a marlox-offload:// link carries no token, so this waits for the person at the Mac.";
}  // namespace

std::optional<std::string> refusal(const APICommand& command) {
    if (const auto* quit = command.as<APICommand::Quit>()) {
        if (quit->force) return std::string(kQuit);
        return std::nullopt;
    }
    if (const auto* prefs = command.as<APICommand::SetPreferences>()) {
        if (prefs->accepted.contains("mode")) return std::string(kMode);
        return std::nullopt;
    }
    if (const auto* actions = command.as<APICommand::Actions>()) {
        for (const auto& element : actions->commands)
            if (auto refused = refusal(element)) return refused;
    }
    return std::nullopt;
}

std::vector<std::string> sourcesNeedingPerson(const std::vector<std::string>& paths,
                                              const std::vector<std::string>& volumeRoots) {
    std::vector<std::string> held;
    for (const auto& path : paths)
        if (std::find(volumeRoots.begin(), volumeRoots.end(), path) == volumeRoots.end()) held.push_back(path);
    return held;
}

bool resetNeedsPerson(APICommand::ResetTarget target, const std::vector<std::string>& folderSources) {
    return target != APICommand::ResetTarget::destinations && !folderSources.empty();
}

bool addNeedsPerson(const std::vector<std::string>& folderSources) { return !folderSources.empty(); }

std::string heldAnswer(const APICommand& command) {
    const std::string_view key = command.is<APICommand::SetSource>()      ? kHeldSource
                                 : command.is<APICommand::Reset>()        ? kHeldReset
                                 : command.is<APICommand::AddTransfers>() ? kHeldAdd
                                                                          : kHeldOther;
    // The English table words the person at the computer for this system.
    return EngineText(std::string(key), {}).english();
}

std::string workspaceLink(std::string_view actionsJSON) {
    return "marlox-offload://actions?json=" + Url::percentEncoded(actionsJSON);
}

bool isTrustedWorkspaceLink(std::string_view rawLink, const std::vector<std::string>& workspaceActionsJSONs) {
    return std::any_of(workspaceActionsJSONs.begin(), workspaceActionsJSONs.end(),
                       [&](const std::string& json) { return rawLink == workspaceLink(json); });
}

}  // namespace marlox::URLSchemeGate
