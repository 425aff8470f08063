#pragma once
// Hand-made ASC MHL histories, written the way other tools of the field write them (their own
// creator info, ignore patterns, any action), for tests of the readers of a delivered folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hashlists/ASCMHLChain.h"
#include "TempDir.h"

namespace marlox::test {

struct HandHash {
    std::string path;
    std::string tag;  // "xxh64", "md5", …
    std::string digest;
    std::string action = "original";
    std::int64_t size = 0;
};

// A generation document as another tool writes it: creator info, ignore patterns, hashes.
inline std::string handGeneration(const std::vector<HandHash>& hashes, const std::vector<std::string>& ignore = {
                                                                            ".DS_Store", "ascmhl", "._*"}) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
                      "  <creatorinfo>\n    <creationdate>2024-03-05T14:15:02+00:00</creationdate>\n"
                      "    <hostname>dit-cart</hostname>\n    <tool version=\"1.2\">ascmhl.py</tool>\n  </creatorinfo>\n"
                      "  <processinfo>\n    <process>in-place</process>\n    <ignore>\n";
    for (const auto& pattern : ignore) xml += "      <pattern>" + pattern + "</pattern>\n";
    xml += "    </ignore>\n  </processinfo>\n  <hashes>\n";
    for (const auto& h : hashes) {
        xml += "    <hash>\n      <path size=\"" + std::to_string(h.size) +
               "\" lastmodificationdate=\"2024-03-05T14:15:02+00:00\">" + h.path + "</path>\n";
        xml += "      <" + h.tag + " action=\"" + h.action + "\" hashdate=\"2024-03-05T14:15:02+00:00\">" + h.digest +
               "</" + h.tag + ">\n    </hash>\n";
    }
    return xml + "  </hashes>\n</hashlist>\n";
}

// Writes the generations into folder/ascmhl under their file names and a chain listing them in
// the given order with the C4 ID of their bytes; answers the references.
inline std::vector<ASCMHL::ChainRef> writeHistory(const TempDir& dir, const std::string& folder,
                                                  const std::vector<std::pair<std::string, std::string>>& generations) {
    std::vector<ASCMHL::ChainRef> refs;
    std::int64_t n = 0;
    for (const auto& [name, text] : generations) {
        dir.write(folder + "/ascmhl/" + name, text);
        refs.push_back({++n, name, ASCMHL::c4id(text)});
    }
    dir.write(folder + "/ascmhl/ascmhl_chain.xml", ASCMHL::chainBody(refs));
    return refs;
}

}  // namespace marlox::test
