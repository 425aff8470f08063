// The transfer shot's three-card study: each card queued straight into the queue with a scripted
// outcome per drive, the script settled, the cards selected again with their names, and the main
// window pictured with each card's verdict.
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/TransferShotCLI.h"
#include "model/AppModel.h"
#include "model/DemoVolumes.h"
#include "model/ScriptedCopyRunner.h"
#include "model/TransferCards.h"

namespace marlox::zidodev::TransferShotCLI {
namespace {

namespace Shot = kit::ShotWindow;
using Directive = DemoTransferScript::Directive;

struct StudyCard {
    std::string volume;
    std::string label;
    CopyMode mode;
    std::vector<std::pair<std::string, Directive>> drives;  // volume names
    bool wait;
};

std::vector<StudyCard> study(bool failed) {
    const auto hold = [](TransferPhase phase, double at) { return Directive::hold(phase, at); };
    if (failed)
        return {{"SONY A7S III", "A_CAM", CopyMode::pro, {{"Samsung T7", Directive::quick()}, {"Studio NAS", Directive::fail(0.4)}}, true},
                {"FIELD USB", "B_CAM", CopyMode::source, {{"Samsung T7", Directive::quick()}}, true},
                {"CANON CFEXPRESS", "C_CAM", CopyMode::pro, {{"Samsung T7", Directive::quick()}, {"Studio NAS", Directive::quick()}}, true}};
    return {{"SONY A7S III", "A_CAM", CopyMode::pro, {{"Samsung T7", Directive::quick()}, {"Studio NAS", Directive::quick()}}, true},
            {"FIELD USB", "B_CAM", CopyMode::verified, {{"Samsung T7", hold(TransferPhase::copy, 0.38)}}, false},
            {"CANON CFEXPRESS", "C_CAM", CopyMode::pro,
             {{"Samsung T7", Directive::quick()}, {"Studio NAS", hold(TransferPhase::verify, 0.62)}}, false}};
}

TransferOptions studyOptions(CopyMode mode) {
    TransferOptions o;
    o.mode = mode;
    o.algo = HashAlgorithm::xxh64;
    o.folderFormat = "{Source Name}";
    o.writeFingerprints = o.writeHashFile = o.writeClassicMHL = o.writeASCMHL = true;
    o.legacyAlgo = HashAlgorithm::md5;
    o.continueExistingFolder = true;
    return o;
}

// Every copy has ended or is one the script holds (even before it reached its hold).
bool settled(AppModel& model) {
    for (const auto& t : model.manager().transfers()) {
        if (t.state.isTerminal()) continue;
        const auto directive = DemoTransferScript::shared().directive(std::filesystem::path(t.source.path).filename().string(), t.destRoot);
        if (!directive || directive->kind != Directive::Kind::hold) return false;
    }
    return true;
}

void settle(AppModel& model) { Shot::runFor(8'000, [&] { return settled(model); }); }

// Scripts the card's drives, then queues it; false when the card is no demo volume.
bool queueCard(AppModel& model, const StudyCard& card) {
    const std::string path = DemoData::volumePath(card.volume);
    for (const auto& [drive, directive] : card.drives)
        DemoTransferScript::shared().append({card.volume, DemoData::volumePath(drive), directive});
    const auto volume = model.mountedVolume(path);
    if (!volume) return false;
    TransferSource source(volume->name, volume->path, volume->camera ? std::optional(volume->camera->brand) : std::nullopt,
                          volume->camera ? std::optional(volume->camera->model) : std::nullopt, card.label);
    std::vector<TransferManager::Pair> pairs;
    for (const auto& [drive, directive] : card.drives) {
        TransferManager::Pair pair;
        pair.source = source;
        pair.destRoot = DemoData::volumePath(drive);
        const auto driveVolume = model.mountedVolume(pair.destRoot);
        pair.destVolumeName = driveVolume ? driveVolume->name : drive;
        pairs.push_back(std::move(pair));
    }
    // All the study's copies run at once.
    model.manager().settings.strategy = QueueStrategy::off;
    model.manager().add(pairs, studyOptions(card.mode));
    if (card.wait) Shot::runFor(300);
    return true;
}

}  // namespace

int renderCards(AppModel& model, bool failed, const std::string& output, double width, double height) {
    for (const auto& path : std::vector<std::string>(model.sourcePaths())) model.unassign(path);
    for (const auto& path : std::vector<std::string>(model.destinationPaths())) model.unassign(path);
    model.addDestination(DemoData::volumePath("Samsung T7"));
    model.addDestination(DemoData::volumePath("Studio NAS"));
    const auto cards = study(failed);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (!queueCard(model, cards[i])) {
            std::fputs(fmt::format("{}: {} could not be queued\n", mode, DemoData::volumePath(cards[i].volume)).c_str(),
                       stderr);
            return 1;
        }
        if (i == 0 && !failed) settle(model);
    }
    settle(model);

    for (const auto& path : std::vector<std::string>(model.sourcePaths())) model.unassign(path);
    std::set<std::string> selected;
    for (const auto& t : model.manager().transfers()) {
        const TransferSource& card = t.originSource();
        if (!selected.insert(card.path).second) continue;
        model.addSource(card.path);
        if (card.label) model.setLabel(*card.label, card.path);
    }
    model.setTransfersExpanded(true);
    model.setTransferPanelOpen(false);
    Shot::runFor(300);

    std::vector<std::string> entries;
    TransferCards grouping(model);
    for (const auto& card : grouping.transferCards(model.manager().transfers()))
        entries.push_back(card.name + " " + CardVerdict::headline(card.summary.verdict).english());
    const std::string description = "by card: " + fmt::format("{}", fmt::join(entries, " | "));

    if (std::getenv("MARLOX_SHOT_DEBUG")) {
        for (const auto& t : model.manager().transfers()) {
            std::vector<std::string> warnings;
            for (const auto& text : t.warningTexts) warnings.push_back(fmt::format("\"{}\"", text.app()));
            std::fputs(fmt::format("{} {} {} [{}]\n", t.source.name, t.destRoot, t.state.rawValue(), fmt::join(warnings, ", "))
                           .c_str(),
                       stdout);
        }
    }
    const Shot::Size size{width, height};
    auto window = Shot::host(mainWindowContent(model), size);
    const auto picture = Shot::captureWindow(*window, 2500);
    return writeWindow(*window, picture, output, size, description);
}

}  // namespace marlox::zidodev::TransferShotCLI
