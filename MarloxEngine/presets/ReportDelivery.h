#pragma once
// How and where the documents of an offload are delivered: the report format, the place of
// each output, and a preset's optional departures from the application's report settings.
// Plain values and pure functions; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/ReceiptPlacement.h"

namespace marlox {

// Which files a report is written as.
class ReportFormat {
public:
    enum Value : std::uint8_t { pdf, html, both };

    constexpr ReportFormat(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(ReportFormat a, ReportFormat b) { return a.value_ == b.value_; }

    static constexpr std::array<ReportFormat, 3> allCases() { return {pdf, html, both}; }
    static constexpr Value standard = pdf;

    std::string_view rawValue() const;
    // Exact, case-sensitive stored names only.
    static std::optional<ReportFormat> fromRawValue(std::string_view stored);
    // Settings strings: "html" and "both" as named, anything else pdf.
    static ReportFormat from(std::string_view stored);

    // Interface language; "PDF" and "HTML" are the same in every language.
    std::string label() const;
    constexpr bool writesPDF() const { return value_ != html; }
    constexpr bool writesHTML() const { return value_ != pdf; }
    // Without the dot, PDF first.
    std::vector<std::string> fileExtensions() const;

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<ReportFormat> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

// Where one output goes. Used for the transfer report, the transfer log and the camera report.
class CameraReportLocation {
public:
    enum Value : std::uint8_t { destination, besideMedia, documents, custom };

    constexpr CameraReportLocation(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(CameraReportLocation a, CameraReportLocation b) { return a.value_ == b.value_; }

    static constexpr std::array<CameraReportLocation, 4> allCases() { return {destination, besideMedia, documents, custom}; }

    std::string_view rawValue() const;
    static std::optional<CameraReportLocation> fromRawValue(std::string_view stored);
    // Settings strings: a known name gives its place, anything else documents.
    static CameraReportLocation from(std::string_view stored);

    // Interface language.
    std::string label() const;

    // The folder of one output for one destination folder; none tells the caller to use the
    // Documents reports folder. The custom folder is used as given, not trimmed.
    static std::optional<std::string> resolve(CameraReportLocation location,
                                              const std::optional<std::string>& destinationFolder,
                                              const std::optional<std::string>& customFolder);

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<CameraReportLocation> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

// A preset's departures from the application's report settings; an absent field leaves the
// application's setting in force. There is no page size: that always follows the settings.
struct ReportDeliveryOverride {
    std::optional<bool> transferReportEnabled;
    std::optional<ReportFormat> transferReportFormat;
    std::optional<CameraReportLocation> transferReportLocation;
    std::optional<bool> transferLogEnabled;
    std::optional<CameraReportLocation> transferLogLocation;
    std::optional<bool> cameraReportEnabled;
    std::optional<ReportFormat> cameraReportFormat;
    std::optional<CameraReportLocation> cameraReportLocation;
    // Present even when blank: a blank folder still counts as an override.
    std::optional<std::string> customFolder;

    // Nothing is overridden.
    bool isSilent() const { return *this == ReportDeliveryOverride{}; }

    friend bool operator==(const ReportDeliveryOverride&, const ReportDeliveryOverride&) = default;

    // Only the present fields; an empty object when silent.
    nlohmann::json toJson() const;
    // Field by field: a value of the wrong type or an unknown name reads as absent. None only
    // when `json` is not an object.
    static std::optional<ReportDeliveryOverride> fromJson(const nlohmann::json& json);
};

namespace ReportDeliveryPolicy {

// Made inside each destination folder for the destination place.
inline constexpr std::string_view reportsSubfolderName = "Reports";
// Inside the user's Documents folder: the documents place and the last fallback.
inline constexpr std::string_view documentsFolderName = "Marlox Reports";

// The Reports folder inside `folder`; one trailing "/" is dropped first, except from "/" itself.
std::string reportsFolder(std::string_view folder);
// The override's custom folder, as stored, when it holds more than spaces and tabs; otherwise
// the platform folder unchanged.
std::optional<std::string> customFolder(const std::optional<std::string>& platform,
                                        const std::optional<ReportDeliveryOverride>& preset);
// Where the queue puts each transfer's text receipt, from the transfer-log plan: off when the log
// is off; the Reports subfolder, the destination folder itself or the Documents reports folder by
// location; the custom folder trimmed of spaces and tabs, or that Documents folder when blank.
ReceiptPlacement receiptPlacement(bool logEnabled, CameraReportLocation location,
                                  const std::optional<std::string>& customFolder, const std::string& documentsFallback);

}  // namespace ReportDeliveryPolicy

}  // namespace marlox
