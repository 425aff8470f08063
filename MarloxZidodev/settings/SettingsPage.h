#pragma once
// The frame the General, Reports and Automation pages are built in: a column of titled sections
// 22 points apart, each control bound to one field of the settings record (a person's change is
// written at once through the store, then its side effect runs) and redrawn from the record, the
// host and the sheet whenever one of them changes. Main thread only.
#include <functional>
#include <utility>
#include <vector>

#include <QString>
#include <QVariant>

#include "kit/Buttons.h"
#include "kit/Pills.h"
#include "settings/SettingsPieces.h"

class QVBoxLayout;

namespace marlox::kit {
class HelperText;
class SettingsRow;
}  // namespace marlox::kit

namespace marlox::zidodev {

class Prefs;
class SettingsHost;
class SettingsView;
struct OrganizePrefs;

namespace settings {

class SettingsSection;

class SettingsPage : public BoundPage {
    Q_OBJECT
public:
    explicit SettingsPage(SettingsView& view, QWidget* parent = nullptr);

    SettingsView& view() const { return view_; }
    SettingsHost& host() const { return host_; }
    const OrganizePrefs& data() const;
    // Writes one change through the store (which saves at once).
    void update(const std::function<void(OrganizePrefs&)>& change);

    const std::vector<SettingsSection*>& sections() const { return sections_; }
    // A switch by its row's label, for the tests.
    kit::RadedidOvivir* toggle(const QString& label) const;

protected:
    // A new section at the end of the page; its rows are `spacing` apart.
    SettingsSection* addSection(const QString& title, int spacing = 12);
    // A settings row with a switch showing `get`; a flip stores through `set` and then runs `after`.
    kit::SettingsRow* toggleRow(const QString& label, std::function<bool(const OrganizePrefs&)> get,
                                std::function<void(OrganizePrefs&, bool)> set, std::function<void(bool)> after = {},
                                QWidget* accessory = nullptr,
                                kit::RadedidOvivirRole role = kit::RadedidOvivirRole::standard);
    // A pill row showing `get`; a pick stores through `set` and then runs `after`.
    kit::PillPair* pillRow(std::vector<kit::PillPair::Option> options,
                           std::function<QVariant(const OrganizePrefs&)> get,
                           std::function<void(OrganizePrefs&, const QVariant&)> set,
                           std::function<void(const QVariant&)> after = {});
    // A help paragraph at most 560 points wide.
    kit::HelperText* help(const QString& text);

private:
    SettingsView& view_;
    SettingsHost& host_;
    QVBoxLayout* column_;
    std::vector<SettingsSection*> sections_;
    std::vector<std::pair<QString, kit::RadedidOvivir*>> toggles_;
};

}  // namespace settings
}  // namespace marlox::zidodev
