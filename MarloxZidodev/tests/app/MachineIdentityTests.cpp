#include "app/MachineIdentity.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace marlox::zidodev {
namespace {

TEST(MachineIdentity, ReadsTheMachineIdOrNone) {
    struct Case {
        std::string text;
        std::optional<std::string> id;
    };
    const std::string id = "4c4c4544004d3910804cb2c04f4e3732";
    const std::vector<Case> cases{
        {id + "\n", id},
        {"  " + id + " \r\n", id},
        {"4C4C4544004D3910804CB2C04F4E3732\n", id},
        {"", std::nullopt},
        {" \n\t", std::nullopt},
        {"uninitialized\n", std::nullopt},
        {std::string(32, '0') + "\n", std::nullopt},
        {id.substr(1) + "\n", std::nullopt},
        {id + "0\n", std::nullopt},
        {"4c4c4544-004d-3910-804c-b2c04f4e3732\n", std::nullopt},
        {std::string("4c4c4544004d3910804cb2c04f4e373\0", 32), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(machineIdFromText(c.text), c.id) << c.text;
}

TEST(MachineIdentity, AMissingOrOversizedFileIsNone) {
    test::TempDir folder;
    EXPECT_EQ(platformUUID(folder / "machine-id"), std::nullopt);
    EXPECT_EQ(platformUUID(folder.write("machine-id", "0123456789abcdef0123456789abcdef\n")),
              "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(platformUUID(folder.write("big", std::string(1 << 20, ' ') + "0123456789abcdef0123456789abcdef")),
              std::nullopt);
}

TEST(MachineIdentity, NamesTheComputerByItsPrettyNameElseItsHostName) {
    test::TempDir folder;
    const auto info = folder.write("machine-info", "# set by hostnamectl\nPRETTY_HOSTNAME=\"  DIT Cart 2 \"\n");
    EXPECT_EQ(thisMacName(info, "dit-cart-2"), "DIT Cart 2");
    const auto blank = folder.write("blank-info", "PRETTY_HOSTNAME=\"   \"\nCHASSIS=laptop\n");
    EXPECT_EQ(thisMacName(blank, "  dit-cart-2 \n"), "dit-cart-2");
    EXPECT_EQ(thisMacName(folder / "missing", "dit-cart-2"), "dit-cart-2");
    // Both blank: the fallback, in the English table's Linux wording.
    EXPECT_EQ(thisMacName(blank, "   "), "This computer");
}

}  // namespace
}  // namespace marlox::zidodev
