#include "reports/ReportBranding.h"

#include <algorithm>
#include <set>

#include "text/UnicodeText.h"

namespace marlox {

namespace {

bool isStandardKey(std::string_view key) {
    return std::find(standardProductionKeys.begin(), standardProductionKeys.end(), key) != standardProductionKeys.end();
}

}  // namespace

nlohmann::ordered_json ProductionField::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["key"] = key;
    json["value"] = value;
    return json;
}

std::optional<ProductionField> ProductionField::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto key = json.find("key");
    const auto value = json.find("value");
    if (key == json.end() || !key->is_string() || value == json.end() || !value->is_string()) return std::nullopt;
    return ProductionField{key->get<std::string>(), value->get<std::string>()};
}

ReportBranding ReportBranding::forRun(const std::vector<TransferLog>& records, const std::vector<std::string>& order,
                                      const std::map<std::string, std::string>& manual, bool showLogo) {
    std::map<std::string, std::string> shared;
    for (ProductionField& field : Report::sharedProductionFields(records))
        shared.emplace(std::move(field.key), std::move(field.value));
    ReportBranding branding;
    branding.showLogo = showLogo;
    for (const std::string& key : order) {
        std::string value;
        if (isStandardKey(key)) {
            // The sheet never overrides what the records say (or do not agree on).
            if (const auto it = shared.find(key); it != shared.end()) value = it->second;
        } else if (const auto it = manual.find(key); it != manual.end()) {
            value = UnicodeText::trimHorizontal(it->second);
        }
        if (!value.empty()) branding.production.push_back({key, std::move(value)});
    }
    return branding;
}

nlohmann::ordered_json ReportBranding::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["production"] = nlohmann::ordered_json::array();
    for (const ProductionField& field : production) json["production"].push_back(field.toJson());
    json["showLogo"] = showLogo;
    return json;
}

std::optional<ReportBranding> ReportBranding::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto production = json.find("production");
    const auto showLogo = json.find("showLogo");
    if (production == json.end() || !production->is_array() || showLogo == json.end() || !showLogo->is_boolean())
        return std::nullopt;
    ReportBranding branding;
    branding.showLogo = showLogo->get<bool>();
    for (const auto& element : *production) {
        auto field = ProductionField::fromJson(element);
        if (!field) return std::nullopt;
        branding.production.push_back(std::move(*field));
    }
    return branding;
}

namespace Report {

std::vector<ProductionField> sharedProductionFields(const std::vector<TransferLog>& records) {
    std::set<std::string> keys;
    for (const TransferLog& record : records)
        if (record.production)
            for (const auto& [key, value] : *record.production) keys.insert(key);
    std::vector<std::string> ordered;
    for (const std::string_view standard : standardProductionKeys)
        if (keys.erase(std::string(standard))) ordered.emplace_back(standard);
    ordered.insert(ordered.end(), keys.begin(), keys.end());

    std::vector<ProductionField> out;
    for (const std::string& key : ordered) {
        std::optional<std::string> first;
        bool same = true;
        for (const TransferLog& record : records) {
            std::string value;
            if (record.production)
                if (const auto it = record.production->find(key); it != record.production->end())
                    value = UnicodeText::trimHorizontal(it->second);
            if (!first)
                first = std::move(value);
            else if (*first != value)
                same = false;
        }
        if (same && first && !first->empty()) out.push_back({key, *first});
    }
    return out;
}

}  // namespace Report

}  // namespace marlox
