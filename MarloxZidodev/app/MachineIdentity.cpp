#include "app/MachineIdentity.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

#include "base/AsciiText.h"
#include "platform/EngineInfo.h"
#include "text/EngineText.h"

namespace marlox::zidodev {
namespace {

// Larger files are not what the system writes; they are not read whole.
constexpr std::size_t maxIdentityFileSize = 64 * 1024;

std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(maxIdentityFileSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxIdentityFileSize) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> machineIdFromText(std::string_view text) {
    const auto id = AsciiText::trimmingWhitespace(text);
    if (id.size() != 32) return std::nullopt;
    std::string lower;
    for (const char c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        lower.push_back(AsciiText::lowercased(c));
    }
    if (lower.find_first_not_of('0') == std::string::npos) return std::nullopt;
    return lower;
}

std::optional<std::string> platformUUID(const std::filesystem::path& machineIdFile) {
    const auto text = readSmallFile(machineIdFile);
    if (!text) return std::nullopt;
    return machineIdFromText(*text);
}

std::optional<std::string> platformUUID() { return platformUUID("/etc/machine-id"); }

std::string thisMacName(const std::filesystem::path& machineInfoFile, std::string_view hostName) {
    if (const auto text = readSmallFile(machineInfoFile)) {
        const auto info = EngineInfo::parseOsRelease(*text);
        if (const auto pretty = info.find("PRETTY_HOSTNAME"); pretty != info.end()) {
            if (const auto name = AsciiText::trimmingWhitespace(pretty->second); !name.empty()) return std::string(name);
        }
    }
    if (const auto name = AsciiText::trimmingWhitespace(hostName); !name.empty()) return std::string(name);
    return EngineText("This Mac", {}).app();
}

std::string thisMacName() {
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
    return thisMacName("/etc/machine-info", host.data());
}

}  // namespace marlox::zidodev
