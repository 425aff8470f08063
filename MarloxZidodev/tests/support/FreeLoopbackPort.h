#pragma once
// A loopback port nothing listens on now, for a server that must be given its port (the API
// server refuses port 0). Picked below the kernel's ephemeral range, so a client connection
// opened meanwhile cannot take it; a server that still meets it busy retries by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>

namespace marlox::test {

inline std::uint16_t freeLoopbackPort() {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(range(random)));
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) return ntohs(address.sin_port);
    }
    return 0;
}

}  // namespace marlox::test
