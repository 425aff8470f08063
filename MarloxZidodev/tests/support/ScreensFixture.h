#pragma once
// The transfer and disk screens over a real model: the model fixture's folders and queue, the
// card grouping, the disk sheets, a recording desktop and a fixed clock; drops synthesised as
// the window system delivers them.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "disks/DiskViews.h"
#include "model/DiskSheets.h"
#include "model/TransferCards.h"
#include "text/Bidi.h"
#include "transfers/DesktopActions.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace marlox::test {

class RecordingDesktopActions final : public zidodev::transfersui::DesktopActions {
public:
    std::vector<std::string> shownFolders, revealed, copied;
    void showFolder(const std::string& folder) override { shownFolders.push_back(folder); }
    void revealItem(const std::string& path) override { revealed.push_back(path); }
    void copyText(const std::string& text) override { copied.push_back(text); }
};

struct ScreensFixture : ModelFixture {
    std::unique_ptr<zidodev::TransferCards> cards;
    std::unique_ptr<zidodev::DiskSheets> sheets;
    RecordingDesktopActions desktopActions;
    std::unique_ptr<zidodev::disksui::DiskContext> context;

    // A probe runs on a worker and may still be running when a test ends: the fixture waits for it.
    ~ScreensFixture() { QThreadPool::globalInstance()->waitForDone(); }

    // The volumes the health probe was asked about, in order.
    std::vector<std::string> probedPaths() const {
        const std::lock_guard lock(probedMutex_);
        return probed_;
    }

    // 2026-01-01 12:00 UTC.
    static Moment now() { return momentFromEpoch(1'767'268'800.0); }

    zidodev::AppModel& makeScreens(bool demo = false) {
        // A card folder counts as mounted while the scripted list has it, so the queue marks it.
        zidodev::AppModel::Services services;
        services.queuePlatform = TransferManager::Platform::live();
        services.queuePlatform->isMountedVolume = [list = volumes](const std::string& path) {
            const auto mounted = list->snapshot();
            return std::any_of(mounted.begin(), mounted.end(), [&](const Volume& v) { return v.path == path; });
        };
        auto& m = make(demo, std::move(services));
        cards = std::make_unique<zidodev::TransferCards>(m);
        sheets = std::make_unique<zidodev::DiskSheets>(m, [this](const Volume& v) {
            const std::lock_guard lock(probedMutex_);
            probed_.push_back(v.path);
            return DiskHealthInfo{};
        });
        context = std::make_unique<zidodev::disksui::DiskContext>(zidodev::disksui::DiskContext{m, *sheets, desktopActions});
        return m;
    }

private:
    mutable std::mutex probedMutex_;
    std::vector<std::string> probed_;
};

// A drag of `data` entering `target` and dropped on it; whether the drop was accepted.
inline bool dropOn(QWidget& target, QMimeData* data) {
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        delete data;
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    const bool accepted = drop.isAccepted();
    delete data;
    return accepted;
}

inline bool dropDisk(QWidget& target, const std::string& path) {
    return dropOn(target, zidodev::disksui::DiskDrag{path}.toMime());
}

}  // namespace marlox::test
