#include "volumes/DiskHealth.h"

#include <unistd.h>

#include "base/AsciiText.h"
#include "base/JsonFields.h"
#include "base/JsonRead.h"
#include "platform/BoundedProcess.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"
#include "volumes/MountFacts.h"
#include "volumes/MountedVolumes.h"

namespace marlox {
namespace {

// smartctl's answer is a few kilobytes; more is not an answer we read.
constexpr std::size_t kAnswerCap = 4 << 20;

std::string localized(std::string english) { return EngineText(std::move(english), {}).app(); }

std::optional<std::string> nonEmptyTrimmedText(const nlohmann::json& dictionary, const char* key) {
    const auto* m = JsonFields::member(dictionary, key);
    if (!m || !m->is_string()) return std::nullopt;
    std::string trimmed(AsciiText::trimmingSpacesAndTabs(m->get_ref<const std::string&>()));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> firstText(const nlohmann::json& dictionary, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (auto text = nonEmptyTrimmedText(dictionary, key)) return text;
    return std::nullopt;
}

std::optional<bool> flag(const nlohmann::json& dictionary, const char* key) {
    const auto* m = JsonFields::member(dictionary, key);
    if (!m || !m->is_boolean()) return std::nullopt;
    return m->get<bool>();
}

bool isExecutableFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The device smartctl is asked about: the whole disk of the BSD name, else the block device the
// volume is mounted from.
std::optional<std::string> deviceNode(std::string_view volumePath, const std::optional<std::string>& bsdName,
                                      const DiskHealth::CheckOptions& options, std::optional<DeviceRecord>& record) {
    if (bsdName && !bsdName->empty() && options.registry) record = options.registry->lookup(*bsdName);
    if (!record && options.registry) {
        if (const auto mount = MountFacts::of(std::string(volumePath)); mount && mount->source.starts_with("/dev/")) {
            std::error_code ec;
            const auto node = std::filesystem::canonical(mount->source, ec);
            if (!ec) record = options.registry->lookup(node.filename().string());
        }
    }
    if (!record) return std::nullopt;
    return options.devRoot + "/" + record->wholeDisk;
}

}  // namespace

// MARK: DiskHealthInfo

std::string_view DiskHealthInfo::Status::rawValue() const {
    switch (value_) {
        case verified: return "verified";
        case failing: return "failing";
        case notSupported: return "notSupported";
        case unknown: return "unknown";
    }
    return "unknown";
}

std::optional<DiskHealthInfo::Status> DiskHealthInfo::Status::fromRawValue(std::string_view stored) {
    for (const Status s : {verified, failing, notSupported, unknown})
        if (s.rawValue() == stored) return s;
    return std::nullopt;
}

std::string DiskHealthInfo::Status::label() const {
    switch (value_) {
        case verified: return localized("Verified");
        case failing: return localized("Failing");
        case notSupported: return localized("Not Supported");
        case unknown: return localized("Unknown");
    }
    return localized("Unknown");
}

std::string DiskHealthInfo::Field::displayLabel() const {
    static const char* const known[] = {"SMART Status", "Device Model", "Media Name", "Protocol", "Volume Name",
                                        "Solid State",  "Removable",    "Internal",   "Device Node", "Product Name",
                                        "Firmware",     "USB Vendor",   "USB Product", "USB ID"};
    for (const char* k : known)
        if (label == k) return localized(label);
    return label;
}

std::string DiskHealthInfo::Field::displayValue() const {
    if (value == "Yes" || value == "No") return localized(value);
    return value;
}

DiskHealthInfo::DiskHealthInfo(Status status, std::optional<std::string> model, std::optional<std::string> mediaName,
                               std::optional<std::string> volumeName, std::optional<std::string> protocolName,
                               std::optional<std::string> rawSMART, std::vector<Field> rawFields,
                               std::optional<Volumes::ReaderInfo> reader, std::optional<std::string> guidance)
    : status(status),
      model(std::move(model)),
      mediaName(std::move(mediaName)),
      volumeName(std::move(volumeName)),
      protocolName(std::move(protocolName)),
      rawSMART(std::move(rawSMART)),
      rawFields(std::move(rawFields)),
      reader(std::move(reader)),
      guidance(std::move(guidance)) {}

DiskHealthInfo::DiskHealthInfo(Status status, std::optional<std::string> model, std::optional<std::string> mediaName,
                               std::optional<std::string> volumeName, std::optional<std::string> protocolName,
                               std::optional<std::string> rawSMART,
                               const std::vector<std::pair<std::string, std::string>>& rows,
                               std::optional<Volumes::ReaderInfo> reader, std::optional<std::string> guidance)
    : DiskHealthInfo(status, std::move(model), std::move(mediaName), std::move(volumeName), std::move(protocolName),
                     std::move(rawSMART), std::vector<Field>{}, std::move(reader), std::move(guidance)) {
    for (const auto& [label, value] : rows) rawFields.push_back(Field{label, value});
}

nlohmann::ordered_json DiskHealthInfo::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["status"] = std::string(status.rawValue());
    if (model) out["model"] = *model;
    if (mediaName) out["mediaName"] = *mediaName;
    if (volumeName) out["volumeName"] = *volumeName;
    if (protocolName) out["protocolName"] = *protocolName;
    if (rawSMART) out["rawSMART"] = *rawSMART;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& f : rawFields) rows.push_back(nlohmann::ordered_json{{"label", f.label}, {"value", f.value}});
    out["rawFields"] = std::move(rows);
    if (reader) out["reader"] = reader->toJson();
    if (guidance) out["guidance"] = *guidance;
    return out;
}

std::optional<DiskHealthInfo> DiskHealthInfo::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto statusText = JsonFields::requiredString(json, "status");
    const auto status = statusText ? Status::fromRawValue(*statusText) : std::nullopt;
    const auto* rows = JsonFields::member(json, "rawFields");
    if (!status || !rows || !rows->is_array()) return std::nullopt;
    DiskHealthInfo info;
    info.status = *status;
    bool ok = true;
    for (auto [key, field] : {std::pair{"model", &info.model}, std::pair{"mediaName", &info.mediaName},
                              std::pair{"volumeName", &info.volumeName}, std::pair{"protocolName", &info.protocolName},
                              std::pair{"rawSMART", &info.rawSMART}, std::pair{"guidance", &info.guidance}}) {
        auto read = JsonFields::optionalString(json, key);
        ok &= read.ok;
        *field = std::move(read.value);
    }
    for (const auto& row : *rows) {
        auto label = JsonFields::requiredString(row, "label");
        auto value = JsonFields::requiredString(row, "value");
        if (!label || !value) return std::nullopt;
        info.rawFields.push_back(Field{std::move(*label), std::move(*value)});
    }
    if (const auto* reader = JsonFields::member(json, "reader"); reader && !reader->is_null()) {
        info.reader = Volumes::ReaderInfo::fromJson(*reader);
        ok &= info.reader.has_value();
    }
    if (!ok) return std::nullopt;
    return info;
}

// MARK: Reading the answer

namespace DiskHealth {

DiskHealthInfo::Status smartStatus(const std::optional<std::string>& rawSMART) {
    if (!rawSMART) return DiskHealthInfo::Status::unknown;
    const auto lower = UnicodeText::lowercased(*rawSMART);
    if (lower.find("verified") != std::string::npos || lower == "ok") return DiskHealthInfo::Status::verified;
    if (lower.find("fail") != std::string::npos) return DiskHealthInfo::Status::failing;
    if (lower.find("not supported") != std::string::npos || lower.find("unsupported") != std::string::npos)
        return DiskHealthInfo::Status::notSupported;
    return DiskHealthInfo::Status::unknown;
}

DiskHealthInfo fromDescription(const nlohmann::json& description) {
    DiskHealthInfo info;
    if (!description.is_object()) return info;
    if (const auto* smart = JsonFields::member(description, "SMARTStatus"); smart && smart->is_string())
        info.rawSMART = std::string(AsciiText::trimmingSpacesAndTabs(smart->get_ref<const std::string&>()));
    info.status = smartStatus(info.rawSMART);
    info.model = firstText(description, {"DeviceModel", "IORegistryEntryName"});
    info.mediaName = firstText(description, {"MediaName", "IORegistryEntryName"});
    info.volumeName = firstText(description, {"VolumeName"});
    info.protocolName = firstText(description, {"BusProtocol", "DeviceProtocol"});

    const auto row = [&](const char* label, const std::optional<std::string>& value) {
        if (value && !value->empty()) info.rawFields.push_back({label, *value});
    };
    const auto yesNo = [&](const char* label, const char* key) {
        if (const auto b = flag(description, key)) info.rawFields.push_back({label, *b ? "Yes" : "No"});
    };
    row("SMART Status", info.rawSMART);
    row("Device Model", info.model);
    row("Media Name", info.mediaName);
    row("Protocol", info.protocolName);
    row("Volume Name", info.volumeName);
    yesNo("Solid State", "SolidState");
    yesNo("Removable", "RemovableMedia");
    yesNo("Internal", "Internal");
    if (const auto* node = JsonFields::member(description, "DeviceNode"); node && node->is_string())
        row("Device Node", node->get<std::string>());
    return info;
}

nlohmann::json describeSmartctl(std::string_view answer) {
    // smartctl's answer is a few kilobytes; anything far larger is not one.
    const auto document = JsonRead::document(answer, {16u << 20, 64});
    if (!document || !document->is_object()) return nullptr;
    const nlohmann::json& json = *document;
    nlohmann::json d = nlohmann::json::object();
    const auto text = [](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        const auto* m = JsonFields::member(object, key);
        return m && m->is_string() ? std::optional<std::string>(m->get<std::string>()) : std::nullopt;
    };
    const nlohmann::json empty = nlohmann::json::object();
    const auto* device = JsonFields::member(json, "device");
    const auto* status = JsonFields::member(json, "smart_status");
    const auto* support = JsonFields::member(json, "smart_support");
    const auto* tool = JsonFields::member(json, "smartctl");

    if (const auto* passed = status ? JsonFields::member(*status, "passed") : nullptr; passed && passed->is_boolean()) {
        d["SMARTStatus"] = passed->get<bool>() ? "Verified" : "Failing";
    } else if (const auto* available = support ? JsonFields::member(*support, "available") : nullptr;
               available && available->is_boolean() && !available->get<bool>()) {
        d["SMARTStatus"] = "Not Supported";
    } else if (const auto* messages = JsonFields::member(tool ? *tool : empty, "messages");
               messages && messages->is_array()) {
        // A bridge that passes no SMART commands through: the disk cannot tell its health.
        for (const auto& message : *messages) {
            const auto said = UnicodeText::lowercased(text(message, "string").value_or(""));
            if (said.find("unknown usb bridge") != std::string::npos || said.find("unsupported") != std::string::npos ||
                said.find("not supported") != std::string::npos) {
                d["SMARTStatus"] = "Not Supported";
                break;
            }
        }
    }

    if (auto model = text(json, "model_name")) {
        d["DeviceModel"] = *model;
    } else {
        const auto vendor = text(json, "scsi_vendor").value_or("");
        const auto product = text(json, "scsi_product").value_or("");
        const std::string joined = vendor.empty() ? product : product.empty() ? vendor : vendor + " " + product;
        if (!joined.empty()) d["DeviceModel"] = joined;
    }
    if (device) {
        if (auto protocol = text(*device, "protocol")) d["DeviceProtocol"] = *protocol;
        if (auto name = text(*device, "name")) d["DeviceNode"] = *name;
    }
    if (const auto* rate = JsonFields::member(json, "rotation_rate"); rate && rate->is_number_integer()) {
        d["SolidState"] = rate->get<std::int64_t>() == 0;
    } else if (d.value("DeviceProtocol", "") == "NVMe") {
        d["SolidState"] = true;
    }
    return d;
}

DiskHealthInfo parse(std::string_view answer) { return fromDescription(describeSmartctl(answer)); }

// MARK: Running the tool

std::optional<std::string> runTool(const std::vector<std::string>& argv, const EngineInfo::Environment& environment,
                                   double timeoutSeconds) {
    BoundedProcess::Options options;
    options.timeout = timeoutSeconds;
    options.outputCap = kAnswerCap;
    options.environment = environment;
    const auto outcome = BoundedProcess::run(argv, options);
    // Its exit status is a bit mask of findings, not a failure: only the answer counts.
    if (!outcome || outcome->timedOut || outcome->overflowed || outcome->output.empty()) return std::nullopt;
    return outcome->output;
}

DiskHealthInfo check(std::string_view volumePath, const std::optional<std::string>& bsdName,
                     const CheckOptions& options) {
    std::optional<DeviceRecord> record;
    const auto node = deviceNode(volumePath, bsdName, options, record);
    std::optional<std::string> executable;
    for (const auto& candidate : options.executables)
        if (isExecutableFile(candidate)) {
            executable = candidate;
            break;
        }

    DiskHealthInfo info;
    if (executable && node) {
        const auto answer = runTool({*executable, "--json", "--info", "--health", *node},
                                    EngineInfo::machineReadableEnvironment(EngineInfo::processEnvironment()),
                                    options.timeoutSeconds);
        if (answer) {
            auto description = describeSmartctl(*answer);
            if (description.is_object() && record) {
                // What the device tree knows and the tool does not.
                const auto disk = Volumes::SystemFacts::describe(*record, std::nullopt);
                if (disk.mediaName) description["MediaName"] = *disk.mediaName;
                if (!disk.protocol.empty()) description["BusProtocol"] = disk.protocol;
                description["RemovableMedia"] = disk.removable;
                description["Internal"] = disk.internal;
                if (!description.contains("SolidState")) {
                    const auto it = record->deviceCharacteristics.find("Medium Type");
                    if (it != record->deviceCharacteristics.end())
                        if (const auto* type = std::get_if<std::string>(&it->second))
                            description["SolidState"] = *type == "Solid State";
                }
                if (auto label = Volumes::fileSystemIdentity(options.devRoot, record->name).label)
                    description["VolumeName"] = *label;
            }
            info = fromDescription(description);
        }
    }
    if (bsdName && !bsdName->empty()) {
        info.reader = options.registry ? Volumes::readerInfo(*bsdName, *options.registry) : std::nullopt;
        info.guidance = Volumes::vendorGuidance(info.reader, info.mediaName);
    }
    return info;
}

}  // namespace DiskHealth

}  // namespace marlox
