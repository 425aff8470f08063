#pragma once
// The settings screens' texts: every user-facing wording is a catalogue key (its English text
// with %@ and %lld placeholders) rendered in the application's interface language. Main thread.
#include <string>
#include <vector>

#include <QString>

#include "text/EngineText.h"

namespace marlox::zidodev::settings {

inline QString localized(const char* key, std::vector<LocalizedPayload::Arg> args = {}) {
    return QString::fromStdString(EngineText(key, std::move(args)).app());
}

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string ss(const QString& text) { return text.toStdString(); }

}  // namespace marlox::zidodev::settings
