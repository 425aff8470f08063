#pragma once
// Types into a settings field as a person would: the whole text replaced in one edit, reported
// through the field's edit signal (tabs and other keys that a key click would turn into focus
// moves included).
#include <QLineEdit>

#include "settings/SettingsFields.h"

namespace marlox::test {

inline void typeText(zidodev::settings::SettingsTextField* field, const QString& text) {
    QLineEdit* edit = field->lineEdit();
    edit->setText(text);
    emit edit->textEdited(text);
}

}  // namespace marlox::test
