#pragma once
// The tools' fixed wording, looked up in the interface language: a catalogue key (the English
// wording with %@ and %lld placeholders) and its values. Main thread (reads the interface
// language).
#include <string>
#include <vector>

#include <QString>

#include "text/EngineText.h"

namespace marlox::zidodev {

inline std::string appString(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}
inline QString appText(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return QString::fromStdString(appString(std::move(key), std::move(args)));
}

}  // namespace marlox::zidodev
