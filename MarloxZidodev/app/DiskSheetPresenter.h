#pragma once
// Shows the sheets of the disk sheets' fields over the window: the ingest browser of the
// browsed volume, the Add S3 Destination sheet, the health sheet of the current presentation (built anew each time the model
// replaces it) and the rename sheet, each for as long as its field is set, and takes each down
// when its field is cleared. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "disks/IngestBrowserView.h"
#include "disks/S3DialogView.h"
#include "window/WorkAreaScreens.h"

namespace marlox::zidodev {

class AppModel;
class DiskSheets;
class SecretStore;

class DiskSheetPresenter : public QObject, private IngestBrowserHost, private S3SheetHost {
    Q_OBJECT
public:
    // `secrets` is where a new bucket's secret key is stored (the session keyring when none).
    DiskSheetPresenter(AppModel& model, DiskSheets& sheets, PresentPanel present,
                       std::shared_ptr<SecretStore> secrets = {}, QObject* parent = nullptr);

    // Brings the shown sheets in line with the fields (their changes call it).
    void sync();

private:
    void listFolders(const std::string& path, std::function<void(Browse::Listing)> done) override;
    void addFolderSources(const std::vector<FolderSourcePick>& picks) override;
    void closeBrowser() override;
    bool isDemo() const override;
    bool storeSecret(const std::string& account, const std::string& secret) override;
    void notifyActionFailed(const std::string& title) override;
    void adoptBucket(const std::string& uri, const std::string& secret) override;
    void closeSheet() override;

    AppModel& model_;
    DiskSheets& sheets_;
    PresentPanel present_;
    std::shared_ptr<SecretStore> secrets_;
    bool s3Dialog_ = false;
    std::optional<std::string> browsing_, renaming_;
    std::optional<std::uint64_t> health_;
};

}  // namespace marlox::zidodev
