#include "cardcheck/CardCheckResult.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/Overloaded.h"
#include "text/EngineText.h"

namespace marlox::CardCheck {
namespace {


template <class T> nlohmann::ordered_json writtenAt(const T& s) {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    values["writtenAt"] = s.writtenAt;
    return values;
}

template <class T> nlohmann::ordered_json withLastClean(const T& s) {
    nlohmann::ordered_json values = writtenAt(s);
    if (s.lastCleanAt) values["lastCleanAt"] = *s.lastCleanAt;
    return values;
}

std::optional<std::int64_t> integer(const nlohmann::json& values, const char* key) {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::trunc(d) == d && std::abs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace

nlohmann::ordered_json stopToJson(const Stop& stop) {
    using namespace Stops;
    const auto empty = nlohmann::ordered_json::object();
    return std::visit(Overloaded{
                          [&](const ReachedTop&) { return nlohmann::ordered_json{{"reachedTop", empty}}; },
                          [](const CheckBackFailed& s) { return nlohmann::ordered_json{{"checkBackFailed", withLastClean(s)}}; },
                          [](const CheckBackUnreadable& s) {
                              return nlohmann::ordered_json{{"checkBackUnreadable", withLastClean(s)}};
                          },
                          [](const Cancelled& s) { return nlohmann::ordered_json{{"cancelled", writtenAt(s)}}; },
                          [](const NoSpace& s) { return nlohmann::ordered_json{{"noSpace", writtenAt(s)}}; },
                          [](const Stops::WriteFailed& s) { return nlohmann::ordered_json{{"writeFailed", writtenAt(s)}}; },
                          [&](const FlushFailed&) { return nlohmann::ordered_json{{"flushFailed", empty}}; },
                          [&](const Stops::SetupFailed&) { return nlohmann::ordered_json{{"setupFailed", empty}}; },
                      },
                      stop);
}

std::optional<Stop> stopFromJson(const nlohmann::json& json, std::string* error) {
    const auto fail = [&](std::string why) -> std::optional<Stop> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!json.is_object() || json.size() != 1) return fail("Invalid number of keys found, expected one.");
    const std::string key = json.begin().key();
    const nlohmann::json& values = json.begin().value();
    if (!values.is_object()) return fail("the stop's values are not an object");
    const auto at = integer(values, "writtenAt");
    std::optional<std::int64_t> lastClean;
    if (values.contains("lastCleanAt") && !values["lastCleanAt"].is_null()) {
        lastClean = integer(values, "lastCleanAt");
        if (!lastClean) return fail("lastCleanAt is not an integer");
    }
    if (key == "reachedTop") return Stops::ReachedTop{};
    if (key == "flushFailed") return Stops::FlushFailed{};
    if (key == "setupFailed") return Stops::SetupFailed{};
    if (!at) return fail("writtenAt is missing or not an integer");
    if (key == "checkBackFailed") return Stops::CheckBackFailed{*at, lastClean};
    if (key == "checkBackUnreadable") return Stops::CheckBackUnreadable{*at, lastClean};
    if (key == "cancelled") return Stops::Cancelled{*at};
    if (key == "noSpace") return Stops::NoSpace{*at};
    if (key == "writeFailed") return Stops::WriteFailed{*at};
    return fail("unknown stop " + key);
}

std::string_view rawValue(Verdict verdict) {
    switch (verdict) {
    case Verdict::mostLikelyGenuine: return "mostLikelyGenuine";
    case Verdict::mostLikelyCounterfeit: return "mostLikelyCounterfeit";
    case Verdict::couldNotDetermine: break;
    }
    return "couldNotDetermine";
}

std::optional<Verdict> verdictFromRawValue(std::string_view raw) {
    for (const Verdict v : {Verdict::mostLikelyGenuine, Verdict::mostLikelyCounterfeit, Verdict::couldNotDetermine})
        if (rawValue(v) == raw) return v;
    return std::nullopt;
}

std::string headline(Verdict verdict) {
    switch (verdict) {
    case Verdict::mostLikelyGenuine: return appText("Most likely genuine");
    case Verdict::mostLikelyCounterfeit: return appText("Most likely counterfeit");
    case Verdict::couldNotDetermine: break;
    }
    return appText("Could not determine");
}

std::string qualifier(Verdict verdict) {
    switch (verdict) {
    case Verdict::mostLikelyGenuine:
        return appText("Every part of the free space read back exactly as written, all the way to the top. That is the "
                       "strongest thing a test like this can say, and it is not a guarantee: a fake clever enough to "
                       "track written positions would pass, and a card that passes today can fail next week.");
    case Verdict::mostLikelyCounterfeit:
        return appText("At least one block did not read back as what was written to it. A genuine card does not do "
                       "this. Do not put footage on it.");
    case Verdict::couldNotDetermine: break;
    }
    return appText("No verdict was reached. Something could not be checked, and not checking is not the same as "
                   "passing.");
}

std::string_view rawValue(Signature signature) {
    switch (signature) {
    case Signature::wrapAround: return "wrapAround";
    case Signature::writesDiscarded: return "writesDiscarded";
    case Signature::bitErrors: return "bitErrors";
    case Signature::none: break;
    }
    return "none";
}

std::optional<Signature> signatureFromRawValue(std::string_view raw) {
    for (const Signature s : {Signature::none, Signature::wrapAround, Signature::writesDiscarded, Signature::bitErrors})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

bool isEffectivelyEmpty(std::int64_t used, std::int64_t total) {
    const std::int64_t allowance =
        total < 12'800'000'000 ? 64'000'000 : total >= 200'000'000'000 ? 1'000'000'000 : total / 200;
    return used <= allowance;
}

std::string clock(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return "0:00";
    const auto s = static_cast<std::int64_t>(std::round(seconds));
    if (s <= 59) return fmt::format("0:{:02d}", s);
    if (s < 3600) return fmt::format("{}:{:02d}", s / 60, s % 60);
    return appText("%lldh %@m", {s / 3600, fmt::format("{:02d}", (s % 3600) / 60)});
}

Verdict decide(std::int64_t blocksPlanned, std::int64_t blocksVerified, const std::vector<Finding>& findings,
               const std::optional<BlockMap>& map, bool readsBypassedCache) {
    if (std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.lostData(); }))
        return Verdict::mostLikelyCounterfeit;
    if (map && map->hasLostData()) return Verdict::mostLikelyCounterfeit;
    if (blocksVerified <= 0 || !findings.empty()) return Verdict::couldNotDetermine;
    if (map && map->hasUnchecked()) return Verdict::couldNotDetermine;
    if (blocksPlanned <= 0 || blocksVerified < blocksPlanned) return Verdict::couldNotDetermine;
    // Blocks that may have come back from a cache prove nothing about the card.
    if (!readsBypassedCache) return Verdict::couldNotDetermine;
    return Verdict::mostLikelyGenuine;
}

Result verdict(Result inputs) {
    inputs.verdict = decide(inputs.blocksPlanned, inputs.blocksVerified, inputs.findings, inputs.map,
                            inputs.readsBypassedCache);
    inputs.freeBytesAtStart = inputs.claimedFreeBytes + inputs.reserveBytes;
    return inputs;
}

std::optional<std::int64_t> Result::firstBadOffset() const {
    std::optional<std::int64_t> best;
    const auto consider = [&](std::int64_t v) {
        if (!best || v < *best) best = v;
    };
    for (const Finding& f : findings)
        if (const auto o = f.offset()) consider(*o);
    for (const OverwriteRun& r : overwriteRuns) consider(r.start);
    if (map) {
        std::int64_t block = 0;
        for (const BlockMap::Run& r : map->runs) {
            if (isLost(r.state) || isUnchecked(r.state)) {
                consider(block * blockSize);
                break;
            }
            block += r.count;
        }
    }
    return best;
}

double Result::coverageFraction() const {
    if (claimedFreeBytes <= 0) return 0;
    return std::min(static_cast<double>(bytesCovered) / static_cast<double>(claimedFreeBytes), 1.0);
}

std::string Result::coverageText() const {
    if (claimedFreeBytes <= 0) return "0 %";
    const double r = static_cast<double>(bytesCovered) / static_cast<double>(claimedFreeBytes);
    const bool all = blocksVerified >= blocksPlanned;
    if (r >= 1) return all ? "100 %" : "99.9 %";
    const double p = r * 100;
    if (p > 0 && p < 10) return fmt::format("{:.1f} %", p);
    if (p >= 99.5 && !all) return fmt::format("{:.1f} %", std::min(p, 99.9));
    return fmt::format("{:.0f} %", p);
}

Accounting Result::accounting() const {
    if (map) return Accounting(*map, blockSize);
    Accounting a;
    a.dataOK = bytesCovered;
    for (const Finding& f : findings) {
        if (const auto* m = f.as<Findings::Mismatch>()) (m->foundOffset ? a.overwritten : a.foreign) += blockSize;
        else if (f.as<Findings::Blank>()) a.blank += blockSize;
        else if (f.as<Findings::BitErrors>()) a.bitErrors += blockSize;
        else if (f.as<Findings::Unreadable>() || f.as<Findings::ShortRead>()) a.unreadable += blockSize;
        else if (f.as<Findings::WriteFailed>()) a.writeFailed += blockSize;
    }
    a.notReached = std::max<std::int64_t>(0, claimedFreeBytes - a.dataOK - (a.overwritten + a.blank + a.bitErrors) -
                                                 a.foreign - (a.unreadable + a.writeFailed));
    return a;
}

bool Result::reachedTop() const { return blocksPlanned > 0 && blocksVerified >= blocksPlanned; }

bool Result::emptyAtStart() const { return isEffectivelyEmpty(usedBytes, claimedTotalBytes); }

Signature Result::signature() const {
    const Accounting a = accounting();
    if (a.dataLost() <= 0) return Signature::none;
    const std::int64_t discarded = a.blank + a.foreign;
    if (a.overwritten >= 1 && a.overwritten >= discarded && a.overwritten >= a.bitErrors) return Signature::wrapAround;
    if (discarded >= a.bitErrors && discarded > 0) return Signature::writesDiscarded;
    return Signature::bitErrors;
}

std::optional<std::int64_t> Result::boundary() const {
    switch (signature()) {
    case Signature::none: return std::nullopt;
    case Signature::wrapAround: {
        if (overwriteRuns.empty()) return firstBadOffset();
        std::int64_t least = overwriteRuns.front().foundStart;
        for (const OverwriteRun& r : overwriteRuns) least = std::min(least, r.foundStart);
        return least;
    }
    case Signature::writesDiscarded:
    case Signature::bitErrors: break;
    }
    return firstBadOffset();
}

std::optional<std::int64_t> Result::realStorageBytes() const {
    const Accounting a = accounting();
    const Signature s = signature();
    const bool stopAllows = !stop || std::holds_alternative<Stops::ReachedTop>(*stop) ||
                            std::holds_alternative<Stops::CheckBackFailed>(*stop);
    if (verdict != Verdict::mostLikelyCounterfeit || !emptyAtStart() || a.dataLost() < 1 ||
        (s != Signature::wrapAround && s != Signature::writesDiscarded) || cancelled || a.couldNotBeRead() != 0 ||
        bytesWritten != bytesReadBack || !stopAllows)
        return std::nullopt;
    return a.dataOK;
}

std::string Result::grouped(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

}  // namespace marlox::CardCheck
