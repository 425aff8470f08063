#pragma once
// Why a later offload of a card continued into the folder an earlier offload of that card
// delivered; a transfer record keeps it under "continuation". Plain value; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "text/EngineText.h"

namespace marlox::Continuation {

struct Proof {
    std::string folderName;  // as asked for
    std::string folderPath;
    std::string cardLabel;
    std::int64_t priorIngests = 0;
    std::int64_t priorFiles = 0;
    std::optional<std::string> lastIngestDate;  // exactly as recorded
    std::string sentence;                       // English
    std::optional<EngineText> sentenceText;     // absent when it would only repeat `sentence`

    // A given text replaces `sentence` with its English rendering and is kept only when it
    // is localisable.
    static Proof make(std::string folderName, std::string folderPath, std::string cardLabel,
                      std::int64_t priorIngests, std::int64_t priorFiles, std::optional<std::string> lastIngestDate,
                      std::string sentence, std::optional<EngineText> sentenceText = std::nullopt);

    std::int64_t ingestNumber() const { return priorIngests + 1; }
    EngineText sentenceItem() const { return sentenceText ? *sentenceText : EngineText::verbatim(sentence); }

    // Sentence texts compare by their English renderings.
    friend bool operator==(const Proof&, const Proof&) = default;
    nlohmann::ordered_json toJson() const;
    // None when one of the six required keys is missing or a present key has the wrong type.
    static std::optional<Proof> fromJson(const nlohmann::json& json);
};

}  // namespace marlox::Continuation
