#include "settings/ReportsTab.h"

#include <fstream>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "model/Prefs.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsTabs.h"
#include "tests/support/Goldens.h"
#include "tests/support/RecordingSettingsHost.h"
#include "tests/support/TypeText.h"

using namespace marlox;
using namespace marlox::zidodev;
using namespace marlox::zidodev::settings;

namespace {

struct Reports {
    test::TempDir temp;
    UserDefaults defaults{temp / "defaults.json"};
    Prefs prefs{false, defaults, nullptr};
    test::RecordingSettingsHost host{prefs, false};
    std::unique_ptr<SettingsView> view;
    ReportsTab* tab = nullptr;

    Reports() {
        host.supportFolder = temp / "support";
        view = std::make_unique<SettingsView>(host, settingsBodies(), SettingsView::Tab::reports);
        test::grabWidget(*view, {900, 640});
        tab = static_cast<ReportsTab*>(view->body());
    }
    std::filesystem::path image(const std::string& name, int width, int height, const char* format = "PNG") {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        const auto path = temp / name;
        picture.save(QString::fromStdString(path.string()), format);
        return path;
    }
    int receipts() const {
        return static_cast<int>(std::count(host.calls().begin(), host.calls().end(), "applyReceiptPlacement"));
    }
};

}  // namespace

TEST(ReportsTab, TenSectionsThenTheDayReportLink) {
    Reports r;
    QStringList headings;
    for (const SettingsSection* s : r.tab->sections()) headings << s->heading()->text();
    EXPECT_EQ(headings, (QStringList{"REPORT HEADER", "REPORT LOGO", "E-MAIL A REPORT", "PDF PAGE SIZE",
                                     "REPORT LANGUAGE", "TRANSFER REPORT OUTPUT", "TRANSFER LOG",
                                     "CAMERA REPORT OUTPUT", "CLIP AWARENESS", "PROXIES"}));
    const auto links = r.tab->findChildren<SettingsLinkButton*>();
    for (auto* link : links)
        if (link->text() == "Open the day report…" || link->text() == "Open Proxies…") link->click();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"openSheet proxies", "openSheet report"}));
}

TEST(ReportsTab, RecipientsCautionNamesOnlyTheUnusableEntries) {
    struct Case {
        const char* stored;
        std::vector<std::string> rejected;
    };
    for (const Case& c : std::vector<Case>{
             {"", {}},
             {"a@b.co, c@d.org", {}},
             {"a@b.co; dailies", {"dailies"}},
             {"a@b.co\nx", {"x"}},
             {"  a@b.co  ", {}},
             {"Ann <a@b.co>", {"Ann <a@b.co>"}},
             {"a b@c.de", {"a b@c.de"}},
             {"a@bcd", {"a@bcd"}},
             {"a@.bc", {"a@.bc"}},
             {"a@bc.", {"a@bc."}},
             {"a@b@c.de", {"a@b@c.de"}},
             {"@c.de", {"@c.de"}},
         }) {
        const auto caution = ReportsTab::recipientsCaution(c.stored);
        if (c.rejected.empty()) {
            EXPECT_FALSE(caution) << c.stored;
            continue;
        }
        ASSERT_TRUE(caution) << c.stored;
        EXPECT_EQ(caution->toStdString(),
                  "Not a usable address: \u2068" + c.rejected[0] + "\u2069. Those will be left out.");
    }
    Reports r;
    test::typeText(r.tab->recipientsField(), "a@b.co; dailies");
    EXPECT_EQ(r.prefs.data().reportMailRecipients, "a@b.co; dailies");  // never rewritten
    ASSERT_NE(r.tab->recipientsNote()->note(), nullptr);
    EXPECT_EQ(r.tab->recipientsNote()->note()->paragraphs().size(), 1u);
}

TEST(ReportsTab, ReportLanguageReadsPortugueseOnlyFromPtPT) {
    EXPECT_EQ(ReportsTab::reportLanguage("pt-PT"), Language::pt);
    EXPECT_EQ(ReportsTab::reportLanguage("pt"), Language::en);
    EXPECT_EQ(ReportsTab::reportLanguage("xx"), Language::en);
    EXPECT_EQ(ReportsTab::reportLanguage("de"), Language::de);
    Reports r;
    r.prefs.update([](OrganizePrefs& p) { p.reportLanguage = "pt"; });
    EXPECT_EQ(r.tab->languageButton()->text().toStdString(), std::string(Language(Language::en).native()));
    EXPECT_EQ(r.tab->languageButton()->options().size(), 41u);
    r.tab->languageButton()->choose(QStringLiteral("pt"));
    EXPECT_EQ(r.prefs.data().reportLanguage, "pt-PT");
    EXPECT_EQ(r.tab->languageButton()->objectName(), "settings.reportLanguage");
}

TEST(ReportsTab, ProxySizesEndWithNative) {
    Reports r;
    const auto& pills = r.tab->sizePills()->pills();
    ASSERT_EQ(pills.size(), 3u);
    EXPECT_EQ(pills[2]->label(), "Native");
    pills[2]->click();
    EXPECT_EQ(r.prefs.data().proxyLongestEdge, 0);
    r.tab->codecPills()->pills()[2]->click();
    EXPECT_EQ(r.prefs.data().proxyCodec, "h264");
}

TEST(ReportsTab, ReceiptPlaceFollowsItsSwitchAndOnlyReceiptChangesReachTheQueue) {
    Reports r;
    r.tab->transferLog().places->rows()[3]->click();  // custom
    EXPECT_EQ(r.prefs.data().transferLogLocation, "custom");
    EXPECT_EQ(r.receipts(), 1);
    r.tab->toggle("Leave a text receipt with each finished transfer")->click();
    EXPECT_FALSE(r.prefs.data().transferLogEnabled);
    EXPECT_EQ(r.receipts(), 2);
    for (const auto* row : r.tab->transferLog().places->rows()) EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(r.tab->transferLog().folderBlock->isHidden());  // the block stays while the receipt is off
    r.tab->transferReport().places->rows()[1]->click();
    r.tab->cameraReport().places->rows()[2]->click();
    EXPECT_EQ(r.receipts(), 2);
    EXPECT_TRUE(r.tab->transferReport().folderBlock->isHidden());
}

TEST(ReportsTab, OneCustomFolderShownInEveryBlock) {
    Reports r;
    r.prefs.update(
        [](OrganizePrefs& p) { p.transferReportLocation = p.transferLogLocation = p.cameraReportLocation = "custom"; });
    EXPECT_EQ(r.tab->cameraReport().folder->text(), "No folder chosen");
    EXPECT_TRUE(r.tab->cameraReport().clear->isHidden());
    const std::string longPath = "/media/dit/Shuttle/" + std::string(41, 'x');  // 60 characters
    r.host.chosenFolder = longPath;
    r.tab->cameraReport().choose->click();
    EXPECT_EQ(r.prefs.data().cameraReportCustomFolder, longPath);
    for (const auto* output : {&r.tab->transferReport(), &r.tab->transferLog(), &r.tab->cameraReport()}) {
        EXPECT_EQ(output->folder->text().toStdString(), longPath.substr(0, 24) + "…" + longPath.substr(41));
        EXPECT_FALSE(output->clear->isHidden());
    }
    EXPECT_EQ(ReportsTab::folderText(std::string(44, 'a')), QString(44, 'a'));
    const int before = r.receipts();
    r.tab->transferLog().clear->click();
    EXPECT_FALSE(r.prefs.data().cameraReportCustomFolder);
    EXPECT_EQ(r.receipts(), before + 1);
}

TEST(ReportsTab, AnUnknownPlaceSelectsNothingAndExplainsDocuments) {
    Reports r;
    r.prefs.update([](OrganizePrefs& p) { p.cameraReportLocation = "volume"; });
    for (const auto* row : r.tab->cameraReport().places->rows()) EXPECT_FALSE(row->isSelected());
    EXPECT_TRUE(r.tab->cameraReport().folderBlock->isHidden());
    EXPECT_EQ(r.tab->cameraReport().explanation->text(), "Reports go to Documents › \u2068Marlox Reports\u2069.");
}

TEST(ReportsTab, LogoImportFitsTheLongEdgeAndAlwaysWritesPNG) {
    struct Case {
        int width, height, storedWidth, storedHeight;
        const char* format;
    };
    for (const Case& c : std::vector<Case>{{4000, 1000, 1024, 256, "PNG"},
                                           {1000, 4000, 256, 1024, "PNG"},
                                           {1024, 1024, 1024, 1024, "PNG"},
                                           {300, 100, 300, 100, "JPG"},
                                           {5000, 2, 1024, 1, "PNG"}}) {
        test::TempDir temp;
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const auto source = temp / (std::string("in.") + c.format);
        ASSERT_TRUE(picture.save(QString::fromStdString(source.string()), c.format));
        const auto written = ReportLogo::import(source, temp / "support" / "deeper");
        ASSERT_TRUE(written);
        EXPECT_EQ(written->filename(), "report-logo.png");
        QImageReader reader(QString::fromStdString(written->string()));
        EXPECT_EQ(reader.format(), "png");
        EXPECT_EQ(reader.size(), QSize(c.storedWidth, c.storedHeight)) << c.width << "×" << c.height;
    }
    test::TempDir temp;
    std::ofstream(temp / "not-an-image.png") << "plain text";
    EXPECT_FALSE(ReportLogo::import(temp / "not-an-image.png", temp / "support"));
}

TEST(ReportsTab, LogoTilesSwitchWithoutLosingTheCustomFile) {
    Reports r;
    EXPECT_TRUE(r.tab->defaultTile()->selected());
    EXPECT_FALSE(r.tab->addTile()->isHidden());
    EXPECT_TRUE(r.tab->customTile()->isHidden());
    EXPECT_TRUE(r.tab->logoPathRow()->isHidden());

    r.host.chosenFile = r.image("logo.jpg", 2048, 512, "JPG").string();
    r.tab->addTile()->click();
    const std::string stored = (r.host.supportFolder / "report-logo.png").string();
    EXPECT_EQ(r.prefs.data().reportLogoPath, stored);
    EXPECT_TRUE(r.tab->customTile()->selected());
    EXPECT_EQ(r.tab->logoPath()->text().toStdString(), stored);

    r.tab->defaultTile()->click();
    EXPECT_FALSE(r.prefs.data().reportLogoPath);
    EXPECT_FALSE(r.tab->customTile()->isHidden());  // the file stays
    EXPECT_FALSE(r.tab->logoPathRow()->isHidden());
    r.tab->customTile()->click();
    EXPECT_EQ(r.prefs.data().reportLogoPath, stored);

    r.tab->defaultTile()->click();
    r.tab->customTile()->removeButton()->click();  // removes also while the default is selected
    EXPECT_FALSE(std::filesystem::exists(stored));
    EXPECT_FALSE(r.prefs.data().reportLogoPath);
    EXPECT_FALSE(r.tab->addTile()->isHidden());
    EXPECT_EQ(r.tab->customTile()->removeButton()->accessibleName(), "Remove the custom logo");
}

TEST(ReportsTab, DemoModeChoosesNothing) {
    test::TempDir temp;
    UserDefaults defaults{temp / "defaults.json"};
    Prefs prefs{false, defaults, nullptr};
    test::RecordingSettingsHost host{prefs, true};
    host.chosenFile = "/nowhere.png";
    host.chosenFolder = "/media";
    SettingsView view(host, settingsBodies(), SettingsView::Tab::reports);
    auto* tab = static_cast<ReportsTab*>(view.body());
    tab->addTile()->click();
    tab->cameraReport().choose->click();
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(prefs.data(), OrganizePrefs{});
}

TEST(ReportsTab, MatchesItsGolden) {
    Reports r;
    test::expectMatchesGolden(test::grabWidget(*r.view, {900, 640}), "settings/reports-tab.png", 0.01);
}

// The whole page, not only what the sheet shows, with the custom log folder and a recipient list
// that has a bad address.
TEST(ReportsTab, WholePageMatchesItsGolden) {
    Reports r;
    r.prefs.update([](OrganizePrefs& p) {
        p.transferLogLocation = "custom";
        p.reportMailRecipients = "a@b.co; x";
    });
    test::expectMatchesGolden(test::grabPage(*r.tab, 640), "settings/reports-page.png", 0.01);
}
