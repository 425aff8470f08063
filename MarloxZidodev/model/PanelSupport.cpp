#include "model/PanelSupport.h"

#include <cmath>

#include <QDateTime>

#include "model/AppModel.h"
#include "naming/Tokens.h"

namespace marlox::zidodev::PanelSupport {

std::string destinationPreview(AppModel& model, const std::map<std::string, std::string>& values,
                               const std::optional<std::string>& label, const std::optional<std::string>& path,
                               Moment now) {
    auto& m = model;
    const auto& settings = m.prefs().data();
    std::optional<std::string> source = path;
    std::string sourceName;
    if (!source) {
        if (const auto selected = model.selectedSources(); !selected.empty()) source = selected.front().path;
        else if (!model.folderSources().empty()) source = model.folderSources().front().path;
    }
    if (source) {
        for (const auto& [name, p] : model.transferSources())
            if (p == *source) sourceName = name;
    }
    if (sourceName.empty()) sourceName = model.previewSourceName();
    const auto preset = source ? model.preset(*source) : std::nullopt;
    const std::string format = preset && !preset->folderFormat.empty() ? preset->folderFormat : settings.folderFormat;
    auto elements = m.prefs().elementValues(model.elementValues(), std::nullopt, m.manager().counter());
    for (const auto& [name, value] : values) elements[name] = value;
    const std::string cardLabel = label ? *label : source ? model.label(*source) : std::string();
    const Moment date = Clock::effectiveDate(settings.effectiveDate, now);
    return Tokens::previewFolder(format, sourceName, m.manager().counter(), cardLabel, date, elements,
                                 model.productionValues(), m.prefs().freeTextElementNames(), "C0001.MP4");
}

std::int64_t transferCount(AppModel& model) {
    const auto sources = static_cast<std::int64_t>(model.selectedSources().size() + model.folderSources().size());
    return sources * static_cast<std::int64_t>(model.selectedDestinations().size());
}

void requestPanel(AppModel& model) {
    if (transferCount(model) > 0) model.setTransferPanelOpen(true);
}

bool isPinned(AppModel& model) {
    return model.prefs().data().effectiveDate.overrideEpoch.has_value();
}

Moment effectiveDate(AppModel& model, Moment now) {
    return Clock::effectiveDate(model.prefs().data().effectiveDate, now);
}

bool isBackdated(AppModel& model, Moment now) {
    if (!isPinned(model)) return false;
    return Clock::dayBucket(effectiveDate(model, now)) != Clock::dayBucket(now);
}

Moment yesterday(Moment now) {
    const auto seconds = static_cast<qint64>(std::floor(epochSeconds(now)));
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const QDateTime back = local.addDays(-1);
    if (!back.isValid()) return now;
    return momentFromEpoch(static_cast<double>(back.toSecsSinceEpoch()) + (epochSeconds(now) - static_cast<double>(seconds)));
}

void pinShootDateToYesterday(AppModel& model, Moment now) { model.pinShootDate(yesterday(now)); }

void clearShootDate(AppModel& model) {
    model.prefs().update([](OrganizePrefs& p) { p.effectiveDate.overrideEpoch.reset(); });
}

}  // namespace marlox::zidodev::PanelSupport
