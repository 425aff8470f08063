#include "reports/ReportDeliveryPlan.h"

namespace marlox {

namespace {

const nlohmann::json* member(const nlohmann::json& json, const char* key) {
    if (!json.is_object()) return nullptr;
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

std::optional<bool> flag(const nlohmann::json& json, const char* key) {
    const nlohmann::json* m = member(json, key);
    if (!m || !m->is_boolean()) return std::nullopt;
    return m->get<bool>();
}

std::optional<CameraReportLocation> place(const nlohmann::json& json, const char* key) {
    const nlohmann::json* m = member(json, key);
    return m ? CameraReportLocation::fromJson(*m) : std::nullopt;
}

}  // namespace

nlohmann::json ReportPlan::toJson() const {
    return {{"isEnabled", isEnabled}, {"format", format.toJson()}, {"location", location.toJson()}};
}

std::optional<ReportPlan> ReportPlan::fromJson(const nlohmann::json& json) {
    const auto enabled = flag(json, "isEnabled");
    const nlohmann::json* formatJson = member(json, "format");
    const auto format = formatJson ? ReportFormat::fromJson(*formatJson) : std::nullopt;
    const auto where = place(json, "location");
    if (!enabled || !format || !where) return std::nullopt;
    return ReportPlan{*enabled, *format, *where};
}

nlohmann::json LogPlan::toJson() const { return {{"isEnabled", isEnabled}, {"location", location.toJson()}}; }

std::optional<LogPlan> LogPlan::fromJson(const nlohmann::json& json) {
    const auto enabled = flag(json, "isEnabled");
    const auto where = place(json, "location");
    if (!enabled || !where) return std::nullopt;
    return LogPlan{*enabled, *where};
}

ReceiptPlacement LogPlan::placement(const std::optional<std::string>& customFolder,
                                    const std::string& documentsFallback) const {
    return ReportDeliveryPolicy::receiptPlacement(isEnabled, location, customFolder, documentsFallback);
}

const ReportDeliveryPlan& ReportDeliveryPlan::standard() {
    static const ReportDeliveryPlan plan{};
    return plan;
}

nlohmann::json ReportDeliveryPlan::toJson() const {
    return {{"transferReport", transferReport.toJson()},
            {"transferLog", transferLog.toJson()},
            {"cameraReport", cameraReport.toJson()},
            {"pageSize", std::string(pageSize.rawValue())}};
}

std::optional<ReportDeliveryPlan> ReportDeliveryPlan::fromJson(const nlohmann::json& json) {
    const nlohmann::json* transfer = member(json, "transferReport");
    const nlohmann::json* log = member(json, "transferLog");
    const nlohmann::json* camera = member(json, "cameraReport");
    const nlohmann::json* page = member(json, "pageSize");
    if (!transfer || !log || !camera || !page || !page->is_string()) return std::nullopt;
    const auto transferPlan = ReportPlan::fromJson(*transfer);
    const auto logPlan = LogPlan::fromJson(*log);
    const auto cameraPlan = ReportPlan::fromJson(*camera);
    const auto pageSize = ReportPageSize::fromRawValue(page->get_ref<const std::string&>());
    if (!transferPlan || !logPlan || !cameraPlan || !pageSize) return std::nullopt;
    return ReportDeliveryPlan{*transferPlan, *logPlan, *cameraPlan, *pageSize};
}

namespace ReportDeliveryPolicy {

ReportDeliveryPlan resolve(const ReportDeliveryPlan& platform, const std::optional<ReportDeliveryOverride>& preset) {
    if (!preset) return platform;
    ReportDeliveryPlan plan = platform;
    const ReportDeliveryOverride& o = *preset;
    if (o.transferReportEnabled) plan.transferReport.isEnabled = *o.transferReportEnabled;
    if (o.transferReportFormat) plan.transferReport.format = *o.transferReportFormat;
    if (o.transferReportLocation) plan.transferReport.location = *o.transferReportLocation;
    if (o.transferLogEnabled) plan.transferLog.isEnabled = *o.transferLogEnabled;
    if (o.transferLogLocation) plan.transferLog.location = *o.transferLogLocation;
    if (o.cameraReportEnabled) plan.cameraReport.isEnabled = *o.cameraReportEnabled;
    if (o.cameraReportFormat) plan.cameraReport.format = *o.cameraReportFormat;
    if (o.cameraReportLocation) plan.cameraReport.location = *o.cameraReportLocation;
    return plan;
}

}  // namespace ReportDeliveryPolicy

}  // namespace marlox
