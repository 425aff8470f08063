#include "settings/OrganizePreviews.h"

#include "model/Prefs.h"
#include "model/TransferSource.h"
#include "naming/Tokens.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsText.h"

namespace marlox::zidodev::settings {

Moment effectiveShootDate(const SettingsHost& host, Moment now) {
    return Clock::effectiveDate(const_cast<SettingsHost&>(host).prefs().data().effectiveDate, now);
}

bool isBackdated(const EffectiveDatePrefs& prefs, Moment now) {
    if (!prefs.overrideEpoch) return false;
    return Clock::dayBucket(Clock::effectiveDate(prefs, now)) != Clock::dayBucket(now);
}

std::string destinationPreview(SettingsHost& host, std::int64_t counter, Moment now) {
    const Prefs& prefs = host.prefs();
    const auto sources = host.selectedSources();
    std::string format = prefs.data().folderFormat;
    std::string sourceName(kSampleSourceName);
    std::string label(kSampleSourceName);
    const Moment date = effectiveShootDate(host, now);
    auto elements = prefs.elementValues(host.typedElementValues(), std::nullopt, counter);
    if (!sources.empty()) {
        const Volume& source = sources.front();
        sourceName = source.name;
        label = SourceLabel::display(source.name, host.label(source.path));
        if (const auto preset = host.presetInEffect(source.path)) {
            if (!preset->folderFormat.empty()) format = preset->folderFormat;
            for (auto& [name, value] :
                 TransferElement::values(preset->elements, host.typedElementValues(), date, counter))
                elements.emplace(name, value);
        }
    }
    return Tokens::previewFolder(format, sourceName, counter, label, date, elements, host.productionValues(),
                                 prefs.freeTextElementNames(), kSampleClip);
}

std::string renamePreview(SettingsHost& host, std::int64_t counter, Moment now) {
    const Prefs& prefs = host.prefs();
    if (prefs.data().renameFormat.empty()) return ss(localized("A001_C001.mov (unchanged)"));
    const auto sources = host.selectedSources();
    std::string sourceName(kSampleSourceName);
    std::string label(kSampleSourceName);
    if (!sources.empty()) {
        sourceName = sources.front().name;
        label = SourceLabel::display(sources.front().name, host.label(sources.front().path));
    }
    return Tokens::previewRename(prefs.data().renameFormat, sourceName, counter, label, effectiveShootDate(host, now),
                                 prefs.elementValues(host.typedElementValues(), std::nullopt, 1),
                                 host.productionValues(), prefs.freeTextElementNames(), kSampleClip);
}

std::string examplePath(SettingsHost& host, std::string_view cardName, std::string_view fileName, std::int64_t counter,
                        Moment now) {
    const OrganizePrefs& data = host.prefs().data();
    const Moment date = effectiveShootDate(host, now);
    const auto elements = host.exampleElementValues();
    const auto production = host.productionValues();
    const auto freeText = TransferElement::freeTextNames(data.elements);
    return Tokens::previewFolder(data.folderFormat, cardName, counter, cardName, date, elements, production, freeText,
                                 fileName) +
           "/" +
           Tokens::previewRename(data.renameFormat, cardName, counter, cardName, date, elements, production, freeText,
                                 fileName);
}

std::optional<std::string> elementAutoHelp(const TransferElement& element, Moment effectiveDate, std::int64_t counter) {
    const std::string value = element.value(std::nullopt, effectiveDate, counter);
    switch (element.kind) {
    case TransferElement::Kind::date:
        return ss(
            localized("Filled in automatically from the shoot date, never prompted. The field above is a "
                      "PATTERN (yyyy-MM-dd, yyMMdd, MMM d); blank means %@. Today it expands to “%@”.",
                      {std::string(TransferElement::defaultDatePattern), value}));
    case TransferElement::Kind::counter:
        return ss(
            localized("Filled in automatically from {Counter}, never prompted. The field above is the START "
                      "value and its digit count sets the width (001 → 001, 002, 003…). Right now it expands "
                      "to “%@”.",
                      {value}));
    case TransferElement::Kind::text:
    case TransferElement::Kind::dropdown: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace marlox::zidodev::settings
