#include "settings/VerifyTab.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/ZidodevTextField.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsTabs.h"
#include "tests/support/Goldens.h"
#include "tests/support/PrefsSamples.h"
#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev;
using namespace marlox::zidodev::settings;

namespace {

struct Verify : test::SettingsFixture {
    std::unique_ptr<SettingsView> view;
    VerifyTab* tab = nullptr;
    Verify() {
        view = std::make_unique<SettingsView>(host, settingsBodies(), SettingsView::Tab::verification);
        test::grabWidget(*view, {900, 640});
        tab = static_cast<VerifyTab*>(view->body());
    }
    // The label of the active pill of a row; empty when none is active.
    QString active(const QString& field) const {
        for (const kit::PillChoice* pill : tab->pills(field)->pills())
            if (pill->isActive()) return pill->label();
        return {};
    }
    QStringList labels(const QString& field) const {
        QStringList out;
        for (const kit::PillChoice* pill : tab->pills(field)->pills()) out << pill->label();
        return out;
    }
    bool dimmed(QWidget* w) const { return !w->isEnabled() && drawnOpacity(w) == 0.45; }
};

}  // namespace

TEST(VerifyTab, NineSectionsInOrder) {
    Verify v;
    QStringList headings;
    for (const SettingsSection* s : v.tab->sections()) headings << s->heading()->text();
    EXPECT_EQ(headings, (QStringList{"PER-SOURCE VERIFICATION OVERRIDE", "PRO ALGORITHM", "VERIFICATION OPTIONS",
                                     "PER-FILE FINGERPRINTS", "PAPER TRAIL (PRO MODE ONLY)", "SAME-VOLUME TRANSFERS",
                                     "CONTINUING AN VUDODUZ", "CROSS-VOLUME MOVE", "SEALING AN EXISTING FOLDER"}));
}

TEST(VerifyTab, FreshInstallState) {
    Verify v;
    EXPECT_EQ(v.labels("proAlgo"), (QStringList{"xxHash64", "xxHash128", "MD5"}));
    EXPECT_EQ(v.active("proAlgo"), "xxHash64");
    EXPECT_TRUE(v.tab->hashFileHelp()->text().contains("(e.g. <folder>.xxh)"));
    EXPECT_FALSE(v.tab->toggle("writeClassicMHL")->isChecked());
    EXPECT_TRUE(v.tab->toggle("writeClassicMHL")->isEnabled());
    EXPECT_EQ(v.tab->classicNote(), nullptr);
    EXPECT_TRUE(v.tab->toggle("writeASCMHL")->isChecked());
    EXPECT_EQ(v.tab->allOffNote(), nullptr);
    EXPECT_EQ(v.active("legacyChecksum"), "MD5");
    EXPECT_TRUE(v.dimmed(v.tab->pills("legacyChecksum")));
    EXPECT_TRUE(v.tab->c4Help()->isHidden());
    EXPECT_EQ(v.active("sealFormat"), "ASC MHL generation");
    EXPECT_EQ(v.active("sealChecksum"), "xxHash128");
    EXPECT_EQ(v.tab->sealNote(), nullptr);
    EXPECT_TRUE(v.tab->toggle("sealDirectoryHashes")->isChecked());
    EXPECT_TRUE(v.tab->continuationHelp()->text().startsWith("Each run's transfer row"));
    EXPECT_FALSE(v.tab->toggle("crossVolumeMove")->isChecked());
    EXPECT_EQ(v.tab->moveNote(), nullptr);
    EXPECT_EQ(v.tab->moveBlockedNote(), nullptr);
    EXPECT_FALSE(v.tab->toggle("verifyOverride.enabled")->isChecked());
    EXPECT_EQ(v.active("verifyOverride.mode"), "Pro");
    EXPECT_TRUE(v.dimmed(v.tab->pills("verifyOverride.mode")));
    EXPECT_FALSE(v.tab->patternsField()->field()->isEnabled());
    EXPECT_EQ(v.tab->patternsField()->text(), "UNTITLED;ARRI UDF;A*_*;B*_*");
    EXPECT_TRUE(v.tab->toggle("reuseManifest")->isChecked());
    EXPECT_TRUE(v.tab->toggle("writeFingerprints")->isChecked());
}

TEST(VerifyTab, HelpTextsNameFixedAlgorithmsAndTheLinuxAttribute) {
    EXPECT_EQ(VerifyTab::proAlgorithmHelp(),
              "The checksum PRO mode fingerprints every file with. xxHash64 is the default: the same hash OffShoot "
              "displays as XXH64BE, and the one MHL calls xxhash64be. Three names, one function: a manifest written "
              "here re-verifies in OffShoot and in any MHL-reading tool, and theirs re-verifies here.");
    EXPECT_EQ(VerifyTab::fingerprintHelp(),
              "Writes the extended attribute user.com.marlox.zidodev.hash.<algorithm> onto every file a PRO transfer "
              "verified, holding the digest, the time it was written and the mode that proved it. Example: "
              "user.com.marlox.zidodev.hash.xxh64 = a1b2c3d4a1b2c3d4 2026-07-25T17:20:00Z pro");
    Verify v;
    v.change([](OrganizePrefs& p) { p.proAlgo = HashAlgorithm::md5; });
    auto* example = v.tab->findChild<QLabel*>("fingerprintExample");
    ASSERT_NE(example, nullptr);
    EXPECT_EQ(example->text(), VerifyTab::fingerprintHelp());  // never follows the chosen algorithm
    EXPECT_TRUE(example->textInteractionFlags() & Qt::TextSelectableByMouse);

    QStringList modes;
    QList<kit::KitText*> texts = v.tab->fingerprintTable()->findChildren<kit::KitText*>();
    for (kit::KitText* text : texts)
        if (text->font().family() == kit::monoFont(10).family() && text->text().size() < 8) modes << text->text();
    EXPECT_EQ(modes, (QStringList{"PRO", "SOURCE", "FAST"}));
}

TEST(VerifyTab, UnofferedAlgorithmShowsNoPillUntilOneIsClicked) {
    Verify v;
    v.change([](OrganizePrefs& p) { p.proAlgo = HashAlgorithm::sha1; });
    EXPECT_EQ(v.active("proAlgo"), "");
    EXPECT_TRUE(v.tab->hashFileHelp()->text().contains("<folder>.sha1"));
    QTest::mouseClick(v.tab->pills("proAlgo")->pills()[2], Qt::LeftButton);
    EXPECT_EQ(v.saved().proAlgo, HashAlgorithm::md5);
}

TEST(VerifyTab, PaperTrailNotesFollowTheAlgorithmAndSwitches) {
    Verify v;
    v.change([](OrganizePrefs& p) {
        p.proAlgo = HashAlgorithm::xxh128;
        p.writeHashFile = false;
        p.writeASCMHL = false;
        p.writeClassicMHL = true;
    });
    ASSERT_NE(v.tab->classicNote(), nullptr);
    EXPECT_EQ(v.tab->classicNote()->paragraphs().front(),
              "Classic MHL standardizes xxHash64 and MD5 only. Switch the PRO algorithm to write one.");
    EXPECT_NE(v.tab->allOffNote(), nullptr);
    EXPECT_TRUE(v.tab->toggle("writeClassicMHL")->isChecked());
    EXPECT_TRUE(v.dimmed(v.tab->toggle("writeClassicMHL")));
    EXPECT_TRUE(v.tab->hashFileHelp()->text().contains("<folder>.xxh3"));

    QTest::mouseClick(v.tab->pills("proAlgo")->pills()[2], Qt::LeftButton);  // MD5
    EXPECT_EQ(v.tab->classicNote(), nullptr);
    EXPECT_EQ(v.tab->allOffNote(), nullptr);  // classic MHL now counts
    EXPECT_TRUE(v.tab->toggle("writeClassicMHL")->isEnabled());
}

TEST(VerifyTab, C4ParagraphFollowsTheStoredLegacyKindAlone) {
    Verify v;
    QTest::mouseClick(v.tab->toggle("alsoLegacyChecksum"), Qt::LeftButton);
    EXPECT_FALSE(v.dimmed(v.tab->pills("legacyChecksum")));
    QTest::mouseClick(v.tab->pills("legacyChecksum")->pills()[2], Qt::LeftButton);
    EXPECT_EQ(v.saved().legacyChecksum, ChecksumKind::c4);
    EXPECT_FALSE(v.tab->c4Help()->isHidden());
    QTest::mouseClick(v.tab->toggle("alsoLegacyChecksum"), Qt::LeftButton);
    EXPECT_FALSE(v.tab->c4Help()->isHidden());
    v.change([](OrganizePrefs& p) { p.legacyChecksum = ChecksumKind::sha1; });
    EXPECT_TRUE(v.tab->c4Help()->isHidden());
    v.change([](OrganizePrefs& p) { p.legacyChecksum = ChecksumKind::xxh64; });
    EXPECT_EQ(v.active("legacyChecksum"), "");
}

TEST(VerifyTab, SealDigestsFollowTheFormatAndAMismatchIsNamed) {
    Verify v;
    QTest::mouseClick(v.tab->pills("sealFormat")->pills()[1], Qt::LeftButton);
    EXPECT_EQ(v.saved().sealFormat, "classicMHL");
    EXPECT_EQ(v.labels("sealChecksum"), (QStringList{"xxHash64", "MD5"}));
    EXPECT_EQ(v.active("sealChecksum"), "");
    ASSERT_NE(v.tab->sealNote(), nullptr);
    EXPECT_EQ(v.tab->sealNote()->paragraphs().front(),
              "A classic MHL manifest cannot carry a xxHash128 digest. The seal sheet will offer a supported one "
              "instead. Nothing would be written with a mismatch; it is refused before any file is read.");
    EXPECT_EQ(v.saved().sealChecksum, ChecksumKind::xxh128);  // a format change never rewrites the digest
    QTest::mouseClick(v.tab->pills("sealChecksum")->pills()[0], Qt::LeftButton);
    EXPECT_EQ(v.saved().sealChecksum, ChecksumKind::xxh64);
    EXPECT_EQ(v.tab->sealNote(), nullptr);

    v.change([](OrganizePrefs& p) {
        p.sealFormat = "ascmhl";
        p.sealChecksum = ChecksumKind::c4;
    });
    ASSERT_NE(v.tab->sealNote(), nullptr);
    EXPECT_TRUE(v.tab->sealNote()->paragraphs().front().contains("carry a C4 digest"));
    QTest::mouseClick(v.tab->pills("sealFormat")->pills()[0], Qt::LeftButton);
    EXPECT_EQ(v.labels("sealChecksum"), (QStringList{"xxHash128", "xxHash64", "MD5", "SHA-1", "C4"}));
    EXPECT_EQ(v.tab->sealNote(), nullptr);

    v.change([](OrganizePrefs& p) { p.sealFormat = "mhl"; });  // unknown: offered as ASC MHL
    EXPECT_EQ(v.active("sealFormat"), "");
    EXPECT_EQ(v.labels("sealChecksum").size(), 4);
    EXPECT_TRUE(v.tab->toggle("sealDirectoryHashes")->isEnabled());
}

TEST(VerifyTab, MoveNotesFollowTheSwitchAndTheCopyMode) {
    Verify v;
    v.host.setMode(CopyMode::verified);
    QTest::mouseClick(v.tab->toggle("crossVolumeMove"), Qt::LeftButton);
    EXPECT_TRUE(v.saved().crossVolumeMove);
    ASSERT_NE(v.tab->moveNote(), nullptr);
    ASSERT_NE(v.tab->moveBlockedNote(), nullptr);
    EXPECT_EQ(v.tab->moveBlockedNote()->tone(), kit::CautionTone::blocking);
    EXPECT_EQ(v.tab->moveBlockedNote()->paragraphs().front(),
              "The current copy mode is Fast, which cannot Move. Switch to Pro.");
    v.host.setMode(CopyMode::pro);
    EXPECT_NE(v.tab->moveNote(), nullptr);
    EXPECT_EQ(v.tab->moveBlockedNote(), nullptr);
    QTest::mouseClick(v.tab->toggle("crossVolumeMove"), Qt::LeftButton);
    EXPECT_EQ(v.tab->moveNote(), nullptr);
    EXPECT_EQ(v.tab->toggle("crossVolumeMove")->role(), kit::RadedidOvivirRole::destructive);
}

TEST(VerifyTab, OverridePatternsAreStoredAsTyped) {
    Verify v;
    QTest::mouseClick(v.tab->toggle("verifyOverride.enabled"), Qt::LeftButton);
    EXPECT_TRUE(v.tab->patternsField()->field()->isEnabled());
    EXPECT_FALSE(v.dimmed(v.tab->pills("verifyOverride.mode")));
    test::typeInto(v.tab->patternsField()->lineEdit(), "");
    EXPECT_EQ(v.saved().verifyOverride.patterns, "");
    EXPECT_TRUE(v.tab->patternsField()->showsPlaceholder());
    QTest::mouseClick(v.tab->pills("verifyOverride.mode")->pills()[1], Qt::LeftButton);
    EXPECT_EQ(v.saved().verifyOverride.mode, CopyMode::source);
    EXPECT_EQ(v.tab->pills("verifyOverride.mode")->toolTip().toStdString(), CopyMode(CopyMode::source).tooltip());
}

TEST(VerifyTab, ResetShowsTheDefaultsAgain) {
    Verify v;
    v.change([](OrganizePrefs& p) {
        p = test::everyFieldSet();
        p.proAlgo = HashAlgorithm::xxh128;
    });
    v.view->resetCurrentTab();
    EXPECT_EQ(v.active("proAlgo"), "xxHash64");
    EXPECT_FALSE(v.tab->toggle("doubleReadback")->isChecked());
    EXPECT_TRUE(v.tab->toggle("reuseManifest")->isChecked());
    EXPECT_TRUE(v.tab->toggle("writeFingerprints")->isChecked());
    EXPECT_FALSE(v.tab->toggle("moveSameVolume")->isChecked());
    EXPECT_EQ(v.tab->patternsField()->text(), "UNTITLED;ARRI UDF;A*_*;B*_*");
}
