#pragma once
// The ingest browser: the folder tree of one mounted volume, from which folders of a card are
// picked as sources of their own, each with a label and, if wanted, a preset. Listings are read
// on workers and applied on the main thread as they arrive; each folder is read at most once per
// showing. Confirming hands the picks to the model; every other way out forgets them.
// Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "model/Volume.h"
#include "presets/Preset.h"
#include "sources/Browse.h"

namespace marlox::kit {
class GlassButton;
class PrimaryButton;
class SheetChrome;
}  // namespace marlox::kit

namespace marlox::zidodev {

class Prefs;

namespace settings {
class NoteSlot;
}

// A picked folder as the browser hands it over; the model fills in the volume's mount and UUID.
struct FolderSourcePick {
    std::string path;
    std::string name;
    std::string parentVolumeName;
    std::optional<std::string> presetId;
    friend bool operator==(const FolderSourcePick&, const FolderSourcePick&) = default;
};

class IngestBrowserHost {
public:
    virtual ~IngestBrowserHost() = default;
    // The subfolders of `path`; `done` runs later on the main thread (the reading happens on a
    // worker, or from sample listings in a demo run).
    virtual void listFolders(const std::string& path, std::function<void(Browse::Listing)> done) = 0;
    virtual void addFolderSources(const std::vector<FolderSourcePick>& picks) = 0;
    // Clears the model's browsed volume.
    virtual void closeBrowser() = 0;
};

// Reads `path` with the engine's folder listing on a worker; `done` runs on the main thread
// unless `context` is gone by then.
void listFoldersOnWorker(QObject* context, const std::string& path, std::function<void(Browse::Listing)> done);

class IngestBrowserView : public QWidget {
    Q_OBJECT
public:
    struct Row {
        BrowseEntry entry;
        int depth = 0;
    };

    // Covers `parent`; lists the volume's root at once.
    IngestBrowserView(Volume volume, Prefs& prefs, IngestBrowserHost& host, QWidget* parent = nullptr);

    void load(const std::string& path);
    std::vector<Row> visibleRows() const;
    void toggleExpanded(const BrowseEntry& entry);
    void toggleSelected(const BrowseEntry& entry);
    void setLabel(const std::string& path, const std::string& label);
    void choosePreset(const std::string& path, const std::optional<std::string>& presetId);
    std::optional<QString> nestingWarning() const;
    static QString rowSummary(const BrowseEntry& entry);
    std::optional<Preset> chosenPreset(const std::string& path) const;
    void confirm();
    void close();

    const std::map<std::string, std::string>& selected() const { return selected_; }
    const std::map<std::string, std::string>& folderPresets() const { return folderPresets_; }
    const std::set<std::string>& loading() const { return loading_; }
    kit::SheetChrome* chrome() const { return chrome_; }
    kit::PrimaryButton* confirmButton() const { return confirm_; }
    // The list's shown items, in order: rows, status lines and notes.
    QWidget* list() const { return list_; }

private:
    void rebuild();
    QWidget* rowBlock(const Row& row);
    QWidget* statusLine(const std::string& path, int depth);

    Volume volume_;
    Prefs& prefs_;
    IngestBrowserHost& host_;
    std::set<std::string> expanded_;
    std::map<std::string, std::vector<BrowseEntry>> children_;
    std::set<std::string> loading_;
    std::map<std::string, std::string> unreadable_;
    std::map<std::string, std::string> selected_;
    std::map<std::string, std::string> folderPresets_;

    kit::SheetChrome* chrome_;
    settings::NoteSlot* nesting_;
    QWidget* list_;
    kit::PrimaryButton* confirm_;
};

}  // namespace marlox::zidodev
