#include "media/SpeedTest.h"

#include "base/JsonRead.h"

namespace marlox::SpeedTest {

namespace {

std::optional<double> number(const nlohmann::json& v) {
    return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}

}  // namespace

std::optional<Direction> Direction::fromRawValue(std::string_view stored) {
    for (Direction d : allCases())
        if (d.rawValue() == stored) return d;
    return std::nullopt;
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

std::optional<Sample> Sample::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    Sample s;
    s.at = in.number("at");
    s.bytesPerSecond = in.number("bytesPerSecond");
    s.cumulativeBytes = in.int64("cumulativeBytes");
    if (!in.ok()) return std::nullopt;
    return s;
}

std::optional<Link> Link::fromJson(const nlohmann::json& json) {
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

}  // namespace marlox::SpeedTest
