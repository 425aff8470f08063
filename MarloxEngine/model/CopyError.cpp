#include "model/CopyError.h"

namespace marlox {

CopyError::CopyError(std::string file, EngineText text, std::string phase)
    : file(std::move(file)), text(std::move(text)), phase(std::move(phase)) {}

CopyError::CopyError(std::string file, std::string message, std::string phase)
    : file(std::move(file)), text(EngineText::verbatim(std::move(message))), phase(std::move(phase)) {}

}  // namespace marlox
