#include "cardcheck/CardCheckRecord.h"

#include <cmath>
#include <utility>

#include "base/JsonRead.h"
#include "cardcheck/CardCheckScratch.h"

namespace marlox {
namespace {

std::optional<double> finiteNumber(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A member the record cannot do without, read through an optional reader: missing or null
// fails the record just as a wrong type does.
template <class T>
T required(std::optional<T> value, bool& ok) {
    if (!value) {
        ok = false;
        return T{};
    }
    return std::move(*value);
}

}  // namespace

std::optional<CardCheckRecord> CardCheckRecord::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    bool ok = true;
    CardCheckRecord r;
    r.id = in.string("id");
    r.date = momentFromEpoch(required(in.optValue("date", finiteNumber), ok));
    r.card = required(in.optValue("card", SafeErase::CardIdentity::fromJson), ok);
    r.cardName = in.string("cardName");
    r.reader = in.optValue("reader", Volumes::ReaderInfo::fromJson);
    r.filesystem = in.optString("filesystem");
    r.mode = in.string("mode");
    r.verdict = in.string("verdict");
    r.signature = in.string("signature");
    r.qualifier = in.string("qualifier");
    r.coverageLine = in.string("coverageLine");
    r.evidence = in.strings("evidence");
    r.claimedTotalBytes = in.int64("claimedTotalBytes");
    r.freeBytesAtStart = in.int64("freeBytesAtStart");
    r.usedBytes = in.int64("usedBytes");
    r.testSpaceBytes = in.int64("testSpaceBytes");
    r.reserveBytes = in.int64("reserveBytes");
    r.blockSize = in.int64("blockSize");
    r.coverageFraction = required(in.optValue("coverageFraction", finiteNumber), ok);
    r.reachedTop = required(in.optBool("reachedTop"), ok);
    r.cancelled = required(in.optBool("cancelled"), ok);
    r.stoppedEarly = required(in.optBool("stoppedEarly"), ok);
    r.boundaryBytes = in.optInt64("boundaryBytes");
    r.realStorageBytes = in.optInt64("realStorageBytes");
    r.accounting = required(in.optValue("accounting", CardCheck::Accounting::fromJson), ok);
    r.map = required(in.optValue("map",
                                 [](const nlohmann::json& v) {
                                     return v.is_string() ? CardCheck::BlockMap::decode(v.get_ref<const std::string&>())
                                                          : std::nullopt;
                                 }),
                     ok);
    r.durationMs = in.int64("durationMs");
    r.writeMs = in.int64("writeMs");
    r.readMs = in.int64("readMs");
    r.bytesWritten = in.int64("bytesWritten");
    r.bytesReadBack = in.int64("bytesReadBack");
    r.nonceHex = in.string("nonceHex");
    r.seedHex = in.string("seedHex");
    r.averageWriteMBps = in.optValue("averageWriteMBps", finiteNumber);
    r.averageReadMBps = in.optValue("averageReadMBps", finiteNumber);
    r.writeCurve = required(in.optList<CardCheck::CurvePoint>("writeCurve", CardCheck::CurvePoint::fromJson), ok);
    r.appVersion = in.string("appVersion");
    if (!ok || !in.ok()) return std::nullopt;
    return r;
}

std::optional<CardCheck::Verdict> CardCheckRecord::verdictValue() const { return CardCheck::verdictFromRawValue(verdict); }

CardCheck::Signature CardCheckRecord::signatureValue() const {
    return CardCheck::signatureFromRawValue(signature).value_or(CardCheck::Signature::none);
}

nlohmann::ordered_json CardCheckRecord::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = id;
    j["date"] = epochSeconds(date);
    j["card"] = card.toJson();
    j["cardName"] = cardName;
    if (reader) j["reader"] = reader->toJson();
    if (filesystem) j["filesystem"] = *filesystem;
    j["mode"] = mode;
    j["verdict"] = verdict;
    j["signature"] = signature;
    j["qualifier"] = qualifier;
    j["coverageLine"] = coverageLine;
    j["evidence"] = evidence;
    j["claimedTotalBytes"] = claimedTotalBytes;
    j["freeBytesAtStart"] = freeBytesAtStart;
    j["usedBytes"] = usedBytes;
    j["testSpaceBytes"] = testSpaceBytes;
    j["reserveBytes"] = reserveBytes;
    j["blockSize"] = blockSize;
    j["coverageFraction"] = coverageFraction;
    j["reachedTop"] = reachedTop;
    j["cancelled"] = cancelled;
    j["stoppedEarly"] = stoppedEarly;
    if (boundaryBytes) j["boundaryBytes"] = *boundaryBytes;
    if (realStorageBytes) j["realStorageBytes"] = *realStorageBytes;
    j["accounting"] = accounting.toJson();
    j["map"] = map.encode();
    j["durationMs"] = durationMs;
    j["writeMs"] = writeMs;
    j["readMs"] = readMs;
    j["bytesWritten"] = bytesWritten;
    j["bytesReadBack"] = bytesReadBack;
    j["nonceHex"] = nonceHex;
    j["seedHex"] = seedHex;
    if (averageWriteMBps) j["averageWriteMBps"] = *averageWriteMBps;
    if (averageReadMBps) j["averageReadMBps"] = *averageReadMBps;
    nlohmann::ordered_json curve = nlohmann::ordered_json::array();
    for (const CardCheck::CurvePoint& p : writeCurve) curve.push_back(p.toJson());
    j["writeCurve"] = std::move(curve);
    j["appVersion"] = appVersion;
    return j;
}

namespace CardCheckHistory {
namespace {

std::optional<double> megabytesPerSecond(std::optional<double> rate) {
    if (!rate || !std::isfinite(*rate) || !(*rate > 0)) return std::nullopt;
    return *rate / 1'000'000;
}

}  // namespace

CardCheckRecord record(const CardCheck::Result& result, const SafeErase::CardIdentity& card, std::string cardName,
                       std::optional<Volumes::ReaderInfo> reader, Moment date, std::string appVersion) {
    CardCheckRecord r;
    r.id = CardCheck::hex(result.nonce);
    r.date = date;
    r.card = card;
    r.cardName = std::move(cardName);
    r.reader = std::move(reader);
    r.filesystem = result.filesystem;
    r.mode = std::string(CardCheck::rawValue(CardCheck::Mode::full));
    r.verdict = std::string(CardCheck::rawValue(result.verdict));
    r.signature = std::string(CardCheck::rawValue(result.signature()));
    r.qualifier = result.qualifier();
    r.coverageLine = result.coverageLine();
    r.evidence = result.evidence();
    r.claimedTotalBytes = result.claimedTotalBytes;
    r.freeBytesAtStart = result.freeBytesAtStart;
    r.usedBytes = result.usedBytes;
    r.testSpaceBytes = result.claimedFreeBytes;
    r.reserveBytes = result.reserveBytes;
    r.blockSize = result.blockSize;
    r.coverageFraction = result.coverageFraction();
    r.reachedTop = result.reachedTop();
    r.cancelled = result.cancelled;
    r.stoppedEarly = result.stop && std::holds_alternative<CardCheck::Stops::CheckBackFailed>(*result.stop);
    r.boundaryBytes = result.boundary();
    r.realStorageBytes = result.realStorageBytes();
    r.accounting = result.accounting();
    r.map = result.map.value_or(CardCheck::BlockMap{});
    r.durationMs = result.durationMs;
    r.writeMs = result.writeMs;
    r.readMs = result.readMs;
    r.bytesWritten = result.bytesWritten;
    r.bytesReadBack = result.bytesReadBack;
    r.nonceHex = CardCheck::hex(result.nonce);
    r.seedHex = CardCheck::hex(result.seed);
    r.averageWriteMBps = megabytesPerSecond(result.writeRate);
    r.averageReadMBps = megabytesPerSecond(result.readRate);
    r.writeCurve = CardCheck::downsample(result.writeCurve, curvePoints);
    r.appVersion = std::move(appVersion);
    return r;
}

}  // namespace CardCheckHistory
}  // namespace marlox
