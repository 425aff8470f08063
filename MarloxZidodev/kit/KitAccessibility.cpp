#include "kit/KitAccessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace marlox::kit {

namespace {

constexpr char kMarked[] = "_marloxKitAccessible";
constexpr char kValue[] = "_marloxKitValue";
constexpr char kSelected[] = "_marloxKitSelected";
constexpr char kHidden[] = "_marloxKitHidden";
constexpr char kLeaf[] = "_marloxKitLeaf";

class KitAccessibleWidget : public QAccessibleWidget {
public:
    explicit KitAccessibleWidget(QWidget* w)
        : QAccessibleWidget(w, qobject_cast<QAbstractButton*>(w) ? QAccessible::Button : QAccessible::Client) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return widget()->property(kValue).toString();
        if (t == QAccessible::Name && !widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        if (t == QAccessible::Name)
            if (auto* button = qobject_cast<QAbstractButton*>(widget())) return button->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(kSelected).toBool()) s.selected = true;
        if (widget()->property(kHidden).toBool()) s.invisible = true;
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        }
        return s;
    }
    int childCount() const override { return ignoresChildren() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return ignoresChildren() ? nullptr : QAccessibleWidget::child(index);
    }

private:
    bool ignoresChildren() const { return widget()->property(kHidden).toBool() || widget()->property(kLeaf).toBool(); }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kMarked).toBool()) return new KitAccessibleWidget(widget);
    return nullptr;
}

void mark(QWidget* widget, const char* property, const QVariant& value) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    if (!widget->property(kMarked).toBool()) {
        widget->setProperty(kMarked, true);
        // Qt keeps the first interface it built for an object (a name change builds one): drop a
        // standard one so that the next query comes through the factory.
        if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
            existing && !dynamic_cast<KitAccessibleWidget*>(existing))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
    widget->setProperty(property, value);
}

}  // namespace

void setAccessibleValue(QWidget* widget, const QString& value) { mark(widget, kValue, value); }
void setAccessibleSelected(QWidget* widget, bool selected) { mark(widget, kSelected, selected); }
void setAccessibilityHidden(QWidget* widget, bool hidden) { mark(widget, kHidden, hidden); }
void setAccessibleElement(QWidget* widget, const QString& label) {
    mark(widget, kLeaf, true);
    widget->setAccessibleName(label);
}

}  // namespace marlox::kit
