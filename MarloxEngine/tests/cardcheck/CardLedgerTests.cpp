#include "cardcheck/CardLedger.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

SafeErase::CardIdentity card(std::optional<std::string> uuid, std::optional<std::string> serial,
                             std::optional<std::string> media = "M", std::optional<std::string> volume = "V") {
    SafeErase::CardIdentity id;
    id.volumeUUID = std::move(uuid);
    id.volumeName = std::move(volume);
    id.mediaName = std::move(media);
    id.mediaSerial = std::move(serial);
    id.diskSizeBytes = 64000000000;
    id.wholeDiskNode = "/dev/sdb";
    return id;
}

TEST(CardLedgerTests, Keys) {
    const struct {
        SafeErase::CardIdentity identity;
        const char* key;
    } cases[] = {
        {card(" 5E3A-1F20", "X"), "uuid: 5E3A-1F20"},
        {card("", std::nullopt), "card:64000000000|M|V"},
        {card(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "card:64000000000||"},
        {card(std::nullopt, " \n\t"), "card:64000000000|M|V"},
        {card(std::nullopt, "  0xA1B2\n"), "card:64000000000|M|V|0xa1b2"},
        {card(std::nullopt, "ÄB"), "card:64000000000|M|V|äb"},
    };
    for (const auto& c : cases) EXPECT_EQ(CardLedger::key(c.identity), c.key);
}

}  // namespace
}  // namespace marlox
