#include "presets/ReportDelivery.h"

#include "base/AsciiText.h"
#include "naming/Tokens.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox {

// MARK: ReportFormat

std::string_view ReportFormat::rawValue() const {
    switch (value_) {
        case pdf: return "pdf";
        case html: return "html";
        case both: return "both";
    }
    return "pdf";
}

std::optional<ReportFormat> ReportFormat::fromRawValue(std::string_view stored) {
    for (const ReportFormat format : allCases())
        if (format.rawValue() == stored) return format;
    return std::nullopt;
}

ReportFormat ReportFormat::from(std::string_view stored) {
    if (stored == "html") return html;
    if (stored == "both") return both;
    return pdf;
}

std::string ReportFormat::label() const {
    switch (value_) {
        case pdf: return "PDF";
        case html: return "HTML";
        case both: return EngineText("PDF and HTML", {}).app();
    }
    return {};
}

std::vector<std::string> ReportFormat::fileExtensions() const {
    std::vector<std::string> out;
    if (writesPDF()) out.emplace_back("pdf");
    if (writesHTML()) out.emplace_back("html");
    return out;
}

std::optional<ReportFormat> ReportFormat::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

// MARK: CameraReportLocation

std::string_view CameraReportLocation::rawValue() const {
    switch (value_) {
        case destination: return "destination";
        case besideMedia: return "besideMedia";
        case documents: return "documents";
        case custom: return "custom";
    }
    return "destination";
}

std::optional<CameraReportLocation> CameraReportLocation::fromRawValue(std::string_view stored) {
    for (const CameraReportLocation location : allCases())
        if (location.rawValue() == stored) return location;
    return std::nullopt;
}

CameraReportLocation CameraReportLocation::from(std::string_view stored) {
    return fromRawValue(stored).value_or(documents);
}

std::string CameraReportLocation::label() const {
    switch (value_) {
        case destination: return EngineText("A \u201cReports\u201d folder in every folder the files were copied to", {}).app();
        case besideMedia: return EngineText("Beside the media, in every folder the files were copied to", {}).app();
        case documents:
            return EngineText("Documents \u203a %@", {Bidi::isolated(ReportDeliveryPolicy::documentsFolderName)}).app();
        case custom: return EngineText("A custom folder\u2026", {}).app();
    }
    return {};
}

std::optional<std::string> CameraReportLocation::resolve(CameraReportLocation location,
                                                         const std::optional<std::string>& destinationFolder,
                                                         const std::optional<std::string>& customFolder) {
    const bool hasDestination = destinationFolder && !destinationFolder->empty();
    switch (location.value()) {
        case destination:
            if (!hasDestination) return std::nullopt;
            return ReportDeliveryPolicy::reportsFolder(*destinationFolder);
        case besideMedia:
            if (!hasDestination) return std::nullopt;
            return *destinationFolder;
        case documents: return std::nullopt;
        case custom:
            if (!customFolder || customFolder->empty()) return std::nullopt;
            return *customFolder;
    }
    return std::nullopt;
}

std::optional<CameraReportLocation> CameraReportLocation::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

// MARK: ReportDeliveryOverride

nlohmann::json ReportDeliveryOverride::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    const auto put = [&](const char* key, const auto& field) {
        if (field) out[key] = nlohmann::json(*field);
    };
    const auto putValue = [&](const char* key, const auto& field) {
        if (field) out[key] = field->toJson();
    };
    put("transferReportEnabled", transferReportEnabled);
    putValue("transferReportFormat", transferReportFormat);
    putValue("transferReportLocation", transferReportLocation);
    put("transferLogEnabled", transferLogEnabled);
    putValue("transferLogLocation", transferLogLocation);
    put("cameraReportEnabled", cameraReportEnabled);
    putValue("cameraReportFormat", cameraReportFormat);
    putValue("cameraReportLocation", cameraReportLocation);
    put("customFolder", customFolder);
    return out;
}

std::optional<ReportDeliveryOverride> ReportDeliveryOverride::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto member = [&](const char* key) -> const nlohmann::json* {
        const auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };
    const auto flag = [&](const char* key) -> std::optional<bool> {
        const nlohmann::json* m = member(key);
        if (!m || !m->is_boolean()) return std::nullopt;
        return m->get<bool>();
    };
    const auto format = [&](const char* key) -> std::optional<ReportFormat> {
        const nlohmann::json* m = member(key);
        return m ? ReportFormat::fromJson(*m) : std::nullopt;
    };
    const auto location = [&](const char* key) -> std::optional<CameraReportLocation> {
        const nlohmann::json* m = member(key);
        return m ? CameraReportLocation::fromJson(*m) : std::nullopt;
    };

    ReportDeliveryOverride out;
    out.transferReportEnabled = flag("transferReportEnabled");
    out.transferReportFormat = format("transferReportFormat");
    out.transferReportLocation = location("transferReportLocation");
    out.transferLogEnabled = flag("transferLogEnabled");
    out.transferLogLocation = location("transferLogLocation");
    out.cameraReportEnabled = flag("cameraReportEnabled");
    out.cameraReportFormat = format("cameraReportFormat");
    out.cameraReportLocation = location("cameraReportLocation");
    if (const nlohmann::json* m = member("customFolder"); m && m->is_string()) out.customFolder = m->get<std::string>();
    return out;
}

// MARK: ReportDeliveryPolicy

namespace ReportDeliveryPolicy {

std::string reportsFolder(std::string_view folder) {
    if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    std::string out(folder);
    out += '/';
    out += reportsSubfolderName;
    return out;
}

std::optional<std::string> customFolder(const std::optional<std::string>& platform,
                                        const std::optional<ReportDeliveryOverride>& preset) {
    if (preset && preset->customFolder && !UnicodeText::trimHorizontal(*preset->customFolder).empty())
        return preset->customFolder;
    return platform;
}

ReceiptPlacement receiptPlacement(bool logEnabled, CameraReportLocation location,
                                  const std::optional<std::string>& customFolder, const std::string& documentsFallback) {
    if (!logEnabled) return ReceiptPlacement::off();
    switch (location.value()) {
        case CameraReportLocation::destination: return ReceiptPlacement::inSubfolder(std::string(reportsSubfolderName));
        case CameraReportLocation::besideMedia: return ReceiptPlacement::besideFootage();
        case CameraReportLocation::documents: break;
        case CameraReportLocation::custom:
            if (customFolder) {
                const std::string trimmed(AsciiText::trimmingSpacesAndTabs(*customFolder));
                if (!trimmed.empty()) return ReceiptPlacement::fixedFolder(trimmed);
            }
            break;
    }
    return ReceiptPlacement::fixedFolder(documentsFallback);
}

}  // namespace ReportDeliveryPolicy

}  // namespace marlox
