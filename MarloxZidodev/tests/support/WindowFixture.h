#pragma once
// A main window content over the test model: a copy runner that holds every copy until it is
// cancelled (so transfers stay running or queued while the window is looked at), recording
// window services, and the content view at the window's minimum size.
#include <QApplication>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Goldens.h"
#include "ModelFixture.h"
#include "kit/Motion.h"
#include "window/ContentView.h"

namespace marlox::test {

// Reports half the bytes copied, then waits until the transfer is cancelled.
class HeldRunner final : public CopyRunner {
public:
    TransferOutcome run(const std::filesystem::path&, const std::filesystem::path&, const std::string&,
                        const TransferOptions&, const std::optional<OrganizeSpec>&, DestinationFS*,
                        const ShouldCancel& shouldCancel, const OnProgress& onProgress) override {
        onProgress(CopyProgress("CARD", "C0001.MP4", TransferPhase::copy, 1, 3, 4096, 8192, 0, 0, 50'000'000, 90, 0));
        while (!shouldCancel()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return TransferOutcome(TransferOutcome::Disposition::canceled);
    }
};

struct WindowFixture : ModelFixture {
    std::vector<std::string> openedURLs;
    std::vector<std::string> settledCards;

    zidodev::WindowServices services() {
        zidodev::WindowServices s;
        s.openURL = [this](const std::string& url) {
            openedURLs.push_back(url);
            return true;
        };
        s.cardSettled = [this](const std::string& path) { settledCards.push_back(path); };
        s.sheets[zidodev::AppModel::ActiveSheet::verifyFolder] = {
            [](std::function<void()>, QWidget* parent) -> QWidget* { return new QWidget(parent); }, 900, 660};
        return s;
    }

    zidodev::AppModel& makeHeld(bool accepted = true) {
        zidodev::AppModel::Services extra;
        extra.copyRunner = std::make_shared<HeldRunner>();
        auto& m = make(false, std::move(extra));
        if (accepted) m.prefs().acceptAgreement();
        return m;
    }

    // Three cards to one destination, started: one copy runs, two wait.
    void queueThreeCards(zidodev::AppModel* target = nullptr) {
        zidodev::AppModel& m = target ? *target : *model;
        const auto a = card("A001"), b = card("B001"), c = card("C001");
        const auto dest = folder("RAID");
        volumes->set({testVolume("A001", a), testVolume("B001", b), testVolume("C001", c),
                      testVolume("RAID", dest, VolumeKind::external)});
        m.refreshVolumes();
        const auto wanted = m.refreshGeneration();
        waitUntil([&] { return m.appliedRefreshGeneration() >= wanted; });
        m.addSource(a.string());
        m.addSource(b.string());
        m.addSource(c.string());
        m.addDestination(dest.string());
        bool started = false;
        m.startTransfers(true, std::nullopt, [&](const HTTPAPIMapper::AddOutcome&) { started = true; });
        waitUntil([&] { return started; });
        waitUntil([&] {
            const auto& t = m.manager().transfers();
            return std::any_of(t.begin(), t.end(), [](const Transfer& x) { return x.state.isActive(); });
        });
    }

    void cancelAll() {
        if (!model) return;
        for (const auto& t : model->manager().transfers()) model->manager().cancel(t.id);
        waitUntil([&] {
            const auto& t = model->manager().transfers();
            return std::all_of(t.begin(), t.end(), [](const Transfer& x) { return x.state.isTerminal(); });
        });
    }
};

}  // namespace marlox::test
