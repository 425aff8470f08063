#pragma once
// The /status document of the loopback API and its parts (transfers, aggregate, queue counts,
// volumes), which the remote dashboard heartbeat and the nearby status share, and the JSON
// safety that keeps a non-finite number from breaking an answer. Pure; any thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Transfer.h"
#include "model/Volume.h"
#include "text/Clock.h"

namespace marlox {

namespace JSONSafety {
// The value with every non-finite number, at every depth, replaced by null; all else unchanged.
nlohmann::json sanitized(const nlohmann::json& value);
}  // namespace JSONSafety

namespace APIStatus {

// 22 keys.
nlohmann::json transferJSON(const Transfer& transfer, const std::optional<std::string>& destVolume);
nlohmann::json transfersJSON(const std::vector<Transfer>& transfers,
                             const std::function<std::optional<std::string>(const Transfer&)>& destVolume);
// "s3://b/p" → "b/p"; else the last path component; the root itself when that is empty.
std::string destinationLeaf(const std::string& root);
// The progress bar's fractions × 100 to one decimal, halves away from zero.
double percent(const Transfer& transfer);
double verifiedPercent(const Transfer& transfer);
// The listed volume whose mount encloses the root. A root under a mount root (/media/<user>,
// /run/media/<user>, /mnt) whose own volume is not listed is never put on the start-up volume.
std::optional<std::string> destVolumeName(const std::string& root, const std::vector<Volume>& volumes,
                                          const std::vector<std::string>& mountRoots);
std::optional<std::string> destVolumeName(const std::string& root, const std::vector<Volume>& volumes);
// Over the transfers in flight (running, verifying); 10 keys.
nlohmann::json aggregate(const std::vector<Transfer>& transfers);
// total, inFlight, queued, done, failed, canceled.
nlohmann::json queueCounts(const std::vector<Transfer>& transfers);
// 9 keys; role "source", "destination" or null.
nlohmann::json volumeJSON(const Volume& volume, const std::optional<std::string>& role);

// What the application hands in for one /status answer.
struct StatusInputs {
    Moment now{};        // `time` and, read separately, `epoch`
    double epoch = 0;
    std::string mode;       // CopyMode raw value of new transfers
    std::string queueMode;  // QueueStrategy raw value
    std::string shootDay;   // "yyyy-mm-dd"
    int volumeCount = 0, sourceCount = 0, destinationCount = 0;
    std::vector<Volume> volumes;
    std::vector<std::string> sourcePaths, destinationPaths;
    std::vector<Transfer> transfers;
    std::vector<std::string> mountRoots;
    nlohmann::json cards = nlohmann::json::array();
    nlohmann::json waiting = nlohmann::json::array();
    nlohmann::json verificationIssues = nlohmann::json::array();
    nlohmann::json toolResults = nlohmann::json::array();
};
// The whole document, 17 keys.
nlohmann::json document(const StatusInputs& inputs);

// A JSON answer body: sanitized, keys sorted, "/" not escaped, compact; the fixed
// internal-serialization-failure body when it cannot be written.
std::string answerBody(const nlohmann::json& value);

}  // namespace APIStatus

}  // namespace marlox
