#pragma once
// The settings screens' texts: every user-facing wording is a catalogue key (its English text
// with %@ and %lld placeholders) rendered in the application's interface language. Main thread.
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

#include "kit/TextBridge.h"
#include "text/EngineText.h"

namespace marlox::zidodev::settings {

inline QString localized(const char* key, std::vector<LocalizedPayload::Arg> args = {}) {
    return QString::fromStdString(EngineText(key, std::move(args)).app());
}

using kit::qs;
inline std::string ss(const QString& text) { return text.toStdString(); }

inline QStringList qlist(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& item : items) out << qs(item);
    return out;
}

inline std::vector<std::string> slist(const QStringList& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(ss(item));
    return out;
}

// Token names of one of the naming palettes.
template <class Names>
QStringList tokenNames(const Names& names) {
    QStringList out;
    for (std::string_view name : names) out << qs(name);
    return out;
}

}  // namespace marlox::zidodev::settings
