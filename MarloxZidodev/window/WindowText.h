#pragma once
// The window's texts: catalogue keys in English rendered in the interface language, as QString.
// Main thread (they read the interface language).
#include <QString>

#include "model/ModelText.h"

namespace marlox::zidodev {

inline QString tx(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return QString::fromStdString(say(std::move(key), std::move(args)));
}

}  // namespace marlox::zidodev
