#pragma once
// Shows the sheets of the disk sheets' fields over the window: the ingest browser of the
// browsed volume, the health sheet of the current presentation (built anew each time the model
// replaces it) and the rename sheet, each for as long as its field is set, and takes each down
// when its field is cleared. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include <QObject>

#include "disks/IngestBrowserView.h"
#include "window/WorkAreaScreens.h"

namespace marlox::zidodev {

class AppModel;
class DiskSheets;

class DiskSheetPresenter : public QObject, private IngestBrowserHost {
    Q_OBJECT
public:
    DiskSheetPresenter(AppModel& model, DiskSheets& sheets, PresentPanel present, QObject* parent = nullptr);

    // Brings the shown sheets in line with the fields (their changes call it).
    void sync();

private:
    void listFolders(const std::string& path, std::function<void(Browse::Listing)> done) override;
    void addFolderSources(const std::vector<FolderSourcePick>& picks) override;
    void closeBrowser() override;

    AppModel& model_;
    DiskSheets& sheets_;
    PresentPanel present_;
    std::optional<std::string> browsing_, renaming_;
    std::optional<std::uint64_t> health_;
};

}  // namespace marlox::zidodev
