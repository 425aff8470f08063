#include "model/DemoOffloadLoop.h"

#include <algorithm>
#include <map>

#include "model/AppModel.h"

namespace marlox::zidodev {

const std::vector<std::string>& DemoOffloadLoop::sampleSources() {
    static const std::vector<std::string> names{"SONY A7S III", "CANON CFEXPRESS"};
    return names;
}

const std::vector<std::string>& DemoOffloadLoop::sampleDestinations() {
    static const std::vector<std::string> names{"Samsung T7", "Studio NAS"};
    return names;
}

DemoOffloadLoop::DemoOffloadLoop(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &DemoOffloadLoop::step);
}

void DemoOffloadLoop::start() { timer_.start(); }

void DemoOffloadLoop::step() {
    if (seeding_ || model_.volumes().empty()) return;
    const auto& transfers = model_.manager().transfers();
    if (transfers.empty()) return seed();
    if (!std::all_of(transfers.begin(), transfers.end(), [](const Transfer& t) { return t.state.isTerminal(); })) return;
    model_.manager().clearFinished();
    if (model_.manager().transfers().empty() && model_.transfersExpanded()) model_.setTransfersExpanded(false);
    seed();
}

void DemoOffloadLoop::seed() {
    // The demo volumes are found by name: where they are mounted is the demo data's choice.
    const auto pathOf = [this](const std::string& name) -> std::string {
        for (const auto& volume : model_.volumes())
            if (volume.name == name) return volume.path;
        return {};
    };
    for (const auto& name : sampleSources()) model_.addSource(pathOf(name));
    for (const auto& name : sampleDestinations()) model_.addDestination(pathOf(name));
    seeding_ = true;
    model_.startTransfers(true, std::nullopt, [this](const HTTPAPIMapper::AddOutcome&) {
        seeding_ = false;
        const auto needing = model_.elementsNeedingValues();
        if (needing.empty()) return;
        auto values = model_.elementValuesInEffect();
        for (const auto& element : needing) {
            auto& value = values[element.name];
            if (value.empty()) value = element.choices.empty() ? element.name : element.choices.front();
        }
        model_.startTransfersFromPanel(values, {});
    });
}

}  // namespace marlox::zidodev
