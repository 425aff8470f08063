#include "kit/ZidodevTextField.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/Theme.h"
#include "tests/support/Goldens.h"

using namespace marlox;
using namespace marlox::kit;

TEST(ZidodevTextField, TextPlaceholderAndAccessibility) {
    ZidodevTextField field(QString(), QStringLiteral("Card name"), 32, 8);
    test::grabWidget(field, QSize(240, 32));
    EXPECT_EQ(field.height(), 32);
    QLineEdit* edit = field.lineEdit();
    EXPECT_EQ(edit->placeholderText(), "Card name");
    EXPECT_EQ(edit->palette().color(QPalette::PlaceholderText), Theme::inkFaint);
    EXPECT_EQ(edit->palette().color(QPalette::Text), Theme::ink);
    EXPECT_EQ(edit->font().family(), "IBM Plex Mono");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name), "Card name");
    EXPECT_EQ(edit->geometry().left(), 11);
    EXPECT_EQ(field.width() - 1 - edit->geometry().right(), 11);
}

TEST(ZidodevTextField, FocusBorderAndSubmit) {
    QWidget window;
    auto* field = new ZidodevTextField(QString(), QStringLiteral("Card name"), 30, 8, &window);
    auto* other = new ZidodevTextField(QString(), QString(), 30, 8, &window);
    other->move(0, 40);
    window.resize(240, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy submitted(field, &ZidodevTextField::submitted);
    field->setFocus();
    EXPECT_TRUE(field->focused());
    QTest::keyClicks(field->lineEdit(), "A001");
    EXPECT_EQ(field->text(), "A001");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    const QImage focused = test::grabWidget(*field, QSize(240, 30), Theme::stage);
    EXPECT_TRUE(test::near(QColor::fromRgb(focused.pixel(120, 0)), Theme::accent, 40));
    other->setFocus();
    EXPECT_FALSE(field->focused());
    const QImage quiet = test::grabWidget(*field, QSize(240, 30), Theme::stage);
    EXPECT_TRUE(test::near(QColor::fromRgb(quiet.pixel(120, 0)),
                           test::composite(Theme::panelStroke, test::composite(Theme::panelFill, Theme::stage)), 4));
}

TEST(ZidodevTextField, DisabledFieldIsHalfOpaque) {
    ZidodevTextField field(QStringLiteral("A001"), QStringLiteral("Card name"));
    EXPECT_EQ(field.opacity(), 1.0);
    field.setEnabled(false);
    EXPECT_FALSE(field.lineEdit()->isEnabled());
    EXPECT_EQ(field.opacity(), 0.5);
    EXPECT_EQ(field.lineEdit()->palette().color(QPalette::Disabled, QPalette::Text),
              Theme::withOpacity(Theme::ink, 0.5));
}
