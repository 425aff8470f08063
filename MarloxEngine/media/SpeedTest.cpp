#include "media/SpeedTest.h"

#include <utility>

#include "base/JsonRead.h"
#include "media/SpeedTestAnalysis.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox::SpeedTest {

namespace {

using nlohmann::json;

std::optional<double> number(const json& v) { return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt; }

template <class E, std::size_t N>
std::optional<E> fromRaw(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view raw) {
    for (const auto& [value, name] : table)
        if (name == raw) return value;
    return std::nullopt;
}
template <class E, std::size_t N>
std::string_view toRaw(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return {};
}

constexpr std::array<std::pair<Completion, std::string_view>, 3> completions{
    {{Completion::completed, "completed"}, {Completion::canceled, "canceled"}, {Completion::failed, "failed"}}};
constexpr std::array<std::pair<WriteStop, std::string_view>, 3> writeStops{{{WriteStop::cacheCliffAndTail, "cacheCliffAndTail"},
                                                                           {WriteStop::timeLimit, "timeLimit"},
                                                                           {WriteStop::sizeLimit, "sizeLimit"}}};
constexpr std::array<std::pair<Length::Kind, std::string_view>, 4> lengthKinds{{{Length::Kind::quick, "quick"},
                                                                               {Length::Kind::thorough, "thorough"},
                                                                               {Length::Kind::customBytes, "customBytes"},
                                                                               {Length::Kind::customSeconds, "customSeconds"}}};

template <class T>
void put(json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}
template <class T>
void putRecord(json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = value->toJson();
}

std::optional<Direction> readDirection(const json& v) {
    return v.is_string() ? Direction::fromRawValue(v.get_ref<const std::string&>()) : std::nullopt;
}

std::optional<Moment> date(const json& v) {
    return v.is_string() ? FastISO8601::date(v.get_ref<const std::string&>()) : std::nullopt;
}

}  // namespace

std::optional<Direction> Direction::fromRawValue(std::string_view stored) {
    for (Direction d : allCases())
        if (d.rawValue() == stored) return d;
    return std::nullopt;
}

std::string Direction::noun() const { return EngineText(std::string(rawValue()), {}).app(); }

std::string_view rawValue(Completion completion) { return toRaw(completions, completion); }
std::optional<Completion> completion(std::string_view raw) { return fromRaw(completions, raw); }
std::string_view rawValue(WriteStop stop) { return toRaw(writeStops, stop); }
std::optional<WriteStop> writeStop(std::string_view raw) { return fromRaw(writeStops, raw); }

json Sample::toJson() const { return {{"at", at}, {"bytesPerSecond", bytesPerSecond}, {"cumulativeBytes", cumulativeBytes}}; }

std::optional<Sample> Sample::fromJson(const json& json) {
    JsonRead::Members in(json);
    Sample s;
    s.at = in.number("at");
    s.bytesPerSecond = in.number("bytesPerSecond");
    s.cumulativeBytes = in.int64("cumulativeBytes");
    if (!in.ok()) return std::nullopt;
    return s;
}

json Window::toJson() const { return {{"bytesPerSecond", bytesPerSecond}, {"startsAt", startsAt}, {"seconds", seconds}}; }

std::optional<Window> Window::fromJson(const json& json) {
    JsonRead::Members in(json);
    Window w{in.number("bytesPerSecond"), in.number("startsAt"), in.number("seconds")};
    if (!in.ok()) return std::nullopt;
    return w;
}

json Cliff::toJson() const {
    json out = {{"direction", direction.rawValue()}, {"burst", burst}, {"sustained", sustained}};
    put(out, "atSeconds", atSeconds);
    put(out, "afterBytes", afterBytes);
    return out;
}

std::optional<Cliff> Cliff::fromJson(const json& json) {
    JsonRead::Members in(json);
    const auto d = in.optValue("direction", readDirection);
    Cliff c;
    c.atSeconds = in.optValue("atSeconds", number);
    c.afterBytes = in.optInt64("afterBytes");
    c.burst = in.number("burst");
    c.sustained = in.number("sustained");
    if (!in.ok() || !d) return std::nullopt;
    c.direction = *d;
    return c;
}

json Decline::toJson() const { return {{"from", from}, {"to", to}, {"direction", direction.rawValue()}}; }

std::optional<Decline> Decline::fromJson(const json& json) {
    JsonRead::Members in(json);
    Decline d;
    d.from = in.number("from");
    d.to = in.number("to");
    const auto dir = in.optValue("direction", readDirection);
    if (!in.ok() || !dir) return std::nullopt;
    d.direction = *dir;
    return d;
}

json Curve::toJson() const {
    json list = json::array();
    for (const Sample& s : samples) list.push_back(s.toJson());
    json out = {{"direction", direction.rawValue()}, {"samples", std::move(list)}, {"bytesMoved", bytesMoved}, {"elapsed", elapsed}};
    put(out, "passes", passes);
    put(out, "fileBytes", fileBytes);
    return out;
}

std::optional<Curve> Curve::fromJson(const json& json) {
    JsonRead::Members in(json);
    Curve c;
    const auto d = in.optValue("direction", readDirection);
    auto samples = in.optList<Sample>("samples", Sample::fromJson);
    c.bytesMoved = in.int64("bytesMoved");
    c.elapsed = in.number("elapsed");
    c.passes = in.optInt64("passes");
    c.fileBytes = in.optInt64("fileBytes");
    if (!in.ok() || !d || !samples) return std::nullopt;
    c.direction = *d;
    c.samples = std::move(*samples);
    return c;
}

std::string_view Link::Kind::rawValue() const {
    switch (value_) {
        case usb: return "usb";
        case thunderbolt: return "thunderbolt";
        case pcie: return "pcie";
    }
    return "usb";
}

std::optional<Link::Kind> Link::Kind::fromRawValue(std::string_view stored) {
    for (Kind k : allCases())
        if (k.rawValue() == stored) return k;
    return std::nullopt;
}

json Link::toJson() const {
    json out = {{"kind", kind.rawValue()}};
    put(out, "bitsPerSecond", bitsPerSecond);
    put(out, "pcieGigatransfers", pcieGigatransfers);
    put(out, "pcieLanes", pcieLanes);
    put(out, "hubDepth", hubDepth);
    return out;
}

std::optional<Link> Link::fromJson(const json& json) {
    JsonRead::Members in(json);
    const auto kind = Kind::fromRawValue(in.string("kind"));
    Link link;
    link.bitsPerSecond = in.optValue("bitsPerSecond", number);
    link.pcieGigatransfers = in.optValue("pcieGigatransfers", number);
    link.pcieLanes = in.optInt64("pcieLanes");
    link.hubDepth = in.optInt64("hubDepth");
    if (!in.ok() || !kind) return std::nullopt;
    link.kind = *kind;
    return link;
}

std::string Length::title() const {
    switch (kind) {
        case Kind::quick: return EngineText("Quick", {}).app();
        case Kind::thorough: return EngineText("Thorough", {}).app();
        default: break;
    }
    // The catalogue key tells this "Custom" apart from other tools' words; English reads "Custom".
    const std::string custom = EngineText("Custom (Speed Test length)", {}).app();
    return custom == "Custom (Speed Test length)" ? "Custom" : custom;
}

std::string Length::recordLabel() const {
    switch (kind) {
        case Kind::quick:
        case Kind::thorough: return title();
        case Kind::customBytes: return ByteFormat::exact(bytes);
        case Kind::customSeconds: break;
    }
    return humanSeconds(seconds);
}

json Length::toJson() const {
    json payload = json::object();
    if (kind == Kind::customBytes) payload["_0"] = bytes;
    if (kind == Kind::customSeconds) payload["_0"] = seconds;
    return {{std::string(toRaw(lengthKinds, kind)), std::move(payload)}};
}

std::optional<Length> Length::fromJson(const json& json) {
    if (!json.is_object()) return std::nullopt;
    std::optional<Length::Kind> kind;
    const nlohmann::json* payload = nullptr;
    for (const auto& [k, name] : lengthKinds) {
        const auto it = json.find(name);
        if (it == json.end()) continue;
        if (kind) return std::nullopt;  // more than one case
        kind = k;
        payload = &*it;
    }
    if (!kind || !payload->is_object()) return std::nullopt;
    Length length;
    length.kind = *kind;
    JsonRead::Members in(*payload);
    if (*kind == Kind::customBytes) length.bytes = in.int64("_0");
    if (*kind == Kind::customSeconds) length.seconds = in.number("_0");
    if (!in.ok()) return std::nullopt;
    return length;
}

json Projection::toJson() const { return {{"cardBytes", cardBytes}, {"seconds", seconds}}; }

std::optional<Projection> Projection::fromJson(const json& json) {
    JsonRead::Members in(json);
    Projection p{in.int64("cardBytes"), in.number("seconds")};
    if (!in.ok()) return std::nullopt;
    return p;
}

json Target::toJson() const {
    json out = {{"volumeName", volumeName},
                {"volumePath", volumePath},
                {"capacityBytes", capacityBytes},
                {"freeBytes", freeBytes},
                {"isRemovable", isRemovable}};
    put(out, "filesystem", filesystem);
    put(out, "bus", bus);
    put(out, "mediaName", mediaName);
    put(out, "deviceModel", deviceModel);
    put(out, "mediaKind", mediaKind);
    put(out, "readerFirmware", readerFirmware);
    putRecord(out, "link", link);
    put(out, "mediaSerial", mediaSerial);
    put(out, "cardKey", cardKey);
    return out;
}

std::optional<Target> Target::fromJson(const json& json) {
    JsonRead::Members in(json);
    Target t;
    t.volumeName = in.string("volumeName");
    t.volumePath = in.string("volumePath");
    t.filesystem = in.optString("filesystem");
    t.capacityBytes = in.int64("capacityBytes");
    t.freeBytes = in.int64("freeBytes");
    t.bus = in.optString("bus");
    t.mediaName = in.optString("mediaName");
    t.deviceModel = in.optString("deviceModel");
    const auto removable = in.optBool("isRemovable");
    t.mediaKind = in.optString("mediaKind");
    t.readerFirmware = in.optString("readerFirmware");
    t.link = in.optValue("link", Link::fromJson);
    t.mediaSerial = in.optString("mediaSerial");
    t.cardKey = in.optString("cardKey");
    if (!in.ok() || !removable) return std::nullopt;
    t.isRemovable = *removable;
    return t;
}

json Result::toJson() const {
    json out = {{"target", target.toJson()},
                {"completion", rawValue(completion)},
                {"startedAt", Clock::isoSeconds(startedAt)},
                {"finishedAt", Clock::isoSeconds(finishedAt)},
                {"plannedBytesPerDirection", plannedBytesPerDirection}};
    putRecord(out, "write", write);
    putRecord(out, "read", read);
    put(out, "failureMessage", failureMessage);
    putRecord(out, "length", length);
    if (writeStop) out["writeStop"] = rawValue(*writeStop);
    put(out, "scratchRemovalFailure", scratchRemovalFailure);
    return out;
}

std::optional<Result> Result::fromJson(const json& json) {
    JsonRead::Members in(json);
    Result r;
    const auto target = in.optValue("target", Target::fromJson);
    r.write = in.optValue("write", Curve::fromJson);
    r.read = in.optValue("read", Curve::fromJson);
    const auto done = in.optValue("completion", [](const nlohmann::json& v) {
        return v.is_string() ? SpeedTest::completion(v.get_ref<const std::string&>()) : std::nullopt;
    });
    r.failureMessage = in.optString("failureMessage");
    const auto started = in.optValue("startedAt", date);
    const auto finished = in.optValue("finishedAt", date);
    r.plannedBytesPerDirection = in.int64("plannedBytesPerDirection");
    r.length = in.optValue("length", Length::fromJson);
    r.writeStop = in.optValue("writeStop", [](const nlohmann::json& v) {
        return v.is_string() ? SpeedTest::writeStop(v.get_ref<const std::string&>()) : std::nullopt;
    });
    r.scratchRemovalFailure = in.optString("scratchRemovalFailure");
    if (!in.ok() || !target || !done || !started || !finished) return std::nullopt;
    r.target = *target;
    r.completion = *done;
    r.startedAt = *started;
    r.finishedAt = *finished;
    return r;
}

}  // namespace marlox::SpeedTest
