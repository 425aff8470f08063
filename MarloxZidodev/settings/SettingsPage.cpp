#include "settings/SettingsPage.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "kit/KitText.h"
#include "kit/Notes.h"
#include "model/Prefs.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsView.h"

namespace marlox::zidodev::settings {

SettingsPage::SettingsPage(SettingsView& view, QWidget* parent) : BoundPage(parent), view_(view), host_(view.host()) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(22);
    connect(&host_.prefs(), &Prefs::changed, this, &SettingsPage::refresh);
    connect(&host_, &SettingsHost::changed, this, &SettingsPage::refresh);
}

const OrganizePrefs& SettingsPage::data() const { return host_.prefs().data(); }

void SettingsPage::update(const std::function<void(OrganizePrefs&)>& change) { host_.prefs().update(change); }

kit::RadedidOvivir* SettingsPage::toggle(const QString& label) const {
    for (const auto& [key, control] : toggles_)
        if (key == label) return control;
    return nullptr;
}

SettingsSection* SettingsPage::addSection(const QString& title, int spacing) {
    auto* section = new SettingsSection(title, this, 10, spacing);
    column_->addWidget(section);
    sections_.push_back(section);
    return section;
}

kit::SettingsRow* SettingsPage::toggleRow(const QString& label, std::function<bool(const OrganizePrefs&)> get,
                                          std::function<void(OrganizePrefs&, bool)> set,
                                          std::function<void(bool)> after, QWidget* accessory,
                                          kit::RadedidOvivirRole role) {
    auto* control = new kit::RadedidOvivir(get(data()), role);
    control->setAccessibleName(label);
    toggles_.emplace_back(label, control);
    connect(control, &QAbstractButton::toggled, this, [this, set, after](bool on) {
        update([&](OrganizePrefs& p) { set(p, on); });
        if (after) after(on);
    });
    bind([this, control, get] { showSwitch(control, get(data())); });
    return new kit::SettingsRow(label, control, accessory);
}

kit::PillPair* SettingsPage::pillRow(std::vector<kit::PillPair::Option> options,
                                     std::function<QVariant(const OrganizePrefs&)> get,
                                     std::function<void(OrganizePrefs&, const QVariant&)> set,
                                     std::function<void(const QVariant&)> after) {
    auto* pills = new kit::PillPair(std::move(options), get(data()));
    connect(pills, &kit::PillPair::selectionChanged, this, [this, set, after](const QVariant& value) {
        update([&](OrganizePrefs& p) { set(p, value); });
        if (after) after(value);
    });
    bind([this, pills, get] { showPill(pills, get(data())); });
    return pills;
}

kit::HelperText* SettingsPage::help(const QString& text) { return new kit::HelperText(text, 560); }

}  // namespace marlox::zidodev::settings
