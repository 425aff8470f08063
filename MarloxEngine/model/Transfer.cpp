#include "model/Transfer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/JsonFields.h"

namespace marlox {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

double clampFraction(double f) {
    if (!std::isfinite(f) || f < 0) return 0;
    return f >= 1 ? 1 : f;
}

// part ÷ whole when both are at least 1, else 0.
double ratio(std::int64_t part, std::int64_t whole) {
    return whole >= 1 && part >= 1 ? static_cast<double>(part) / static_cast<double>(whole) : 0;
}

// Limited to 0…upper; nothing when upper is negative.
std::int64_t limited(std::int64_t value, std::int64_t upper) { return std::max<std::int64_t>(0, std::min(value, upper)); }

}  // namespace

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? kMax : kMin;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? kMax : kMin;
}

// MARK: TransferPhase

std::optional<TransferPhase> TransferPhase::fromRawValue(std::string_view stored) {
    if (stored == "copy") return copy;
    if (stored == "verify") return verify;
    return std::nullopt;
}

std::optional<TransferPhase> TransferPhase::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

// MARK: TransferStats

std::int64_t TransferStats::dealtWithBytes() const {
    return saturatingAdd(copiedBytes, std::max<std::int64_t>(provenBytes, 0));
}

std::int64_t TransferStats::outstandingWriteBytes() const {
    if (phase == TransferPhase::verify) return 0;
    return std::max<std::int64_t>(saturatingSubtract(totalBytes, dealtWithBytes()), 0);
}

nlohmann::ordered_json TransferStats::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["copiedBytes"] = copiedBytes;
    out["totalBytes"] = totalBytes;
    out["copiedFiles"] = copiedFiles;
    out["totalFiles"] = totalFiles;
    out["speed"] = speed;
    out["eta"] = eta;
    out["phase"] = std::string(phase.rawValue());
    out["errors"] = errors;
    out["skipped"] = skipped;
    out["renamed"] = renamed;
    out["verifiedBytes"] = verifiedBytes;
    out["verifyTotalBytes"] = verifyTotalBytes;
    out["scanIncomplete"] = scanIncomplete;
    return out;
}

std::optional<TransferStats> TransferStats::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    TransferStats stats;
    const auto readInt = [&](std::string_view key, std::int64_t& field) {
        if (const nlohmann::json* m = JsonFields::member(json, key))
            if (const auto v = JsonFields::int64(*m)) field = *v;
    };
    const auto readDouble = [&](std::string_view key, double& field) {
        if (const nlohmann::json* m = JsonFields::member(json, key); m && m->is_number()) field = m->get<double>();
    };
    readInt("copiedBytes", stats.copiedBytes);
    readInt("totalBytes", stats.totalBytes);
    readInt("copiedFiles", stats.copiedFiles);
    readInt("totalFiles", stats.totalFiles);
    readDouble("speed", stats.speed);
    readDouble("eta", stats.eta);
    if (const nlohmann::json* m = JsonFields::member(json, "phase"))
        if (const auto phase = TransferPhase::fromJson(*m)) stats.phase = *phase;
    readInt("errors", stats.errors);
    readInt("skipped", stats.skipped);
    readInt("renamed", stats.renamed);
    readInt("verifiedBytes", stats.verifiedBytes);
    readInt("verifyTotalBytes", stats.verifyTotalBytes);
    if (const nlohmann::json* m = JsonFields::member(json, "scanIncomplete"); m && m->is_boolean())
        stats.scanIncomplete = m->get<bool>();
    return stats;
}

// MARK: Transfer

nlohmann::ordered_json Transfer::CascadeHandoff::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["origin"] = origin.toJson();
    out["expectedFiles"] = expectedFiles;
    return out;
}

std::optional<Transfer::CascadeHandoff> Transfer::CascadeHandoff::fromJson(const nlohmann::json& json) {
    const nlohmann::json* origin = JsonFields::member(json, "origin");
    const auto expected = JsonFields::requiredInt64(json, "expectedFiles");
    if (!origin || !expected) return std::nullopt;
    auto source = TransferSource::fromJson(*origin);
    if (!source) return std::nullopt;
    return CascadeHandoff{std::move(*source), *expected};
}

Transfer::Transfer(std::string id, TransferSource source, std::string destRoot, std::string destName,
                   std::string destPath, TransferState state, TransferStats stats, std::optional<std::string> error,
                   std::vector<std::string> warnings, std::optional<EngineText> failure,
                   std::optional<std::vector<EngineText>> warningTexts, std::optional<std::string> dependsOn,
                   std::optional<std::string> cascadeVia, std::optional<CascadeHandoff> handoff)
    : id(std::move(id)),
      source(std::move(source)),
      destRoot(std::move(destRoot)),
      destName(std::move(destName)),
      destPath(std::move(destPath)),
      state(state),
      stats(stats),
      dependsOn(std::move(dependsOn)),
      cascadeVia(std::move(cascadeVia)),
      handoff(std::move(handoff)) {
    if (failure) this->failure = std::move(failure);
    else if (error) this->failure = EngineText::verbatim(std::move(*error));
    if (warningTexts) this->warningTexts = std::move(*warningTexts);
    else setWarnings(warnings);
}

std::optional<std::string> Transfer::error() const {
    if (!failure) return std::nullopt;
    return failure->app();
}

void Transfer::setError(const std::optional<std::string>& error) {
    if (error) failure = EngineText::verbatim(*error);
    else failure.reset();
}

std::vector<std::string> Transfer::warnings() const { return app(warningTexts); }

void Transfer::setWarnings(const std::vector<std::string>& warnings) {
    warningTexts.clear();
    warningTexts.reserve(warnings.size());
    for (const auto& w : warnings) warningTexts.push_back(EngineText::verbatim(w));
}

nlohmann::ordered_json Transfer::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = id;
    out["source"] = source.toJson();
    out["destRoot"] = destRoot;
    out["destName"] = destName;
    out["destPath"] = destPath;
    out["state"] = std::string(state.rawValue());
    out["stats"] = stats.toJson();
    if (failure) out["failure"] = failure->toJson();
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const auto& w : warningTexts) warnings.push_back(w.toJson());
    out["warningTexts"] = std::move(warnings);
    if (dependsOn) out["dependsOn"] = *dependsOn;
    if (cascadeVia) out["cascadeVia"] = *cascadeVia;
    if (handoff) out["handoff"] = handoff->toJson();
    return out;
}

std::optional<Transfer> Transfer::fromJson(const nlohmann::json& json) {
    using namespace JsonFields;
    if (!json.is_object()) return std::nullopt;
    auto id = requiredString(json, "id");
    auto destRoot = requiredString(json, "destRoot");
    auto destName = requiredString(json, "destName");
    auto destPath = requiredString(json, "destPath");
    if (!id || !destRoot || !destName || !destPath) return std::nullopt;

    const nlohmann::json* sourceMember = member(json, "source");
    const nlohmann::json* stateMember = member(json, "state");
    const nlohmann::json* statsMember = member(json, "stats");
    const nlohmann::json* warningsMember = member(json, "warningTexts");
    if (!sourceMember || !stateMember || !statsMember || !warningsMember || !warningsMember->is_array())
        return std::nullopt;
    auto source = TransferSource::fromJson(*sourceMember);
    const auto state = TransferState::fromJson(*stateMember);
    const auto stats = TransferStats::fromJson(*statsMember);
    if (!source || !state || !stats) return std::nullopt;

    std::vector<EngineText> warningTexts;
    warningTexts.reserve(warningsMember->size());
    for (const auto& w : *warningsMember) {
        auto text = EngineText::fromJson(w);
        if (!text) return std::nullopt;
        warningTexts.push_back(std::move(*text));
    }

    std::optional<EngineText> failure;
    if (const nlohmann::json* m = member(json, "failure"); m && !m->is_null()) {
        failure = EngineText::fromJson(*m);
        if (!failure) return std::nullopt;
    }
    auto dependsOn = optionalString(json, "dependsOn");
    auto cascadeVia = optionalString(json, "cascadeVia");
    if (!dependsOn.ok || !cascadeVia.ok) return std::nullopt;
    std::optional<CascadeHandoff> handoff;
    if (const nlohmann::json* m = member(json, "handoff"); m && !m->is_null()) {
        handoff = CascadeHandoff::fromJson(*m);
        if (!handoff) return std::nullopt;
    }

    return Transfer(std::move(*id), std::move(*source), std::move(*destRoot), std::move(*destName),
                    std::move(*destPath), *state, *stats, std::nullopt, {}, std::move(failure),
                    std::move(warningTexts), std::move(dependsOn.value), std::move(cascadeVia.value),
                    std::move(handoff));
}

// MARK: TransferProgressBar

TransferProgressBar::TransferProgressBar(double copyFraction, double verifyFraction, double verifyPassFraction,
                                         bool isComplete) {
    if (isComplete) {
        copy_ = verify_ = pass_ = 1;
        complete_ = true;
        return;
    }
    copy_ = clampFraction(copyFraction);
    verify_ = std::min(clampFraction(verifyFraction), copy_);
    pass_ = clampFraction(verifyPassFraction);
}

TransferProgressBar::TransferProgressBar(const TransferStats& stats, TransferState state)
    : TransferProgressBar(ratio(stats.dealtWithBytes(), stats.totalBytes), ratio(stats.verifiedBytes, stats.totalBytes),
                          ratio(stats.verifiedBytes, stats.verifyTotalBytes), state == TransferState::done) {}

TransferProgressBar TransferProgressBar::aggregate(const std::vector<Transfer>& transfers) {
    if (transfers.empty()) return empty();
    std::int64_t total = 0, copied = 0, verified = 0, toVerify = 0;
    bool allDone = true;
    for (const Transfer& t : transfers) {
        const TransferStats& s = t.stats;
        total = saturatingAdd(total, std::max<std::int64_t>(s.totalBytes, 0));
        if (t.state == TransferState::done && s.totalBytes >= 0) {
            copied = saturatingAdd(copied, s.totalBytes);
            verified = saturatingAdd(verified, s.totalBytes);
            toVerify = saturatingAdd(toVerify, s.totalBytes);
        } else {
            copied = saturatingAdd(copied, limited(s.dealtWithBytes(), s.totalBytes));
            verified = saturatingAdd(verified, limited(s.verifiedBytes, s.totalBytes));
            toVerify = saturatingAdd(toVerify, std::max<std::int64_t>(s.verifyTotalBytes, 0));
        }
        if (t.state != TransferState::done) allDone = false;
    }
    return TransferProgressBar(ratio(copied, total), ratio(verified, total), ratio(verified, toVerify), allDone);
}

}  // namespace marlox
