#pragma once
// A volume's health as the disk utility reports it: smartctl's SMART verdict and identifying
// facts, with the card reader in front of the medium and any vendor advice. The tool runs
// without a shell, bounded in time and killed when it overruns; nothing here ever fails: a
// missing tool, a failed launch, a time-out or an unreadable answer give status `unknown`.
// Values and blocking functions; any thread except the UI thread (a check blocks for up to
// twelve seconds).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/EngineInfo.h"
#include "volumes/CardReader.h"

namespace marlox {

struct DiskHealthInfo {
    class Status {
    public:
        enum Value : std::uint8_t { verified, failing, notSupported, unknown };
        constexpr Status(Value v) : value_(v) {}
        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Status a, Status b) { return a.value_ == b.value_; }

        std::string_view rawValue() const;
        // Exactly the four stored values, case-sensitive.
        static std::optional<Status> fromRawValue(std::string_view stored);
        // In the interface language.
        std::string label() const;

    private:
        Value value_;
    };

    struct Field {
        std::string label;
        std::string value;
        // The fourteen known labels and "Yes"/"No" in the interface language; others unchanged.
        std::string displayLabel() const;
        std::string displayValue() const;
        friend bool operator==(const Field&, const Field&) = default;
    };

    Status status = Status::unknown;
    std::optional<std::string> model;
    std::optional<std::string> mediaName;
    std::optional<std::string> volumeName;
    std::optional<std::string> protocolName;
    std::optional<std::string> rawSMART;  // trimmed of spaces and tabs
    std::vector<Field> rawFields;         // rows to show, in display order
    std::optional<Volumes::ReaderInfo> reader;
    std::optional<std::string> guidance;

    DiskHealthInfo() = default;
    DiskHealthInfo(Status status, std::optional<std::string> model, std::optional<std::string> mediaName,
                   std::optional<std::string> volumeName, std::optional<std::string> protocolName,
                   std::optional<std::string> rawSMART, std::vector<Field> rawFields,
                   std::optional<Volumes::ReaderInfo> reader = std::nullopt,
                   std::optional<std::string> guidance = std::nullopt);
    DiskHealthInfo(Status status, std::optional<std::string> model, std::optional<std::string> mediaName,
                   std::optional<std::string> volumeName, std::optional<std::string> protocolName,
                   std::optional<std::string> rawSMART, const std::vector<std::pair<std::string, std::string>>& rows,
                   std::optional<Volumes::ReaderInfo> reader = std::nullopt,
                   std::optional<std::string> guidance = std::nullopt);

    friend bool operator==(const DiskHealthInfo&, const DiskHealthInfo&) = default;
    nlohmann::ordered_json toJson() const;
    // None unless "status" holds a stored value and "rawFields" is a list of label/value rows.
    static std::optional<DiskHealthInfo> fromJson(const nlohmann::json& json);
};

namespace DiskHealth {

// Seconds one run of the disk utility may take before it is killed.
inline constexpr double diskutilTimeoutSeconds = 10;

// The SMART verdict of a status text: "verified" or "ok" → verified, "fail" → failing, "not
// supported"/"unsupported" → notSupported, tested in that order on the lower-cased text.
DiskHealthInfo::Status smartStatus(const std::optional<std::string>& rawSMART);

// The result from a description dictionary with the disk utility's keys: "SMARTStatus",
// "DeviceModel", "IORegistryEntryName", "MediaName", "VolumeName", "BusProtocol",
// "DeviceProtocol", "SolidState", "RemovableMedia", "Internal", "DeviceNode". Anything other
// than an object gives the empty unknown result; mistyped keys are absent.
DiskHealthInfo fromDescription(const nlohmann::json& description);

// smartctl's JSON answer (--json --info --health) turned into such a dictionary; null when the
// bytes are no JSON object.
nlohmann::json describeSmartctl(std::string_view answer);

// `fromDescription(describeSmartctl(answer))`: no reader, no guidance.
DiskHealthInfo parse(std::string_view answer);

// Runs `argv` through BoundedProcess with `environment` over ours, standard error discarded.
// Gives standard output, or none when the program cannot start, has not finished within
// `timeoutSeconds` (its process group is killed), wrote more than an answer can be, or printed nothing.
std::optional<std::string> runTool(const std::vector<std::string>& argv, const EngineInfo::Environment& environment,
                                   double timeoutSeconds);

struct CheckOptions {
    // The first executable one is run.
    std::vector<std::string> executables{"/usr/sbin/smartctl", "/usr/bin/smartctl"};
    double timeoutSeconds = diskutilTimeoutSeconds;
    const DeviceRegistry* registry = &DeviceRegistry::system();
    std::string devRoot = "/dev";
};

// The health of the disk behind a volume. The device is the whole disk of `bsdName`, else the
// block device the volume is mounted from. The reader and guidance are added only when
// `bsdName` is given and not empty.
DiskHealthInfo check(std::string_view volumePath, const std::optional<std::string>& bsdName,
                     const CheckOptions& options = {});

}  // namespace DiskHealth

}  // namespace marlox
