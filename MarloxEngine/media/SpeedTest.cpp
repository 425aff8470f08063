#include "media/SpeedTest.h"

namespace marlox::SpeedTest {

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

}  // namespace marlox::SpeedTest
