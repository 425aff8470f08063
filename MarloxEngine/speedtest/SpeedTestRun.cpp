#include "speedtest/SpeedTestRun.h"

#include <cctype>
#include <cmath>

#include "base/JsonRead.h"
#include "media/RecordingFormats.h"
#include "media/SpeedTestAnalysis.h"

namespace marlox {
namespace {

std::optional<double> number(const nlohmann::json& v) {
    return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}

// The canonical upper-case form of a hyphenated UUID text in either case.
std::optional<std::string> canonicalUUID(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (hyphen ? c != '-' : !std::isxdigit(c)) return std::nullopt;
        out[i] = static_cast<char>(std::toupper(c));
    }
    return out;
}

template <class T, class Parse>
std::optional<T> word(const nlohmann::json& v, Parse parse) {
    return v.is_string() ? parse(v.get_ref<const std::string&>()) : std::nullopt;
}

template <class T>
void put(nlohmann::json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

}  // namespace

std::vector<SpeedTest::Sample> SpeedTestHistory::downsample(const std::vector<SpeedTest::Sample>& samples, int wanted) {
    const auto n = static_cast<std::int64_t>(samples.size());
    if (wanted <= 1 || wanted >= n) return samples;
    const double step = static_cast<double>(n - 1) / static_cast<double>(wanted - 1);
    std::vector<SpeedTest::Sample> out;
    out.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i)
        out.push_back(samples[static_cast<std::size_t>(std::llround(step * i))]);
    return out;
}

SpeedTestRun::DirectionSummary SpeedTestRun::DirectionSummary::of(const SpeedTest::Curve& curve) {
    DirectionSummary d;
    d.bytesMoved = curve.bytesMoved;
    d.elapsed = curve.elapsed;
    d.passes = curve.passes;
    d.burst = SpeedTest::openingBurst(curve.samples);
    d.sustained = curve.steadyState();
    if (const auto window = curve.worstWindow()) d.worstWindow = window->bytesPerSecond;
    if (const auto cliff = curve.cliff()) {
        d.cliffAfterBytes = cliff->afterBytes;
        d.cliffAtSeconds = cliff->atSeconds;
    }
    if (const auto decline = curve.thermalDecline()) d.declinePercent = decline->percent();
    d.curve = SpeedTestHistory::downsample(curve.samples, SpeedTestHistory::maxCurvePoints);
    return d;
}

nlohmann::json SpeedTestRun::DirectionSummary::toJson() const {
    nlohmann::json points = nlohmann::json::array();
    for (const auto& s : curve) points.push_back(s.toJson());
    nlohmann::json out = {{"bytesMoved", bytesMoved}, {"elapsed", elapsed}, {"curve", std::move(points)}};
    put(out, "burst", burst);
    put(out, "sustained", sustained);
    put(out, "worstWindow", worstWindow);
    put(out, "cliffAfterBytes", cliffAfterBytes);
    put(out, "cliffAtSeconds", cliffAtSeconds);
    put(out, "declinePercent", declinePercent);
    put(out, "passes", passes);
    return out;
}

SpeedTestRun SpeedTestRun::of(const SpeedTest::Result& result, std::string id, std::optional<std::string> volumeUUID,
                              std::string appVersion, std::optional<std::string> macModel) {
    const SpeedTest::Target& t = result.target;
    SpeedTestRun r;
    r.id = canonicalUUID(id).value_or(std::move(id));
    r.date = momentFromEpoch(std::floor(epochSeconds(result.finishedAt)));
    r.cardKey = t.cardKey;
    r.volumeName = t.volumeName;
    r.volumeUUID = std::move(volumeUUID);
    r.mediaKind = t.mediaKind;
    r.mediaSerial = t.mediaSerial;
    r.readerName = t.deviceModel;
    r.readerFirmware = t.readerFirmware;
    r.link = t.link;
    r.filesystem = t.filesystem;
    r.capacityBytes = t.capacityBytes;
    r.freeBytesAtStart = t.freeBytes;
    if (t.capacityBytes >= 1)
        r.fillPercent = static_cast<double>(std::max<std::int64_t>(0, t.capacityBytes - t.freeBytes)) /
                        static_cast<double>(t.capacityBytes) * 100;
    r.length = result.length;
    r.plannedBytes = result.plannedBytesPerDirection;
    r.completion = result.completion;
    r.writeStop = result.writeStop;
    if (result.write) r.write = DirectionSummary::of(*result.write);
    if (result.read) r.read = DirectionSummary::of(*result.read);
    r.appVersion = std::move(appVersion);
    r.macModel = std::move(macModel);
    r.formatTableVersion = std::string(RecordingFormats::tableVersion);
    return r;
}

bool SpeedTestRun::isRatePoint() const {
    if (completion != SpeedTest::Completion::completed) return false;
    return (write && write->sustained) || (read && read->sustained);
}

nlohmann::json SpeedTestRun::toJson() const {
    nlohmann::json out = {{"id", id},
                          {"date", Clock::isoSeconds(date)},
                          {"volumeName", volumeName},
                          {"capacityBytes", capacityBytes},
                          {"freeBytesAtStart", freeBytesAtStart},
                          {"plannedBytes", plannedBytes},
                          {"completion", SpeedTest::rawValue(completion)},
                          {"appVersion", appVersion},
                          {"formatTableVersion", formatTableVersion}};
    put(out, "cardKey", cardKey);
    put(out, "volumeUUID", volumeUUID);
    put(out, "mediaKind", mediaKind);
    put(out, "mediaSerial", mediaSerial);
    put(out, "readerName", readerName);
    put(out, "readerFirmware", readerFirmware);
    if (link) out["link"] = link->toJson();
    put(out, "filesystem", filesystem);
    put(out, "fillPercent", fillPercent);
    if (length) out["length"] = length->toJson();
    if (writeStop) out["writeStop"] = SpeedTest::rawValue(*writeStop);
    if (write) out["write"] = write->toJson();
    if (read) out["read"] = read->toJson();
    put(out, "macModel", macModel);
    return out;
}

std::optional<SpeedTestRun::DirectionSummary> SpeedTestRun::DirectionSummary::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    DirectionSummary d;
    d.bytesMoved = in.int64("bytesMoved");
    d.elapsed = in.number("elapsed");
    d.burst = in.optValue("burst", number);
    d.sustained = in.optValue("sustained", number);
    d.worstWindow = in.optValue("worstWindow", number);
    d.cliffAfterBytes = in.optInt64("cliffAfterBytes");
    d.cliffAtSeconds = in.optValue("cliffAtSeconds", number);
    d.declinePercent = in.optValue("declinePercent", number);
    d.passes = in.optInt64("passes");
    auto curve = in.optList<SpeedTest::Sample>("curve", SpeedTest::Sample::fromJson);
    if (!in.ok() || !curve) return std::nullopt;
    d.curve = std::move(*curve);
    return d;
}

std::optional<SpeedTestRun> SpeedTestRun::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    SpeedTestRun r;
    const auto id = in.optValue("id", [](const nlohmann::json& v) { return word<std::string>(v, canonicalUUID); });
    const auto date = in.optValue("date", [](const nlohmann::json& v) { return word<Moment>(v, FastISO8601::date); });
    r.cardKey = in.optString("cardKey");
    r.volumeName = in.string("volumeName");
    r.volumeUUID = in.optString("volumeUUID");
    r.mediaKind = in.optString("mediaKind");
    r.mediaSerial = in.optString("mediaSerial");
    r.readerName = in.optString("readerName");
    r.readerFirmware = in.optString("readerFirmware");
    r.link = in.optValue("link", SpeedTest::Link::fromJson);
    r.filesystem = in.optString("filesystem");
    r.capacityBytes = in.int64("capacityBytes");
    r.freeBytesAtStart = in.int64("freeBytesAtStart");
    r.fillPercent = in.optValue("fillPercent", number);
    r.length = in.optValue("length", SpeedTest::Length::fromJson);
    r.plannedBytes = in.int64("plannedBytes");
    const auto completion = in.optValue(
        "completion", [](const nlohmann::json& v) { return word<SpeedTest::Completion>(v, [](std::string_view raw) { return SpeedTest::completion(raw); });
        });
    r.writeStop = in.optValue(
        "writeStop", [](const nlohmann::json& v) { return word<SpeedTest::WriteStop>(v, [](std::string_view raw) { return SpeedTest::writeStop(raw); });
        });
    r.write = in.optValue("write", DirectionSummary::fromJson);
    r.read = in.optValue("read", DirectionSummary::fromJson);
    r.appVersion = in.string("appVersion");
    r.macModel = in.optString("macModel");
    r.formatTableVersion = in.string("formatTableVersion");
    if (!in.ok() || !id || !date || !completion) return std::nullopt;
    r.id = *id;
    r.date = *date;
    r.completion = *completion;
    return r;
}

}  // namespace marlox
