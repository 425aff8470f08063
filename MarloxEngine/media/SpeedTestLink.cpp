// The host link of a reader: made from its facts, the most it can carry and its texts.
#include <cmath>

#include <fmt/format.h>

#include "media/SpeedTest.h"
#include "text/EngineText.h"

namespace marlox::SpeedTest {
namespace {

// A whole number as such, else one decimal: 8 → "8", 2.5 → "2.5".
std::string wholeOrOneDecimal(double value) {
    if (value == std::floor(value) && std::abs(value) < 1e15) return fmt::format("{}", static_cast<std::int64_t>(value));
    return fmt::format("{:.1f}", value);
}

std::string rateText(double bitsPerSecond) {
    if (bitsPerSecond >= 1e9) return wholeOrOneDecimal(bitsPerSecond / 1e9) + " Gb/s";
    return fmt::format("{} Mb/s", static_cast<std::int64_t>(std::round(bitsPerSecond / 1e6)));
}

}  // namespace

std::optional<Link> Link::usb(std::optional<std::int64_t> linkBitsPerSecond, std::optional<std::int64_t> hubDepth) {
    if (!linkBitsPerSecond && !hubDepth) return std::nullopt;
    Link link;
    if (linkBitsPerSecond && *linkBitsPerSecond >= 1) link.bitsPerSecond = static_cast<double>(*linkBitsPerSecond);
    link.hubDepth = hubDepth;
    return link;
}

Link Link::pcie(std::int64_t linkStatus, bool throughThunderbolt) {
    Link link;
    link.kind = throughThunderbolt ? Kind::thunderbolt : Kind::pcie;
    static constexpr double rates[] = {2.5, 5, 8, 16, 32, 64};
    const std::int64_t code = linkStatus & 0xF;
    if (code >= 1 && code <= 6) link.pcieGigatransfers = rates[code - 1];
    const std::int64_t width = (linkStatus >> 4) & 0x3F;
    if (width != 0) link.pcieLanes = width;
    return link;
}

std::optional<double> Link::ceilingBytesPerSecond() const {
    if (kind == Kind::usb) {
        if (!bitsPerSecond || !(*bitsPerSecond > 0)) return std::nullopt;
        const double bits = *bitsPerSecond;
        if (bits <= 12'000'000) return 1'216'000.0;
        if (bits <= 480'000'000) return 53'248'000.0;
        if (bits <= 5'000'000'000) return bits / 10;
        return bits * 0.125 * 128 / 132;
    }
    if (!pcieGigatransfers || !pcieLanes || !(*pcieGigatransfers > 0) || *pcieLanes <= 0) return std::nullopt;
    const double raw = *pcieGigatransfers * 1e9 * static_cast<double>(*pcieLanes);
    // 8b/10b coding up to 5 GT/s, 128b/130b above.
    return *pcieGigatransfers <= 5 ? 0.8 * raw * 0.125 : (128.0 / 130.0) * raw * 0.125;
}

bool isLinkLimited(std::optional<double> bytesPerSecond, const std::optional<Link>& link) {
    if (!bytesPerSecond || !(*bytesPerSecond > 0) || !link) return false;
    const auto ceiling = link->ceilingBytesPerSecond();
    return ceiling && *ceiling > 0 && *bytesPerSecond >= linkLimitedFraction * *ceiling;
}

std::string Link::linkText() const {
    const bool lanesKnown = pcieGigatransfers && pcieLanes && *pcieGigatransfers > 0 && *pcieLanes > 0;
    const std::string lanes = lanesKnown ? wholeOrOneDecimal(*pcieGigatransfers) + " GT/s \u00D7" + std::to_string(*pcieLanes) : "";
    switch (kind.value()) {
        case Kind::usb:
            if (bitsPerSecond && *bitsPerSecond > 0) return appText("%@ USB link", {rateText(*bitsPerSecond)});
            return appText("USB link, speed not reported");
        case Kind::thunderbolt:
            if (lanesKnown) return appText("%@ PCIe link through Thunderbolt", {lanes});
            return appText("Thunderbolt link, speed not reported");
        case Kind::pcie: break;
    }
    if (lanesKnown) return appText("%@ PCIe link", {lanes});
    return appText("PCIe link, speed not reported");
}

std::string Link::shortText() const {
    if (kind == Kind::usb) return bitsPerSecond && *bitsPerSecond > 0 ? rateText(*bitsPerSecond) + " USB" : "USB";
    const bool present = pcieGigatransfers && pcieLanes;
    const std::string lanes = present ? wholeOrOneDecimal(*pcieGigatransfers) + " GT/s \u00D7" + std::to_string(*pcieLanes) : "";
    if (kind == Kind::thunderbolt) return present ? lanes + " PCIe (TB)" : "TB";
    return present ? lanes + " PCIe" : "PCIe";
}

std::string Link::hubText() const {
    if (!hubDepth) return appText("hubs not reported");
    if (*hubDepth < 1) return appText("no hub");
    return appText("behind %lld hubs", {*hubDepth});
}

std::string Link::chipText() const { return linkText() + " \u00B7 " + hubText(); }

std::string Link::chipText(const std::optional<Link>& link) {
    return link ? link->chipText() : appText("Link speed not reported");
}

}  // namespace marlox::SpeedTest
