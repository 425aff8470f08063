#include "kit/Pills.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/Theme.h"
#include "tests/support/Goldens.h"

using namespace marlox;
using namespace marlox::kit;

namespace {
PillPair* algorithms(const QVariant& selection) {
    return new PillPair({{QStringLiteral("xxh64"), QStringLiteral("XXH64"), QStringLiteral("fast")},
                         {QStringLiteral("md5"), QStringLiteral("MD5"), std::nullopt}},
                        selection);
}
}  // namespace

TEST(PillPair, SelectionMarksOnePillAndClicksChooseAnother) {
    std::unique_ptr<PillPair> row(algorithms(QStringLiteral("sha1")));
    test::grabWidget(*row);
    ASSERT_EQ(row->pills().size(), 2u);
    for (PillChoice* pill : row->pills()) EXPECT_FALSE(pill->isActive());  // nothing matches

    QSignalSpy changed(row.get(), &PillPair::selectionChanged);
    QTest::mouseClick(row->pills()[1], Qt::LeftButton);
    EXPECT_EQ(row->selection(), QStringLiteral("md5"));
    EXPECT_FALSE(row->pills()[0]->isActive());
    EXPECT_TRUE(row->pills()[1]->isActive());
    ASSERT_EQ(changed.count(), 1);
    QTest::mouseClick(row->pills()[1], Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);  // the same value again changes nothing

    // One row, spacing 8, in option order; RTL mirrors it.
    EXPECT_EQ(row->pills()[1]->x(), row->pills()[0]->geometry().right() + 1 + 8);
    row->setLayoutDirection(Qt::RightToLeft);
    test::grabWidget(*row);
    EXPECT_GT(row->pills()[0]->x(), row->pills()[1]->x());
}

TEST(PillChoice, AccessibilityNamesTheExample) {
    std::unique_ptr<PillPair> row(algorithms(QStringLiteral("xxh64")));
    test::grabWidget(*row);
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(row->pills()[0]);
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(row->pills()[1]);
    EXPECT_EQ(first->text(QAccessible::Name), "XXH64, fast");
    EXPECT_EQ(second->text(QAccessible::Name), "MD5");
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_TRUE(first->state().selected);
    EXPECT_FALSE(second->state().selected);
}

TEST(PillChoice, ActiveAndQuietSurfaces) {
    PillChoice active(QStringLiteral("XXH64"), QStringLiteral("fast"), true);
    PillChoice quiet(QStringLiteral("MD5"), std::nullopt, false);
    const QImage a = test::grabWidget(active, {}, Theme::stage), q = test::grabWidget(quiet, {}, Theme::stage);
    // Padding 7 above and below the text, 14 at the sides.
    EXPECT_GE(active.sizeHint().height(), 14 + 12);
    const QColor activeFill = QColor::fromRgb(a.pixel(5, a.height() / 2));
    EXPECT_TRUE(test::near(activeFill, test::composite(Theme::withOpacity(Theme::accent, 0.18), Theme::stage)))
        << activeFill.name().toStdString();
    EXPECT_TRUE(test::near(QColor::fromRgb(a.pixel(a.width() / 2, 0)), Theme::accent, 40));
    const QColor quietFill = QColor::fromRgb(q.pixel(5, q.height() / 2));
    EXPECT_TRUE(test::near(quietFill, test::composite(Theme::controlFill, Theme::stage)))
        << quietFill.name().toStdString();
}
