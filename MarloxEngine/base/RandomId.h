#pragma once
// Random identifiers from the kernel's random source: no library to set up and no file to read
// first, so the first one is as quick as the next. Any thread.
#include <array>
#include <string>

namespace marlox {

// Sixteen random bytes.
std::array<unsigned char, 16> randomBytes16();

// A random RFC 4122 version-4 UUID in upper-case hex, "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
std::string randomUUID();

}  // namespace marlox
