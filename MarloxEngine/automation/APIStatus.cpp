#include "automation/APIStatus.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/JsonWriter.h"
#include "base/PathText.h"
#include "platform/EngineInfo.h"
#include "records/Logs.h"
#include "volumes/FolderSourceMount.h"
#include "volumes/MountedVolumes.h"

namespace marlox {

namespace JSONSafety {

nlohmann::json sanitized(const nlohmann::json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>()) ? value : nlohmann::json(nullptr);
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, member] : value.items()) out[key] = sanitized(member);
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value) out.push_back(sanitized(element));
        return out;
    }
    return value;
}

}  // namespace JSONSafety

namespace APIStatus {

namespace {

double tenths(double fraction) {
    const double value = std::round(fraction * 100 * 10) / 10;
    return std::isfinite(value) ? value : 0;
}

bool inFlight(const Transfer& t) { return t.state == TransferState::running || t.state == TransferState::verifying; }

nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

double percent(const Transfer& transfer) {
    return tenths(TransferProgressBar(transfer.stats, transfer.state).copyFraction());
}

double verifiedPercent(const Transfer& transfer) {
    return tenths(TransferProgressBar(transfer.stats, transfer.state).verifyFraction());
}

std::string destinationLeaf(const std::string& root) {
    std::string leaf;
    if (root.starts_with("s3://")) {
        leaf = root.substr(5);
    } else {
        leaf = PathText::lastComponent(root);
    }
    return leaf.empty() ? root : leaf;
}

nlohmann::json transferJSON(const Transfer& t, const std::optional<std::string>& destVolume) {
    const auto& s = t.stats;
    return nlohmann::json{
        {"id", t.id},
        {"source", t.source.name},
        {"destination", destinationLeaf(t.destRoot)},
        {"destFolder", t.destName},
        {"destPath", t.destPath},
        {"destVolume", optionalText(destVolume)},
        {"state", std::string(t.state.rawValue())},
        {"phase", s.phase == TransferPhase::verify ? "verify" : "copy"},
        {"copiedBytes", s.copiedBytes},
        {"totalBytes", s.totalBytes},
        {"percent", percent(t)},
        {"verifiedBytes", s.verifiedBytes},
        {"verifyTotalBytes", s.verifyTotalBytes},
        {"verifiedPercent", verifiedPercent(t)},
        {"speed", s.speed},
        {"etaSeconds", s.eta},
        {"filesCopied", s.copiedFiles},
        {"filesTotal", s.totalFiles},
        {"errors", s.errors},
        {"error", t.failure ? nlohmann::json(t.failure->english()) : nlohmann::json(nullptr)},
        {"warnings", t.warningTexts.size()},
        {"cascadeVia", optionalText(t.cascadeVia)},
    };
}

nlohmann::json transfersJSON(const std::vector<Transfer>& transfers,
                             const std::function<std::optional<std::string>(const Transfer&)>& destVolume) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& t : transfers) list.push_back(transferJSON(t, destVolume(t)));
    return list;
}

std::optional<std::string> destVolumeName(const std::string& root, const std::vector<Volume>& volumes,
                                          const std::vector<std::string>& mountRoots) {
    if (root.starts_with("s3://")) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& v : volumes) paths.push_back(v.path);
    const auto mount = FolderSourceMount::enclosingMount(root, paths);
    if (!mount) return std::nullopt;
    if (*mount == "/") {
        for (const auto& mountRoot : mountRoots)
            if (root.starts_with(mountRoot + "/")) return std::nullopt;
    }
    for (const auto& v : volumes)
        if (v.path == *mount) return v.name;
    return std::nullopt;
}

std::optional<std::string> destVolumeName(const std::string& root, const std::vector<Volume>& volumes) {
    return destVolumeName(root, volumes, Volumes::mountRoots());
}

nlohmann::json aggregate(const std::vector<Transfer>& transfers) {
    std::vector<Transfer> flying;
    std::copy_if(transfers.begin(), transfers.end(), std::back_inserter(flying), inFlight);
    std::int64_t copied = 0, total = 0, files = 0, filesTotal = 0, verified = 0;
    double speed = 0, eta = 0;
    for (const auto& t : flying) {
        copied = saturatingAdd(copied, t.stats.copiedBytes);
        total = saturatingAdd(total, t.stats.totalBytes);
        files = saturatingAdd(files, t.stats.copiedFiles);
        filesTotal = saturatingAdd(filesTotal, t.stats.totalFiles);
        verified = saturatingAdd(verified, t.stats.verifiedBytes);
        speed += t.stats.speed;
        if (t.stats.eta > eta) eta = t.stats.eta;  // NaN never wins
    }
    const double pct = total >= 1 ? tenths(std::min(static_cast<double>(copied) / static_cast<double>(total), 1.0)) : 0;
    return nlohmann::json{
        {"active", flying.size()},
        {"copiedBytes", copied},
        {"totalBytes", total},
        {"percent", pct},
        {"verifiedBytes", verified},
        {"verifiedPercent", tenths(TransferProgressBar::aggregate(flying).verifyFraction())},
        {"speed", speed},
        {"etaSeconds", eta},
        {"filesCopied", files},
        {"filesTotal", filesTotal},
    };
}

nlohmann::json queueCounts(const std::vector<Transfer>& transfers) {
    const auto count = [&](auto pred) { return std::count_if(transfers.begin(), transfers.end(), pred); };
    const auto in = [](TransferState state) { return [state](const Transfer& t) { return t.state == state; }; };
    return nlohmann::json{{"total", transfers.size()},
                          {"inFlight", count(inFlight)},
                          {"queued", count(in(TransferState::queued))},
                          {"done", count(in(TransferState::done))},
                          {"failed", count(in(TransferState::failed))},
                          {"canceled", count(in(TransferState::canceled))}};
}

nlohmann::json volumeJSON(const Volume& v, const std::optional<std::string>& role) {
    return nlohmann::json{{"name", v.name},
                          {"path", v.path},
                          {"kind", std::string(v.kind.rawValue())},
                          {"totalBytes", v.totalBytes},
                          {"freeBytes", v.freeBytes},
                          {"usedBytes", v.usedBytes},
                          {"isRemovable", v.isRemovable},
                          {"camera", v.camera ? nlohmann::json(v.camera->displayLabel()) : nlohmann::json(nullptr)},
                          {"role", optionalText(role)}};
}

nlohmann::json document(const StatusInputs& in) {
    nlohmann::json volumes = nlohmann::json::array();
    for (const auto& v : in.volumes) {
        std::optional<std::string> role;
        if (std::find(in.sourcePaths.begin(), in.sourcePaths.end(), v.path) != in.sourcePaths.end()) role = "source";
        else if (std::find(in.destinationPaths.begin(), in.destinationPaths.end(), v.path) != in.destinationPaths.end())
            role = "destination";
        volumes.push_back(volumeJSON(v, role));
    }
    return nlohmann::json{
        {"ok", true},
        {"product", std::string(EngineInfo::productName)},
        {"version", std::string(EngineInfo::version)},
        {"time", Logs::iso(in.now)},
        {"epoch", in.epoch},
        {"mode", in.mode},
        {"queueMode", in.queueMode},
        {"shootDay", in.shootDay},
        {"counts", {{"volumes", in.volumeCount}, {"sources", in.sourceCount}, {"destinations", in.destinationCount}}},
        {"aggregate", aggregate(in.transfers)},
        {"volumes", std::move(volumes)},
        {"transfers", transfersJSON(in.transfers,
                                    [&](const Transfer& t) { return destVolumeName(t.destRoot, in.volumes, in.mountRoots); })},
        {"queue", queueCounts(in.transfers)},
        {"cards", in.cards},
        {"waiting", in.waiting},
        {"verificationIssues", in.verificationIssues},
        {"toolResults", in.toolResults},
    };
}

std::string answerBody(const nlohmann::json& value) {
    const auto body = writeJson(JSONSafety::sanitized(value), JsonStyle{false, true, false});
    if (!body) return R"({"ok":false,"error":"internal serialization failure"})";
    return *body;
}

}  // namespace APIStatus

}  // namespace marlox
