#pragma once
// The production block and logo choice of a report: production fields in print order, the values
// a run's transfer records all share, and their merge with what was typed for the report itself.
// Plain values and pure functions; any thread.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/TransferLog.h"

namespace marlox {

// One production field (key such as "Production" or "Director", and its value).
struct ProductionField {
    std::string key;
    std::string value;
    friend bool operator==(const ProductionField&, const ProductionField&) = default;

    nlohmann::ordered_json toJson() const;
    // None when "key" or "value" is missing or not text.
    static std::optional<ProductionField> fromJson(const nlohmann::json& json);
};

// The fields that come from the transfer records, compared exactly, in the order a production
// block begins with.
inline constexpr std::array<std::string_view, 5> standardProductionKeys{"Production", "Client", "Director", "DP",
                                                                        "Location"};

struct ReportBranding {
    std::vector<ProductionField> production;  // in print order
    bool showLogo = true;

    friend bool operator==(const ReportBranding&, const ReportBranding&) = default;

    // For each key of `order`: a standard key takes the records' shared value, any other key the
    // trimmed `manual` value; empty values are left out and a key listed twice appears twice.
    static ReportBranding forRun(const std::vector<TransferLog>& records, const std::vector<std::string>& order,
                                 const std::map<std::string, std::string>& manual, bool showLogo);

    nlohmann::ordered_json toJson() const;
    static std::optional<ReportBranding> fromJson(const nlohmann::json& json);
};

namespace Report {

// The production values every record holds alike (tabs and space separators trimmed, line breaks
// kept), a key kept only when the first record's value is not empty: the standard keys present in
// their order, then the others ascending. Empty for no records.
std::vector<ProductionField> sharedProductionFields(const std::vector<TransferLog>& records);

}  // namespace Report

}  // namespace marlox
