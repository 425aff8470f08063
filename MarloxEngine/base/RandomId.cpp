#include "base/RandomId.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include <fmt/format.h>

namespace marlox {

std::array<unsigned char, 16> randomBytes16() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled < bytes.size()) {
        std::random_device device;  // the kernel's source by another door
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    return bytes;
}

std::string randomUUID() {
    std::array<unsigned char, 16> bytes = randomBytes16();
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fmt::format("{:02X}", bytes[i]);
    }
    return text;
}

}  // namespace marlox
