#include "disks/IngestBrowserView.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <fstream>
#include <string>
#include <vector>

#include "Goldens.h"
#include "PrefsTestbed.h"
#include "TypeText.h"
#include "kit/Buttons.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "settings/SettingsPieces.h"

using marlox::BrowseEntry;
using marlox::Preset;
using marlox::Volume;
using marlox::Browse::Listing;
using marlox::test::PrefsTestbed;
using marlox::test::TempDir;
using marlox::test::waitUntil;
using marlox::zidodev::FolderSourcePick;
using marlox::zidodev::IngestBrowserHost;
using marlox::zidodev::IngestBrowserView;

namespace {

// Lists the real folders on a worker, or holds every listing until the test answers it.
class Host : public IngestBrowserHost {
public:
    QObject context;
    bool hold = false;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::function<void(Listing)>>> pending;
    std::vector<std::vector<FolderSourcePick>> handed;
    int closes = 0;

    void listFolders(const std::string& path, std::function<void(Listing)> done) override {
        asked.push_back(path);
        if (hold)
            pending.emplace_back(path, std::move(done));
        else
            marlox::zidodev::listFoldersOnWorker(&context, path, std::move(done));
    }
    void addFolderSources(const std::vector<FolderSourcePick>& picks) override { handed.push_back(picks); }
    void closeBrowser() override { ++closes; }
    void answer(Listing listing) {
        auto [path, done] = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(listing));
    }
};

Volume volumeAt(const std::filesystem::path& path) {
    return Volume{"A001", path.string(), 0, 0, 0, marlox::VolumeKind::sdcard, true, true};
}

BrowseEntry folder(const std::string& path, std::int64_t files = 0, std::int64_t bytes = 0, bool subdirs = false) {
    return BrowseEntry{std::filesystem::path(path).filename().string(), path, files, bytes, subdirs, false};
}

std::vector<std::string> shownNames(const IngestBrowserView& view) {
    std::vector<std::string> names;
    for (const auto& row : view.visibleRows()) names.push_back(std::string(row.depth * 2, ' ') + row.entry.name);
    return names;
}

class IngestBrowserTest : public ::testing::Test {
protected:
    IngestBrowserView* open(const std::filesystem::path& root) {
        window.resize(900, 640);
        return new IngestBrowserView(volumeAt(root), bed.prefs, host, &window);
    }
    PrefsTestbed bed;
    Host host;
    QWidget window;
};

}  // namespace

TEST_F(IngestBrowserTest, ListsACardFromWorkersAndSummarisesEachFolder) {
    TempDir card;
    card.write("DCIM/100MSDCF/DSC0001.JPG", std::string(1500, 'x'));
    card.write("DCIM/100MSDCF/DSC0002.JPG", std::string(500, 'x'));
    card.write("PRIVATE/M4ROOT/CLIP/C0001.MP4", "x");
    std::filesystem::create_directories(card / "EMPTY");
    std::filesystem::create_directories(card / ".Trashes/501");
    auto* view = open(card.path());
    ASSERT_TRUE(waitUntil([&] { return !view->visibleRows().empty(); }));
    EXPECT_EQ(shownNames(*view), (std::vector<std::string>{"DCIM", "EMPTY", "PRIVATE"}));
    const auto rows = view->visibleRows();
    EXPECT_EQ(IngestBrowserView::rowSummary(rows[0].entry).toStdString(), "folders");
    EXPECT_EQ(IngestBrowserView::rowSummary(rows[1].entry).toStdString(), "");

    view->toggleExpanded(rows[0].entry);
    ASSERT_TRUE(waitUntil([&] { return view->visibleRows().size() == 4; }));
    EXPECT_EQ(shownNames(*view), (std::vector<std::string>{"DCIM", "  100MSDCF", "EMPTY", "PRIVATE"}));
    EXPECT_EQ(IngestBrowserView::rowSummary(view->visibleRows()[1].entry).toStdString(), "2 files \u00B7 2.0 KB");

    // A folder listed once is not read again.
    view->toggleExpanded(rows[0].entry);
    view->toggleExpanded(rows[0].entry);
    EXPECT_EQ(view->visibleRows().size(), 4u);
    EXPECT_EQ(host.asked.size(), 2u);
}

TEST_F(IngestBrowserTest, SummariesFollowTheirRules) {
    struct Case {
        BrowseEntry entry;
        const char* summary;
    };
    BrowseEntry unreadable = folder("/v/LOCKED", 0, 0, false);
    unreadable.unreadable = true;
    const Case cases[] = {
        {folder("/v/A", 12, 3'400'000, true), "12 files \u00B7 3.4 MB"},
        {folder("/v/B", 0, 0, true), "folders"},
        {folder("/v/C", 0, 0, false), ""},
        {folder("/v/D", 1, 0, false), "1 file"},
        {unreadable, "could not be read"},
    };
    for (const auto& c : cases) EXPECT_EQ(IngestBrowserView::rowSummary(c.entry).toStdString(), c.summary);
}

TEST_F(IngestBrowserTest, PicksCarryLabelsAndPresetsAndNestingOnlyWarns) {
    host.hold = true;
    bed.prefs.update([](auto& p) { p.presets = {Preset("P1", "A-Cam"), Preset("P2", "B-Cam")}; });
    auto* view = open("/media/dit/A001");
    EXPECT_EQ(view->chrome()->footerNoteText()->text(), "0 FOLDERS SELECTED");
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    const auto a = folder("/media/dit/A001/A", 0, 0, true), ab = folder("/media/dit/A001/AB");
    host.answer(Listing::entries({a, ab}));
    view->toggleExpanded(a);
    const auto sub = folder("/media/dit/A001/A/SUB");
    host.answer(Listing::entries({sub}));

    view->toggleSelected(a);
    view->toggleSelected(ab);
    EXPECT_FALSE(view->nestingWarning());  // siblings A and AB
    view->toggleSelected(sub);
    ASSERT_TRUE(view->nestingWarning());
    EXPECT_EQ(view->chrome()->footerNoteText()->text(), "3 FOLDERS SELECTED");
    EXPECT_EQ(view->confirmButton()->text(), "Set 3 Sources");
    EXPECT_TRUE(view->confirmButton()->isEnabled());

    // Collapsing keeps the picks below; unpicking forgets label and preset.
    view->toggleExpanded(a);
    EXPECT_EQ(view->selected().size(), 3u);
    view->choosePreset(ab.path, "P2");
    view->setLabel(ab.path, "B roll");
    view->toggleSelected(ab);
    view->toggleSelected(ab);
    EXPECT_EQ(view->selected().at(ab.path), "AB");
    EXPECT_FALSE(view->chosenPreset(ab.path));

    view->setLabel(a.path, "");
    view->setLabel(sub.path, "  ");
    view->choosePreset(sub.path, "P1");
    view->choosePreset(ab.path, "GONE");  // deleted while open: shows the current settings, still handed over
    EXPECT_FALSE(view->chosenPreset(ab.path));
    EXPECT_EQ(view->chosenPreset(sub.path)->name, "A-Cam");
    view->confirm();
    ASSERT_EQ(host.handed.size(), 1u);
    EXPECT_EQ(host.handed[0], (std::vector<FolderSourcePick>{
                                  {a.path, "A", "A001", std::nullopt},
                                  {sub.path, "  ", "A001", "P1"},
                                  {ab.path, "AB", "A001", "GONE"},
                              }));
    EXPECT_EQ(host.closes, 1);
}

TEST_F(IngestBrowserTest, StatusLinesFollowTheListing) {
    host.hold = true;
    auto* view = open("/media/dit/EMPTY");
    auto shown = [&] {
        std::vector<std::string> texts;
        for (auto* text : view->list()->findChildren<marlox::kit::KitText*>())
            if (text->isVisibleTo(view->list())) texts.push_back(text->text().toStdString());
        return texts;
    };
    EXPECT_EQ(shown(), std::vector<std::string>{"Reading folders…"});
    host.answer(Listing::entries({}));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), std::vector<std::string>{"No subfolders on this volume."});

    auto* broken = open("/media/dit/BROKEN");
    host.answer(Listing::unreadable("Permission denied"));
    QCoreApplication::processEvents();
    const auto notes = broken->list()->findChildren<marlox::kit::CautionNote*>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->paragraphs(),
              std::vector<QString>{"This volume's folders could not be read: Permission denied"});
    EXPECT_FALSE(broken->confirmButton()->isEnabled());

    // A folder that fails is read again when expanded anew.
    auto* third = open("/media/dit/C");
    const auto sub = folder("/media/dit/C/X", 0, 0, true);
    host.answer(Listing::entries({sub}));
    third->toggleExpanded(sub);
    EXPECT_TRUE(third->loading().count(sub.path));
    host.answer(Listing::unreadable("I/O error"));
    third->toggleExpanded(sub);
    third->toggleExpanded(sub);
    EXPECT_EQ(host.pending.size(), 1u);
}

TEST_F(IngestBrowserTest, MatchesItsGolden) {
    host.hold = true;
    bed.prefs.update([](auto& p) { p.presets = {Preset("P1", "A-Cam FX6")}; });
    auto* view = open("/media/dit/A001");
    const auto dcim = folder("/media/dit/A001/DCIM", 0, 0, true);
    host.answer(Listing::entries(
        {dcim, folder("/media/dit/A001/MISC", 3, 12'000), folder("/media/dit/A001/PRIVATE", 0, 0, true)}));
    view->toggleExpanded(dcim);
    const auto cam = folder("/media/dit/A001/DCIM/100MSDCF", 214, 3'400'000'000);
    host.answer(Listing::entries({cam, folder("/media/dit/A001/DCIM/101MSDCF", 12, 80'000'000)}));
    view->toggleSelected(cam);
    view->choosePreset(cam.path, "P1");
    view->toggleSelected(dcim);
    marlox::test::expectMatchesGolden(marlox::test::grabWidget(window, {900, 640}), "disks/ingest-browser.png", 0.01);
}
