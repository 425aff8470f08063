#include "hashlists/ASCMHLChain.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashing/Hashing.h"
#include "hashlists/ASCMHL.h"
#include "hashlists/Manifest.h"
#include "text/UnicodeText.h"

namespace marlox::ASCMHL {

bool ChainRef::isPlainFileName() const {
    return !path.empty() && path != "." && path != ".." && path.find('/') == std::string::npos &&
           path.find('\0') == std::string::npos;
}

std::string chainBody(const std::vector<ChainRef>& refs) {
    std::vector<ChainRef> sorted = refs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChainRef& a, const ChainRef& b) { return a.sequencenr < b.sequencenr; });
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += fmt::format("<ascmhldirectory xmlns=\"{}\">\n", chainNamespace);
    for (const auto& ref : sorted) {
        out += fmt::format("  <hashlist sequencenr=\"{}\">\n", ref.sequencenr);
        out += fmt::format("    <path>{}</path>\n", Manifest::xmlEscaped(ref.path).text);
        out += fmt::format("    <c4>{}</c4>\n", ref.c4);
        out += "  </hashlist>\n";
    }
    out += "</ascmhldirectory>\n";
    return out;
}

std::vector<ChainRef> parseChain(std::string_view text) {
    std::vector<ChainRef> refs;
    for (const auto& block : elementBlocks(text, "hashlist")) {
        std::int64_t number = static_cast<std::int64_t>(refs.size()) + 1;
        if (auto attr = attribute("sequencenr", block.openTag))
            if (auto parsed = parseSignedDecimal(*attr)) number = *parsed;
        const auto path = firstElementBlock(block.inner, "path");
        if (!path) continue;
        const auto c4 = firstElementBlock(block.inner, "c4");
        refs.push_back(ChainRef{number, Manifest::xmlUnescaped(Manifest::trimmedElementText(path->inner)),
                                c4 ? UnicodeText::trimmingWhitespace(c4->inner) : std::string()});
    }
    return refs;
}

ChainLoad loadChain(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return ChainLoad::absent();
    const auto text = FileIO::readWhole(file, kMaxChainBytes);
    if (!text || !Utf8::isValid(*text))
        return ChainLoad::unreadable(EngineText("the chain file could not be read as UTF-8 text", {}));
    if (text->find("<ascmhldirectory") == std::string::npos)
        return ChainLoad::unreadable(EngineText("the chain file is not an <%@> document", {"ascmhldirectory"}));
    if (text->find("</ascmhldirectory>") == std::string::npos)
        return ChainLoad::unreadable(EngineText("the chain file is truncated: no closing </%@>", {"ascmhldirectory"}));
    auto refs = parseChain(*text);
    const std::int64_t tags = openingTagCount(*text, "hashlist");
    const auto read = static_cast<std::int64_t>(refs.size());
    if (read != tags)
        return ChainLoad::unreadable(
            EngineText("only %lld of %lld generation references could be parsed", {read, tags}));
    return ChainLoad::loaded(std::move(refs));
}

std::string c4id(std::string_view bytes) {
    C4Hasher hasher;
    hasher.update(bytes);
    return hasher.finalizeHex();
}

std::string base58(std::span<const std::uint8_t> bytes) {
    // Up to 64 bytes the number is the same with leading zero bytes, which the shared renderer takes.
    if (bytes.size() <= 64) {
        std::array<unsigned char, 64> padded{};
        std::copy(bytes.begin(), bytes.end(), padded.end() - static_cast<std::ptrdiff_t>(bytes.size()));
        return Hashing::c4ID(padded);
    }
    // Longer input keeps its lowest 88 digits, by the same repeated division.
    std::vector<std::uint8_t> number(bytes.begin(), bytes.end());
    std::string digits(88, ChecksumKind::c4Alphabet[0]);
    for (std::size_t pos = 88; pos-- > 0;) {
        unsigned remainder = 0;
        for (auto& byte : number) {
            const unsigned value = remainder * 256 + byte;
            byte = static_cast<std::uint8_t>(value / 58);
            remainder = value % 58;
        }
        digits[pos] = ChecksumKind::c4Alphabet[remainder];
    }
    return "c4" + digits;
}

}  // namespace marlox::ASCMHL
