#include "base/ErrorText.h"

namespace marlox {

std::string errnoText(const std::error_code& error) {
    return error.message() + " (errno " + std::to_string(error.value()) + ")";
}

}  // namespace marlox
