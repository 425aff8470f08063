#pragma once
// The words of the checks: why a verification or a seal could not run, the one-line verdict of a
// verification, the headline of a stored fingerprint check and its coverage. Pure; any thread.
#include <exception>
#include <string>

#include "text/EngineText.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

struct FingerprintResult;

// Failure cases by their sentence; any other error by its own engine text or description.
EngineText failureText(const std::exception& error);
std::string failureReason(const std::exception& error);
EngineText sealFailureText(const std::exception& error);
std::string sealFailureReason(const std::exception& error);
EngineText verdictText(const Result& result);
std::string verdictSentence(const Result& result);
std::string headline(const FingerprintResult& result);
std::string summary(const FingerprintResult& result);
// "0%", "<1%", else the whole percentage rounded half away from zero.
std::string coverageText(double fraction);

}  // namespace marlox::VerifyFolder
