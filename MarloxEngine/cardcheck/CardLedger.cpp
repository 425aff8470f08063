#include "cardcheck/CardLedger.h"

#include <fmt/format.h>

#include "text/UnicodeText.h"

namespace marlox::CardLedger {

std::string key(const SafeErase::CardIdentity& identity) {
    if (identity.volumeUUID && !identity.volumeUUID->empty()) return "uuid:" + *identity.volumeUUID;
    std::string key = fmt::format("card:{}|{}|{}", identity.diskSizeBytes, identity.mediaName.value_or(""),
                                  identity.volumeName.value_or(""));
    if (identity.mediaSerial) {
        const std::string serial = UnicodeText::trimmingWhitespace(*identity.mediaSerial);
        if (!serial.empty()) key += "|" + UnicodeText::lowercased(serial);
    }
    return key;
}

}  // namespace marlox::CardLedger
