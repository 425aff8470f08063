#include "settings/SettingsControls.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/Buttons.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "settings/SettingsFields.h"
#include "tests/support/Goldens.h"
#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev::settings;

namespace {

ChoiceList* placements(const QVariant& selection, bool enabled = true) {
    return new ChoiceList({{QStringLiteral("destination"), QStringLiteral("Beside the footage")},
                           {QStringLiteral("documents"), QStringLiteral("In the documents folder")}},
                          selection, enabled);
}

void type(SettingsTextField* field, const QString& text) { test::typeInto(field->lineEdit(), text); }

}  // namespace

TEST(ChoiceList, SelectionFollowsTheValueAndEveryClickWritesIt) {
    std::unique_ptr<ChoiceList> list(placements(QStringLiteral("custom")));
    test::grabWidget(*list, {300, 100});
    for (auto* row : list->rows()) EXPECT_FALSE(row->isSelected());  // nothing matches
    QSignalSpy picked(list.get(), &ChoiceList::picked);
    QTest::mouseClick(list->rows()[1], Qt::LeftButton);
    EXPECT_TRUE(list->rows()[1]->isSelected());
    QTest::mouseClick(list->rows()[1], Qt::LeftButton);  // the selected row writes its value again
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[1][0].toString(), "documents");
    EXPECT_EQ(list->rows()[1]->label()->color(), kit::Theme::ink);
    EXPECT_EQ(list->rows()[0]->label()->color(), kit::Theme::inkDim);
    EXPECT_EQ(list->rows()[1]->y(), list->rows()[0]->geometry().bottom() + 1 + 6);
}

TEST(ChoiceList, DisabledListIgnoresClicksAndIsDimmed) {
    std::unique_ptr<ChoiceList> list(placements(QStringLiteral("destination"), false));
    test::grabWidget(*list, {300, 100});
    QSignalSpy picked(list.get(), &ChoiceList::picked);
    QTest::mouseClick(list->rows()[1], Qt::LeftButton);
    EXPECT_EQ(picked.count(), 0);
    EXPECT_TRUE(list->rows()[0]->isSelected());
    EXPECT_DOUBLE_EQ(drawnOpacity(list.get()), 0.45);
}

TEST(InlineToggle, DisabledToggleIgnoresClicksAndIsDimmed) {
    InlineToggle on(QStringLiteral("Hidden"), true, false);
    test::grabWidget(on);
    QSignalSpy toggled(&on, &InlineToggle::toggled);
    QTest::mouseClick(on.control(), Qt::LeftButton);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_TRUE(on.isOn());
    EXPECT_DOUBLE_EQ(drawnOpacity(&on), 0.45);
    on.setToggleEnabled(true);
    QTest::mouseClick(on.control(), Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled[0][0].toBool());
    EXPECT_DOUBLE_EQ(drawnOpacity(&on), 1.0);
}

TEST(SettingsLinkButton, DisabledLinkIsFaintAndTakesNoClick) {
    SettingsLinkButton link(QStringLiteral("Seed from destinations"), kit::Theme::ink, false);
    test::grabWidget(link);
    QSignalSpy clicked(&link, &QAbstractButton::clicked);
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_DOUBLE_EQ(link.opacity(), 0.45);
    link.setEnabled(true);
    EXPECT_DOUBLE_EQ(link.opacity(), 1.0);
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(CounterStepper, BoundsDisableTheirButtonAndClicksClamp) {
    struct Case {
        std::int64_t value, lower, upper;
        bool minus, plus;
    };
    for (const Case& c : std::vector<Case>{{1, 1, 99999, false, true},
                                           {99999, 1, 99999, true, false},
                                           {5, 5, 5, false, false},
                                           {0, 1, 99999, false, true}}) {
        CounterStepper stepper(c.value, c.lower, c.upper);
        test::grabWidget(stepper);
        EXPECT_EQ(stepper.minusButton()->isEnabled(), c.minus) << c.value;
        EXPECT_EQ(stepper.plusButton()->isEnabled(), c.plus) << c.value;
    }
    CounterStepper below(-3, 1, 2);
    QSignalSpy set(&below, &CounterStepper::set);
    QTest::mouseClick(below.plusButton(), Qt::LeftButton);
    ASSERT_EQ(set.count(), 1);
    EXPECT_EQ(set[0][0].toLongLong(), -2);
    EXPECT_EQ(below.value(), -3);  // the stepper keeps nothing itself
    CounterStepper near(1, 1, 2);
    EXPECT_EQ(near.minusButton()->accessibleName(), "Decrease");
    EXPECT_EQ(near.plusButton()->accessibleName(), "Increase");
}

TEST(ResetButton, TwoClicksResetOnceAndDisarm) {
    ResetButton button(QStringLiteral("Verify"), false);
    EXPECT_EQ(button.face(), "Reset Verify");
    EXPECT_EQ(button.toolTip(), "Put every Verify setting back to its default.");
    QSignalSpy reset(&button, &ResetButton::reset);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.armed());
    EXPECT_EQ(button.face(), "Confirm reset");
    EXPECT_EQ(button.toolTip(), "Click again to put every Verify setting back to its default.");
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(button.armed());
}

TEST(ResetButton, AnArmingRunsOutByItselfAndEachArmingGetsItsOwnTime) {
    ResetButton button(QStringLiteral("Organize"), false);
    button.setArmingInterval(200);
    QSignalSpy reset(&button, &ResetButton::reset);
    QSignalSpy armed(&button, &ResetButton::armedChanged);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!button.armed(), 5000);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(armed.count(), 2);
    EXPECT_FALSE(armed[1][0].toBool());

    // Armed, confirmed, armed again: the new arming is not cut short by the first one's timer.
    button.setArmingInterval(60'000);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(button.armed());
    // The caller's disarm (a tab change) stops the arming.
    button.setArmed(false);
    EXPECT_FALSE(button.armed());
    EXPECT_EQ(button.face(), "Reset Organize");
}

TEST(SettingsTextField, PlaceholderShowsOnlyWhileEmpty) {
    SettingsTextField field(QString(), QStringLiteral("format"));
    test::grabWidget(field, {300, 30});
    EXPECT_TRUE(field.showsPlaceholder());
    EXPECT_EQ(field.placeholder(), "format");
    QSignalSpy edited(&field, &SettingsTextField::edited);
    type(&field, QStringLiteral("{YYYY}"));
    EXPECT_FALSE(field.showsPlaceholder());
    EXPECT_EQ(edited.last()[0].toString(), "{YYYY}");
    field.setText(QStringLiteral("x"));  // set by the program: not reported
    EXPECT_EQ(edited.count(), 6);
    EXPECT_EQ(field.height(), 30);
}

TEST(ListTextField, ParsesCommasAndLineFeeds) {
    const std::vector<std::pair<QString, QStringList>> cases{
        {"a,,b, ,c", {"a", "b", "c"}}, {", , ", {}}, {"A001 , ,B002", {"A001", "B002"}}, {"thm\nxml", {"thm", "xml"}},
        {" a b ,\ta", {"a b", "a"}},   {"", {}},
    };
    for (const auto& [text, items] : cases) EXPECT_EQ(ListTextField::parse(text), items) << text.toStdString();
}

TEST(ListTextField, DraftStaysUntilReturnOrAnOutsideChange) {
    ListTextField list({}, QStringLiteral("thm, xml"));
    test::grabWidget(list, {300, 30});
    QSignalSpy edited(&list, &ListTextField::itemsEdited);
    type(list.field(), QStringLiteral("a,,b, ,c"));
    EXPECT_EQ(list.items(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(list.shownText(), "a,,b, ,c");
    // The store hands the same list back: the draft stays on screen.
    list.setItems({"a", "b", "c"});
    EXPECT_EQ(list.shownText(), "a,,b, ,c");
    QTest::keyClick(list.field()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(list.shownText(), "a, b, c");
    EXPECT_FALSE(list.draft());

    // A trailing separator changes nothing stored and stays typed.
    const int before = edited.count();
    QTest::keyClicks(list.field()->lineEdit(), QStringLiteral(", "));
    EXPECT_EQ(edited.count(), before);
    EXPECT_EQ(list.shownText(), "a, b, c, ");
    // A reset from elsewhere replaces the draft.
    list.setItems({});
    EXPECT_EQ(list.shownText(), "");
    EXPECT_FALSE(list.draft());
}

TEST(MonoDateField, TextThatDoesNotReadKeepsTheDateAndWarns) {
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm");
    const Moment start = momentFromEpoch(1'767'225'600);  // 2026-01-01 00:00 UTC (tests run in UTC)
    MonoDateField field(start, pattern, 160);
    test::grabWidget(field, {400, 120});
    EXPECT_EQ(field.text(), "2026-01-01 00:00");
    QSignalSpy edited(&field, &MonoDateField::dateEdited);
    type(field.field(), QStringLiteral("2024-02"));
    EXPECT_TRUE(field.unparsed());
    EXPECT_FALSE(field.note()->isHidden());
    EXPECT_EQ(field.note()->paragraphs().front(), "Not a yyyy-MM-dd HH:mm: the pinned value has not changed.");
    EXPECT_EQ(field.date(), start);
    QTest::keyClicks(field.field()->lineEdit(), QStringLiteral("-03 10:30 "));
    EXPECT_FALSE(field.unparsed());
    EXPECT_TRUE(field.note()->isHidden());
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_DOUBLE_EQ(epochSeconds(field.date()), 1'706'956'200);  // 2024-02-03 10:30 UTC

    // A change from elsewhere rewrites the text and hides the note.
    type(field.field(), QStringLiteral("nonsense"));
    field.setDate(start);
    EXPECT_EQ(field.text(), "2026-01-01 00:00");
    EXPECT_TRUE(field.note()->isHidden());
}

TEST(MonoValueBox, LongTextWithALineLimitLosesItsMiddle) {
    const QString path =
        QStringLiteral("/media/dit/RAID Shuttle/Night Train/2026-01-01/A001_C007_0101AB/Clip_0042.mov");
    MonoValueBox box(path, kit::Theme::ink, 1);
    test::grabWidget(box, {220, 40});
    const QStringList lines = box.shownLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("/media")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(".mov")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QChar(0x2026)));
    QWidget rtl;
    rtl.setLayoutDirection(Qt::RightToLeft);
    box.setParent(&rtl);
    EXPECT_EQ(box.layoutDirection(), Qt::LeftToRight);  // paths read left to right in any interface
    box.setParent(nullptr);

    MonoValueBox wrapping(path, kit::Theme::ink);
    test::grabWidget(wrapping, {220, 80});
    EXPECT_GT(wrapping.shownLines().size(), 1);
    EXPECT_EQ(wrapping.shownLines().join("").remove(' '), QString(path).remove(' '));
}
