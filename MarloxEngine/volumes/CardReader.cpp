#include "volumes/CardReader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/JsonFields.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::Volumes {
namespace {

// Ancestors read before the walk gives up; deeper trees are link loops.
constexpr std::size_t kMaxWalk = 64;
constexpr std::int64_t kHubClass = 9;

std::optional<std::string> nonEmptyTrimmed(const DeviceProperty* value) {
    if (!value) return std::nullopt;
    const auto* text = std::get_if<std::string>(value);
    if (!text) return std::nullopt;
    auto trimmed = UnicodeText::trimmingWhitespace(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

const DeviceProperty* entry(const std::map<std::string, DeviceProperty>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> integer(const DeviceProperty* value) {
    if (!value) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(value)) return *i;
    return std::nullopt;
}

std::optional<std::string> characteristic(const DeviceRecord& record, const std::string& key) {
    return nonEmptyTrimmed(entry(record.deviceCharacteristics, key));
}

std::string localized(std::string english) { return EngineText(std::move(english), {}).app(); }

bool isLetterAt(std::string_view text, std::size_t offset, bool before) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto i = static_cast<std::int32_t>(offset);
    UChar32 c = 0;
    if (before) {
        U8_PREV(s, 0, i, c);
    } else {
        U8_NEXT(s, i, length, c);
    }
    return c >= 0 && u_isalpha(c);
}

}  // namespace

bool ReaderInfo::isEmpty() const {
    return !productName && !firmwareRevision && !usbVendorName && !usbProductName && !usbVendorID && !usbProductID &&
           !linkBitsPerSecond && !hubDepth && !pcieLinkStatus;
}

std::vector<std::string> ReaderInfo::reportedStrings() const {
    std::vector<std::string> out;
    for (const auto* field : {&productName, &firmwareRevision, &usbVendorName, &usbProductName})
        if (*field) out.push_back(**field);
    return out;
}

nlohmann::ordered_json ReaderInfo::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (productName) out["productName"] = *productName;
    if (firmwareRevision) out["firmwareRevision"] = *firmwareRevision;
    if (usbVendorName) out["usbVendorName"] = *usbVendorName;
    if (usbProductName) out["usbProductName"] = *usbProductName;
    if (usbVendorID) out["usbVendorID"] = *usbVendorID;
    if (usbProductID) out["usbProductID"] = *usbProductID;
    if (linkBitsPerSecond) out["linkBitsPerSecond"] = *linkBitsPerSecond;
    if (hubDepth) out["hubDepth"] = *hubDepth;
    if (busLocationID) out["busLocationID"] = *busLocationID;
    if (pcieLinkStatus) out["pcieLinkStatus"] = *pcieLinkStatus;
    if (throughThunderbolt) out["throughThunderbolt"] = *throughThunderbolt;
    return out;
}

std::optional<ReaderInfo> ReaderInfo::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    ReaderInfo info;
    bool ok = true;
    const auto text = [&](const char* key, std::optional<std::string>& field) {
        auto read = JsonFields::optionalString(json, key);
        ok &= read.ok;
        field = std::move(read.value);
    };
    const auto number = [&](const char* key, std::optional<std::int64_t>& field) {
        const nlohmann::json* m = JsonFields::member(json, key);
        if (!m || m->is_null()) return;
        field = JsonFields::int64(*m);
        ok &= field.has_value();
    };
    text("productName", info.productName);
    text("firmwareRevision", info.firmwareRevision);
    text("usbVendorName", info.usbVendorName);
    text("usbProductName", info.usbProductName);
    number("usbVendorID", info.usbVendorID);
    number("usbProductID", info.usbProductID);
    number("linkBitsPerSecond", info.linkBitsPerSecond);
    number("hubDepth", info.hubDepth);
    number("busLocationID", info.busLocationID);
    number("pcieLinkStatus", info.pcieLinkStatus);
    const auto thunderbolt = JsonFields::optionalBool(json, "throughThunderbolt");
    ok &= thunderbolt.ok;
    info.throughThunderbolt = thunderbolt.value;
    if (!ok) return std::nullopt;
    return info;
}

std::optional<ReaderInfo> readerInfo(const DeviceRecord& record) {
    ReaderInfo info;
    info.productName = characteristic(record, "Product Name");
    info.firmwareRevision = characteristic(record, "Product Revision Level");
    info.usbVendorName = nonEmptyTrimmed(record.search("USB Vendor Name"));
    info.usbProductName = nonEmptyTrimmed(record.search("USB Product Name"));
    info.usbVendorID = integer(record.search("idVendor"));
    info.usbProductID = integer(record.search("idProduct"));

    bool usbSeen = false, thunderboltSeen = false;
    std::int64_t hubs = 0;
    std::optional<std::int64_t> pcie;
    for (std::size_t i = 0; i < record.ancestors.size() && i < kMaxWalk; ++i) {
        const auto& node = record.ancestors[i];
        thunderboltSeen |= node.thunderbolt;
        if (node.usbDevice) {
            if (!usbSeen) {
                info.linkBitsPerSecond = integer(entry(node.properties, "UsbLinkSpeed"));
                info.busLocationID = integer(entry(node.properties, "locationID"));
                usbSeen = true;
            } else if (integer(entry(node.properties, "bDeviceClass")) == kHubClass) {
                ++hubs;
            }
        } else if (!usbSeen && !pcie) {
            if (const auto status = integer(entry(node.properties, "IOPCIExpressLinkStatus"))) pcie = *status & 0xFFFF;
        }
    }
    if (usbSeen) {
        info.hubDepth = hubs;
    } else if (pcie) {
        info.pcieLinkStatus = pcie;
        info.throughThunderbolt = thunderboltSeen;
    }
    if (info == ReaderInfo{}) return std::nullopt;
    return info;
}

std::optional<ReaderInfo> readerInfo(std::string_view bsdName, const DeviceRegistry& registry) {
    const auto record = registry.lookup(bsdName);
    return record ? readerInfo(*record) : std::nullopt;
}

std::optional<std::string> mediaSerialNumber(const DeviceRecord& record) {
    if (auto serial = characteristic(record, "Serial Number")) return serial;
    return nonEmptyTrimmed(record.search("USB Serial Number"));
}

std::optional<std::string> mediaSerialNumber(std::string_view bsdName, const DeviceRegistry& registry) {
    const auto record = registry.lookup(bsdName);
    return record ? mediaSerialNumber(*record) : std::nullopt;
}

std::optional<std::string> mediaOwnSerialNumber(const DeviceRecord& record) {
    const auto* bus = entry(record.protocolCharacteristics, "Physical Interconnect");
    const auto* text = bus ? std::get_if<std::string>(bus) : nullptr;
    if (!text || !serialBelongsToMedia(*text)) return std::nullopt;
    return characteristic(record, "Serial Number");
}

std::optional<std::string> mediaOwnSerialNumber(std::string_view bsdName, const DeviceRegistry& registry) {
    const auto record = registry.lookup(bsdName);
    return record ? mediaOwnSerialNumber(*record) : std::nullopt;
}

bool serialBelongsToMedia(const std::optional<std::string>& physicalInterconnect) {
    if (!physicalInterconnect) return false;
    const auto lower = UnicodeText::lowercased(*physicalInterconnect);
    return lower == "secure digital" || lower == "pci-express" || lower == "pci express" || lower == "sata" ||
           lower == "nvme";
}

bool containsWholeWord(std::string_view text, std::string_view word) {
    if (word.empty()) return false;
    std::size_t from = 0;
    while (from <= text.size()) {
        const auto at = text.find(word, from);
        if (at == std::string_view::npos) return false;
        const auto end = at + word.size();
        const bool boundedBefore = at == 0 || !isLetterAt(text, at, true);
        const bool boundedAfter = end == text.size() || !isLetterAt(text, end, false);
        if (boundedBefore && boundedAfter) return true;
        // Go on from the character after the occurrence's first character.
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        from = next;
    }
    return false;
}

std::optional<std::string> vendorGuidance(const std::optional<ReaderInfo>& readerInfo,
                                          const std::optional<std::string>& mediaName) {
    std::vector<std::string> words = readerInfo ? readerInfo->reportedStrings() : std::vector<std::string>{};
    if (mediaName) words.push_back(*mediaName);
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += words[i];
    }
    const auto text = UnicodeText::lowercased(joined);
    if (text.empty()) return std::nullopt;
    if (containsWholeWord(text, "prograde"))
        return localized(
            "This device reports itself as ProGrade. ProGrade publishes Refresh Pro, a free utility that reads wear "
            "data directly from its cards, data this app cannot see through a card reader.");
    if (containsWholeWord(text, "owc"))
        return localized(
            "This device reports itself as OWC. OWC publishes Innergize, a utility with card health and sanitize "
            "features for its own media.");
    return std::nullopt;
}

}  // namespace marlox::Volumes
