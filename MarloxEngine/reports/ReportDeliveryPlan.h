#pragma once
// Which documents an offload leaves and where: the plan of each output, the whole delivery
// with its page size, and how a preset's override changes the application's plan. Plain
// values and pure functions; any thread.
#include <optional>

#include <nlohmann/json.hpp>

#include "presets/ReportDelivery.h"
#include "reports/ReportChrome.h"

namespace marlox {

// One report output.
struct ReportPlan {
    bool isEnabled = true;
    ReportFormat format = ReportFormat::pdf;
    CameraReportLocation location = CameraReportLocation::destination;
    friend bool operator==(const ReportPlan&, const ReportPlan&) = default;
    nlohmann::json toJson() const;
    // Strict: every key present with a known value, else none.
    static std::optional<ReportPlan> fromJson(const nlohmann::json& json);
};

// The text receipt.
struct LogPlan {
    bool isEnabled = true;
    CameraReportLocation location = CameraReportLocation::destination;
    friend bool operator==(const LogPlan&, const LogPlan&) = default;
    nlohmann::json toJson() const;
    static std::optional<LogPlan> fromJson(const nlohmann::json& json);
    // Where the record writer puts the receipt under this plan.
    ReceiptPlacement placement(const std::optional<std::string>& customFolder,
                               const std::string& documentsFallback) const;
};

struct ReportDeliveryPlan {
    ReportPlan transferReport;
    LogPlan transferLog;
    ReportPlan cameraReport;
    ReportPageSize pageSize = ReportPageSize::usLetter;

    // Everything on, PDF, in a Reports folder beside each copy, US Letter.
    static const ReportDeliveryPlan& standard();
    bool producesNothing() const {
        return !transferReport.isEnabled && !transferLog.isEnabled && !cameraReport.isEnabled;
    }

    friend bool operator==(const ReportDeliveryPlan&, const ReportDeliveryPlan&) = default;
    nlohmann::json toJson() const;
    static std::optional<ReportDeliveryPlan> fromJson(const nlohmann::json& json);
};

namespace ReportDeliveryPolicy {

// The application's plan with the override's present fields in place; the page size is
// always the application's.
ReportDeliveryPlan resolve(const ReportDeliveryPlan& platform, const std::optional<ReportDeliveryOverride>& preset);

}  // namespace ReportDeliveryPolicy

}  // namespace marlox
