#include "model/ContinuationProof.h"

#include "base/JsonFields.h"

namespace marlox::Continuation {

Proof Proof::make(std::string folderName, std::string folderPath, std::string cardLabel, std::int64_t priorIngests,
                  std::int64_t priorFiles, std::optional<std::string> lastIngestDate, std::string sentence,
                  std::optional<EngineText> sentenceText) {
    if (sentenceText) {
        sentence = sentenceText->english();
        if (sentenceText->isVerbatim()) sentenceText.reset();
    }
    return Proof{std::move(folderName), std::move(folderPath), std::move(cardLabel), priorIngests, priorFiles,
                 std::move(lastIngestDate), std::move(sentence), std::move(sentenceText)};
}

nlohmann::ordered_json Proof::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["folderName"] = folderName;
    out["folderPath"] = folderPath;
    out["cardLabel"] = cardLabel;
    out["priorIngests"] = priorIngests;
    out["priorFiles"] = priorFiles;
    if (lastIngestDate) out["lastIngestDate"] = *lastIngestDate;
    out["sentence"] = sentence;
    if (sentenceText) out["sentenceText"] = sentenceText->toJson();
    return out;
}

std::optional<Proof> Proof::fromJson(const nlohmann::json& json) {
    auto folderName = JsonFields::requiredString(json, "folderName");
    auto folderPath = JsonFields::requiredString(json, "folderPath");
    auto cardLabel = JsonFields::requiredString(json, "cardLabel");
    const auto priorIngests = JsonFields::requiredInt64(json, "priorIngests");
    const auto priorFiles = JsonFields::requiredInt64(json, "priorFiles");
    auto lastIngestDate = JsonFields::optionalString(json, "lastIngestDate");
    auto sentence = JsonFields::requiredString(json, "sentence");
    if (!folderName || !folderPath || !cardLabel || !priorIngests || !priorFiles || !lastIngestDate.ok || !sentence)
        return std::nullopt;
    std::optional<EngineText> sentenceText;
    if (const nlohmann::json* text = JsonFields::member(json, "sentenceText"); text && !text->is_null()) {
        sentenceText = EngineText::fromJson(*text);
        if (!sentenceText) return std::nullopt;
    }
    return Proof{std::move(*folderName), std::move(*folderPath), std::move(*cardLabel), *priorIngests, *priorFiles,
                 std::move(lastIngestDate.value), std::move(*sentence), std::move(sentenceText)};
}

}  // namespace marlox::Continuation
