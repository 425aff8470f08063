#pragma once
// The card reader (or bus) in front of a medium, the serial numbers a disk reports, and the
// vendor advice for a reader or medium. Each question is answered from the device record of a
// block device (DeviceRegistry.h); the rules take the record, so tests build records by hand.
// Pure functions and plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "volumes/DeviceRegistry.h"

namespace marlox::Volumes {

struct ReaderInfo {
    std::optional<std::string> productName = std::nullopt;
    std::optional<std::string> firmwareRevision = std::nullopt;
    std::optional<std::string> usbVendorName = std::nullopt;
    std::optional<std::string> usbProductName = std::nullopt;
    std::optional<std::int64_t> usbVendorID = std::nullopt;
    std::optional<std::int64_t> usbProductID = std::nullopt;
    std::optional<std::int64_t> linkBitsPerSecond = std::nullopt;  // of the nearest USB device above the medium
    std::optional<std::int64_t> hubDepth = std::nullopt;           // USB hubs above that device; 0 included
    std::optional<std::int64_t> busLocationID = std::nullopt;      // of the nearest USB device
    std::optional<std::int64_t> pcieLinkStatus = std::nullopt;     // only when no USB device lies above the medium
    std::optional<bool> throughThunderbolt = std::nullopt;         // only together with pcieLinkStatus

    // No identifying field set (busLocationID and throughThunderbolt are not consulted).
    bool isEmpty() const;
    // The present texts among productName, firmwareRevision, usbVendorName, usbProductName.
    std::vector<std::string> reportedStrings() const;

    friend bool operator==(const ReaderInfo&, const ReaderInfo&) = default;
    // Present fields only, in field order.
    nlohmann::ordered_json toJson() const;
    // Any subset of the keys; null or missing is absent, other keys ignored. None when `json` is
    // not an object or a value has the wrong type (which fails the containing document).
    static std::optional<ReaderInfo> fromJson(const nlohmann::json& json);
};

// None when nothing at all is known about the reader.
std::optional<ReaderInfo> readerInfo(const DeviceRecord& record);
std::optional<ReaderInfo> readerInfo(std::string_view bsdName, const DeviceRegistry& registry = DeviceRegistry::system());

// The disk's serial number whichever device it belongs to: for a medium in a USB reader this is
// as a rule the reader's.
std::optional<std::string> mediaSerialNumber(const DeviceRecord& record);
std::optional<std::string> mediaSerialNumber(std::string_view bsdName, const DeviceRegistry& registry = DeviceRegistry::system());

// The medium's own serial number: only when its interconnect shows that the serial cannot be a
// reader's.
std::optional<std::string> mediaOwnSerialNumber(const DeviceRecord& record);
std::optional<std::string> mediaOwnSerialNumber(std::string_view bsdName, const DeviceRegistry& registry = DeviceRegistry::system());

// Secure Digital, PCI-Express (or PCI Express), SATA and NVMe, in any case, untrimmed.
bool serialBelongsToMedia(const std::optional<std::string>& physicalInterconnect);

// The advice sentence for a ProGrade or OWC reader or medium, in the interface language.
std::optional<std::string> vendorGuidance(const std::optional<ReaderInfo>& readerInfo,
                                          const std::optional<std::string>& mediaName);

// Whether `word` occurs in `text` bounded on both sides by a non-letter or an end.
bool containsWholeWord(std::string_view text, std::string_view word);

}  // namespace marlox::Volumes
