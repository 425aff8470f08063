#include "speedtest/SpeedTestRun.h"

#include <cctype>

#include "base/JsonRead.h"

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

}  // namespace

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
        "completion", [](const nlohmann::json& v) { return word<SpeedTest::Completion>(v, SpeedTest::completion); });
    r.writeStop = in.optValue(
        "writeStop", [](const nlohmann::json& v) { return word<SpeedTest::WriteStop>(v, SpeedTest::writeStop); });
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
