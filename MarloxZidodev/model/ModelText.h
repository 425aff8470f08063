#pragma once
// The model's sentences: catalogue keys in English with %@ / %lld placeholders, rendered in the
// interface language; names and paths inside them isolated for direction. Any thread.
#include <string>
#include <string_view>
#include <vector>

#include "base/PathText.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "verify/VerifyResults.h"

namespace marlox::zidodev {

inline std::string say(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

inline std::string isolated(std::string_view text) { return Bidi::isolated(text); }

using marlox::PathText::lastComponent;  // "A001" for "/v/A001/"

inline bool isBucket(std::string_view path) { return path.starts_with("s3://"); }

}  // namespace marlox::zidodev
