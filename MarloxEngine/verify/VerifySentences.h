#pragma once
// The words of the checks: why a verification or a seal could not run, the one-line verdict of a
// verification, the headline of a stored fingerprint check and its coverage. Pure; any thread.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "text/EngineText.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

struct FingerprintResult;

// Failure cases by their sentence; any other error by its own engine text or description.
EngineText failureText(const std::exception& error);
std::string failureReason(const std::exception& error);
EngineText sealFailureText(const std::exception& error);
// Why nothing was added to an ASC MHL history whose generation `generationName` is missing or
// changed since its chain recorded it.
EngineText damagedHistoryText(std::string_view generationName);
std::string sealFailureReason(const std::exception& error);
EngineText verdictText(const Result& result);
std::string verdictSentence(const Result& result);
std::string headline(const FingerprintResult& result);
std::string summary(const FingerprintResult& result);
// Up to three paths, each isolated, joined with ", ", then "…" when there are more.
std::string shortPathList(const std::vector<std::string>& paths);
// "0%", "<1%", else the whole percentage rounded half away from zero.
std::string coverageText(double fraction);

}  // namespace marlox::VerifyFolder
