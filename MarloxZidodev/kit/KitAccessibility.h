#pragma once
// Accessibility of the kit's self-drawn widgets: a value ("On", "Checked", "56 percent"), the
// selected state, hiding a decorative widget, and one element standing for a widget with its
// children ignored. Main thread only.
#include <QString>

class QWidget;

namespace marlox::kit {

void setAccessibleValue(QWidget* widget, const QString& value);
void setAccessibleSelected(QWidget* widget, bool selected);
// Hidden: assistive technology is told the widget is invisible and has no children.
void setAccessibilityHidden(QWidget* widget, bool hidden);
// One element named `label` whose children are not reported.
void setAccessibleElement(QWidget* widget, const QString& label);

}  // namespace marlox::kit
