#include "hashing/SourceStreamHasher.h"

namespace marlox {

void SourceStreamHasher::update(std::span<const std::byte> bytes) {
    primary_->update(bytes);
    if (companion_) companion_->update(bytes);
}

std::string SourceStreamHasher::finalizeHex() {
    if (!digest_) digest_ = primary_->finalizeHex();
    return *digest_;
}

}  // namespace marlox
