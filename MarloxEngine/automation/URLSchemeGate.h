#pragma once
// Which link-borne commands may run unattended. A marlox-offload:// link carries no token, so
// a few commands are refused outright and others wait for the person at the computer; each
// answer points to the HTTP API as the unattended route. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/APICommand.h"

namespace marlox::URLSchemeGate {

// The refusal sentence; none when the command may come by link. An `actions` list is refused
// with its first refused element, nested lists included.
std::optional<std::string> refusal(const APICommand& command);
// The paths not exactly equal (as text) to a mounted volume root, in order.
std::vector<std::string> sourcesNeedingPerson(const std::vector<std::string>& paths,
                                              const std::vector<std::string>& volumeRoots);
bool resetNeedsPerson(APICommand::ResetTarget target, const std::vector<std::string>& folderSources);
bool addNeedsPerson(const std::vector<std::string>& folderSources);
// The answer of a held command, in the English table's wording.
std::string heldAnswer(const APICommand& command);

// The action link of a saved workspace: the scheme, the host "actions" and one `json` item.
std::string workspaceLink(std::string_view actionsJSON);
// Whether a link, as received, is byte for byte the action link of one of the workspaces: such
// a link skips the gate. Compared as raw text, never after decoding, so no other spelling of
// the same command passes for a trusted one.
bool isTrustedWorkspaceLink(std::string_view rawLink, const std::vector<std::string>& workspaceActionsJSONs);

}  // namespace marlox::URLSchemeGate
