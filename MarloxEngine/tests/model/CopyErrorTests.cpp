#include "model/CopyError.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"

using marlox::CopyError;
using marlox::EngineText;
using Tables = marlox::test::ScopedStrings::Tables;

TEST(CopyError, FieldsAndPlainMessages) {
    const CopyError keyed("CLIP/A001C001.mov", EngineText("Write failed after %lld bytes", {4096}), "copy");
    EXPECT_EQ(keyed.file, "CLIP/A001C001.mov");
    EXPECT_EQ(keyed.phase, CopyError::Phase::copy);
    EXPECT_EQ(keyed.message(), "Write failed after 4096 bytes");

    // The older form keeps its message verbatim, character for character, placeholders included.
    const std::string message = "Disk full: 100% used, %@ left on \u201cRAID\u201d";
    const CopyError plain(".", message, std::string(CopyError::Phase::preflight));
    EXPECT_TRUE(plain.text.isVerbatim());
    EXPECT_EQ(plain.message(), message);
    EXPECT_EQ(plain.file, CopyError::wholeRun);

    CopyError changed = keyed;
    changed.file = "other.mov";
    changed.phase = "verify";
    changed.text = EngineText::verbatim("mismatch");
    EXPECT_EQ(changed.message(), "mismatch");
    EXPECT_NE(changed, keyed);
}

TEST(CopyError, MessageIsEnglishAndEqualityFollowsIt) {
    marlox::test::ScopedStrings strings(
        Tables{{"en", {}},
               {"fr", {{"Write failed after %lld bytes", "Échec de l'écriture après %lld octets"}}}},
        "fr");
    const CopyError keyed("a.mov", EngineText("Write failed after %lld bytes", {7}), "copy");
    EXPECT_EQ(keyed.message(), "Write failed after 7 bytes");
    if (marlox::EngineLocalization::appLanguage() == marlox::Language::fr) {
        EXPECT_EQ(keyed.text.app(), "Échec de l'écriture après 7 octets");
    }

    // Same English wording, whatever other languages make of it: equal.
    EXPECT_EQ(keyed, CopyError("a.mov", std::string("Write failed after 7 bytes"), "copy"));
    EXPECT_NE(keyed, CopyError("a.mov", std::string("Write failed after 7 bytes"), "verify"));
    EXPECT_NE(keyed, CopyError("b.mov", std::string("Write failed after 7 bytes"), "copy"));
}
