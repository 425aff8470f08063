#include "cardcheck/CardCheckRecord.h"

#include <cmath>
#include <utility>

#include "base/JsonRead.h"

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

namespace CardCheck {

std::optional<Accounting> Accounting::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    Accounting a;
    a.dataOK = in.int64("dataOK");
    a.overwritten = in.int64("overwritten");
    a.blank = in.int64("blank");
    a.bitErrors = in.int64("bitErrors");
    a.foreign = in.int64("foreign");
    a.unreadable = in.int64("unreadable");
    a.writeFailed = in.int64("writeFailed");
    a.notReached = in.int64("notReached");
    if (!in.ok()) return std::nullopt;
    return a;
}

std::optional<CurvePoint> CurvePoint::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    CurvePoint p;
    p.bytes = in.int64("bytes");
    p.bytesPerSecond = in.number("bytesPerSecond");
    if (!in.ok()) return std::nullopt;
    return p;
}

}  // namespace CardCheck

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

}  // namespace marlox
