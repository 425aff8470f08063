#pragma once
// What the settings window needs of the application model: the settings store, the queue's roll
// counter and strategy, the services a tab's reset re-applies, the selection and volumes the
// previews and the Disks tab read, and the file actions of the Presets tab. The window talks to
// nothing else, so the application model, the demo and the tests each stand behind it.
// Main thread only; `changed` and `counterChanged` are emitted there.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "model/CopyMode.h"
#include "model/QueueTypes.h"
#include "model/Volume.h"
#include "presets/Preset.h"

namespace marlox::zidodev {

class Prefs;

class SettingsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SettingsHost() override = default;

    virtual Prefs& prefs() = 0;
    virtual bool isDemo() const = 0;

    // The queue's roll counter behind {Counter}; setCounter stores any value below 1 as 1.
    virtual std::int64_t counter() const = 0;
    virtual void setCounter(std::int64_t value) = 0;
    virtual void setQueueStrategy(QueueStrategy strategy) = 0;
    virtual void setWritesLogJSONToDestination(bool on) = 0;

    // Dismisses the settings sheet when it is the open one.
    virtual void closeSettings() = 0;
    // While the account holds a sign-in token.
    virtual bool isSignedIn() const = 0;
    // The copy mode chosen in the window.
    virtual CopyMode mode() const = 0;

    // Services mirroring settings, re-applied by a tab's reset.
    virtual void applyCrashReportConsent(bool on) = 0;
    virtual void applyReceiptPlacement() = 0;
    virtual void setHTTPAPIEnabled(bool on) = 0;
    virtual void applySecondaryLogRoot() = 0;
    virtual void restartStatusHeartbeat() = 0;
    virtual void remoteDashboardChanged() = 0;
    virtual void refreshNearbyStatus() = 0;
    virtual void stopSharingCatalog() = 0;

    // An in-app notice of kind actionFailed.
    virtual void notifyActionFailed(const std::string& title, const std::string& body) = 0;

    // Volumes and the selection.
    virtual std::vector<Volume> volumes() const = 0;
    // Selected sources in selection order (the first folder source when no volume is selected).
    virtual std::vector<Volume> selectedSources() const = 0;
    // Paths of the selected destinations that resolve to a volume.
    virtual std::vector<std::string> destinationRoots() const = 0;
    // The label typed for a source, else the card name of the preset claiming it.
    virtual std::optional<std::string> label(const std::string& sourcePath) const = 0;
    // The preset in effect for a source (picked or claiming), if any.
    virtual std::optional<Preset> presetInEffect(const std::string& sourcePath) const = 0;
    // Element values typed in the transfer panel, by element name.
    virtual std::map<std::string, std::string> typedElementValues() const = 0;
    // The production fields' non-blank values (Production, Client, Director, DP, Location).
    virtual std::map<std::string, std::string> productionValues() const = 0;
    // A value for every named settings element: typed, else its default, else its first choice,
    // else "Ziraro" for an element called client, else its own name.
    virtual std::map<std::string, std::string> exampleElementValues() const = 0;
    // Names offered by the Disks tab's menu, and hiding or showing a disk by name.
    virtual std::vector<std::string> mountedDiskNames() const = 0;
    virtual void hideDisk(const std::string& name) = 0;
    virtual void unhideDisk(const std::string& name) = 0;

    // Presets tab file actions: panels, errors as notices.
    virtual void importPreset() = 0;
    virtual void exportPreset(const Preset& preset) = 0;

signals:
    // Selection, volumes, copy mode or sign-in changed.
    void changed();
    void counterChanged(qint64 counter);
};

}  // namespace marlox::zidodev
