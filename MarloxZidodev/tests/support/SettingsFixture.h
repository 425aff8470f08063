#pragma once
// A settings store over a private user-defaults file and the demo host around it, so that a test
// can build any settings page, read back what was saved, and see the service calls and notices.
#include <memory>

#include <QLineEdit>
#include <QTest>

#include "TempDir.h"
#include "model/Prefs.h"
#include "platform/UserDefaults.h"
#include "settings/DemoSettingsHost.h"

namespace marlox::test {

// Replaces the field's text by typing `text`, as a person would (the field reports each edit).
inline void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

struct SettingsFixture {
    TempDir temp;
    UserDefaults defaults{temp / "defaults.json"};
    zidodev::Prefs prefs{false, defaults, nullptr};
    zidodev::DemoSettingsHost host{prefs, false};

    // The record as the store last saved it.
    zidodev::OrganizePrefs saved() const {
        const auto value = defaults.value(std::string(zidodev::OrganizePrefs::defaultsKey));
        if (!value || !value->is_string()) return {};
        return zidodev::OrganizePrefs::decode(value->get<std::string>()).value_or(zidodev::OrganizePrefs{});
    }
    template <class Change>
    void change(Change&& c) {
        prefs.update(std::forward<Change>(c));
    }
};

}  // namespace marlox::test
