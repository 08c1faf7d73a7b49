// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtDialogControls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <optional>
#include <utility>
#include <vector>

namespace {

using resources::ControlKind;
using resources::FindDialogTemplate;
using ui::BN_CLICKED;
using ui::CBN_SELCHANGE;
using ui::TCN_SELCHANGE;

using Commands = std::vector<std::pair<int, int>>;

// A template built on a shown host window, with every command recorded.
class QtControls : public testing::Test {
protected:
    // Runs the same control rules against real Qt widgets, so that they behave like the in-memory
    // controls. Each test builds a template on the shared host window, shows it and records the
    // reported commands; input comes from mouse events, from the control interface or from
    // accessibility actions. Program calls must report nothing, and each route a user can take
    // must lead to the same notification. The accessibility tests walk through the built controls
    // and perform the actions Qt offers for them.
    ui::CQtDialogControls& Open(int templateId) {
        ui::S_BUILD_OPTIONS options;
        m_controls.emplace(
            ui::BuildDialogControls(m_host, *FindDialogTemplate(templateId), options));
        m_controls->SetCommandHandler(
            [this](int id, int notification) { m_commands.emplace_back(id, notification); });
        m_host.show();
        return *m_controls;
    }

    // Takes every action of a button but the focus, each of which must report one BN_CLICKED
    // (and toggle a check box), counting them in nActions.
    void DoEveryAction(const ui::S_BUILT_CONTROL& control, QAccessibleActionInterface& actions,
                       int& nActions) {
        const int id = control.source->id;
        const QStringList names = actions.actionNames();
        // Press is demanded by name, because a button that offered no actions at all would
        // otherwise pass the loop below without a check.
        EXPECT_TRUE(names.contains(QAccessibleActionInterface::pressAction())) << id;
        if (control.source->kind == ControlKind::AutoCheckBox) {
            EXPECT_TRUE(names.contains(QAccessibleActionInterface::toggleAction())) << id;
        }
        for (const QString& name : names) {
            if (name == QAccessibleActionInterface::setFocusAction()) {
                continue;  // only moves the focus
            }
            // The cast is unchecked and holds only because the caller passes nothing but controls
            // that IsButton accepts.
            auto* button = static_cast<QAbstractButton*>(control.widget);
            // The state is read again before each action, since an earlier action may have left
            // the box ticked. Press followed by toggle goes from off to on and back to off.
            const bool bWasChecked = button->isChecked();
            // Emptied each time so that the comparison below sees the reports of this action
            // alone.
            m_commands.clear();
            actions.doAction(name);
            // A push button's press may come a moment later, as an animated click.
            QElapsedTimer clock;
            clock.start();
            // qWait runs the event loop, without which a delayed click would never fire. An action
            // that reports at once skips the wait, and one that never reports gives up after two
            // seconds and fails the comparison.
            while (m_commands.empty() && clock.elapsed() < 2000) {
                QTest::qWait(10);
            }
            EXPECT_EQ(m_commands, (Commands{{id, BN_CLICKED}})) << id << " " << name.toStdString();
            if (control.source->kind == ControlKind::AutoCheckBox) {
                EXPECT_NE(button->isChecked(), bWasChecked) << id << " " << name.toStdString();
            }
            ++nActions;
        }
    }

    // Parent of the widgets the tests create. It is declared before m_controls and so destroyed
    // after it.
    QWidget m_host;
    std::optional<ui::CQtDialogControls> m_controls;
    Commands m_commands;
};

TEST_F(QtControls, RadioButtonsUntickTheirGroupOnlyForTheUser) {
    auto& page = Open(138);
    page.SetCheck({1005, 1004, 1003}, false);
    page.SetCheck(1003, true);
    // Qt's automatic exclusivity would untick 1003 here, and it also refuses to untick the only
    // ticked button of a group. The program must be able to do both, so exclusivity has to apply
    // to user clicks alone.
    page.SetCheck(1004, true);
    page.SetCheck(1008, true);
    EXPECT_TRUE(page.IsChecked(1003));
    EXPECT_TRUE(page.IsChecked(1004));
    // A program can untick the one ticked radio button of a group.
    page.SetCheck(1004, false);
    EXPECT_FALSE(page.IsChecked(1004));
    page.SetCheck(1004, true);
    EXPECT_TRUE(m_commands.empty());

    // A real mouse click on 1005.
    auto* performance = page.GetControl<QRadioButton>(1005);
    ASSERT_NE(performance, nullptr);
    // The point lies near the left edge because a Qt radio button takes clicks only on its
    // indicator and label; the centre of a wide widget can miss both.
    QTest::mouseClick(performance, Qt::LeftButton, {}, QPoint(5, performance->height() / 2));
    EXPECT_TRUE(page.IsChecked(1005));
    EXPECT_FALSE(page.IsChecked(1003));
    EXPECT_FALSE(page.IsChecked(1004));
    EXPECT_TRUE(page.IsChecked(1008));
    // Clicking the ticked one keeps it ticked.
    EXPECT_TRUE(page.Click(1005));
    EXPECT_TRUE(page.IsChecked(1005));
    // The mouse click and Click each leave one identical report, so a handler can't tell them
    // apart.
    EXPECT_EQ(m_commands, (Commands{{1005, BN_CLICKED}, {1005, BN_CLICKED}}));
}

TEST_F(QtControls, CheckBoxesEnableAndShow) {
    auto& page = Open(138);
    auto* on = page.GetControl<QCheckBox>(1007);
    ASSERT_NE(on, nullptr);
    // Aimed at the indicator for the same reason as with the radio button.
    QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(5, on->height() / 2));
    EXPECT_TRUE(page.IsChecked(1007));
    EXPECT_TRUE(page.Click(1007));
    EXPECT_FALSE(on->isChecked());

    page.Enable({1008, 1009, 1010}, false);
    // Both the interface and the widget are asked, so that a flag kept without reaching the widget
    // would be noticed.
    EXPECT_FALSE(page.IsEnabled(1010));
    EXPECT_FALSE(page.GetWidget(1010)->isEnabled());
    EXPECT_FALSE(page.Click(1010));
    page.Show(1010, false);
    EXPECT_FALSE(page.IsShown(1010));
    EXPECT_TRUE(page.GetWidget(1010)->isHidden());
    page.Enable(1010, true);
    EXPECT_FALSE(page.Click(1010));  // hidden
    page.Show(1010, true);
    EXPECT_TRUE(page.Click(1010));
    // Shown means the control's own flag, also while its window is hidden.
    m_host.hide();
    // Qt's isVisible would be false now, since it also counts hidden parents. A page that asks
    // while its window is hidden must still get the state it set.
    EXPECT_TRUE(page.IsShown(1010));
    // The third entry comes from the one click on 1010 made while it was both enabled and shown;
    // the two refused ones left nothing.
    EXPECT_EQ(m_commands, (Commands{{1007, BN_CLICKED}, {1007, BN_CLICKED}, {1010, BN_CLICKED}}));
}

TEST_F(QtControls, DropDownListEntriesAndSelections) {
    auto& page = Open(138);
    auto* combo = page.GetControl<QComboBox>(1000);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(page.AddEntry(1000, "OFF"), 0);
    // QComboBox makes the first item added to an empty list current by itself, so this only holds
    // if that is undone.
    EXPECT_EQ(page.GetSelection(1000), ui::kNoSelection);  // adding selects nothing
    EXPECT_EQ(page.AddEntry(1000, "Advanced Quiet Drive Feature"), 1);
    EXPECT_EQ(page.AddEntry(1000, "High speed data read mode"), 2);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_TRUE(page.Select(1000, 1));
    EXPECT_EQ(combo->currentText(), "Advanced Quiet Drive Feature");
    EXPECT_EQ(page.GetText(1000), "Advanced Quiet Drive Feature");
    EXPECT_FALSE(page.Select(1000, 7));
    // A failed Select doesn't keep entry 1; the list is left without a selection.
    EXPECT_EQ(page.GetSelection(1000), ui::kNoSelection);
    EXPECT_TRUE(m_commands.empty());

    // The user's choice, through the widget's own signal and through Choose.
    emit combo->activated(2);
    EXPECT_TRUE(page.Choose(1000, 0));
    EXPECT_EQ(page.GetSelection(1000), 0);
    // Qt emits activated only for a choice by the user, so emitting it stands for picking an entry
    // in the open list. It gives one report and Choose gives the other.
    EXPECT_EQ(m_commands, (Commands{{1000, CBN_SELCHANGE}, {1000, CBN_SELCHANGE}}));
}

TEST_F(QtControls, SortedDriveListAndTabStrip) {
    auto& main = Open(102);
    // The returned index is the place in sorted order: D: goes in front of F: at 0, then E:
    // between them at 1.
    EXPECT_EQ(main.AddEntry(1000, "F: Halvern VKD-M09"), 0);
    EXPECT_EQ(main.AddEntry(1000, "D: Halvern VKD-M07"), 0);
    EXPECT_EQ(main.AddEntry(1000, "E: Halvern VKD-M07"), 1);
    EXPECT_EQ(main.GetEntryText(1000, 2), "F: Halvern VKD-M09");

    for (const char* label : {" Setting1 ", " Setting2 ", " Status ", " Utility "}) {
        main.InsertEntry(1001, main.GetEntryCount(1001), label);
    }
    EXPECT_EQ(main.GetSelection(1001), 0);
    EXPECT_EQ(main.InsertEntry(1001, 4, " CD Check "), 4);
    EXPECT_TRUE(main.Select(1001, 4));
    // Going back to the first tab before the delete means the tab that is removed isn't the
    // current one.
    EXPECT_TRUE(main.Select(1001, 0));
    EXPECT_TRUE(main.DeleteEntry(1001, 4));
    EXPECT_TRUE(m_commands.empty());  // the program's changes report nothing

    // A real click on the third tab.
    QTabBar* bar = main.GetControl<ui::CTabControl>(1001)->TabBar();
    // The click needs the strip to be laid out, as its place comes from the rectangle of the third
    // tab.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(main.GetSelection(1001), 2);
    EXPECT_TRUE(main.Choose(1001, 2));  // already current
    EXPECT_TRUE(main.Choose(1001, 1));
    // One report is from the mouse click on tab 2 and one from choosing tab 1. Choosing the tab
    // that was already current succeeded without a report.
    EXPECT_EQ(m_commands, (Commands{{1001, TCN_SELCHANGE}, {1001, TCN_SELCHANGE}}));
    EXPECT_EQ(main.GetEntryText(1001, 1), " Setting2 ");
}

TEST_F(QtControls, TextsAndColouredRichEditPieces) {
    auto& page = Open(140);
    page.SetText(1013, "Start");
    EXPECT_EQ(page.GetText(1013), "Start");
    page.SetText(1096, "Result : ");
    page.AppendText(1096, "Level C\r\n", ui::S_COLOR{255, 128, 0});
    page.AppendText(1096, "A");
    // Qt's text document hands the line break back as "\n", while the in-memory controls return
    // the "\r\n" that was written. Code that compares report texts has to allow for both.
    EXPECT_EQ(page.GetText(1096), "Result : Level C\nA");

    auto* report = page.GetControl<QTextEdit>(1096);
    ASSERT_NE(report, nullptr);
    QTextCursor cursor(report->document());
    // A cursor gives the format of the character before it. "Result : L" has ten characters, so
    // position 10 reads the colour of the "L".
    cursor.setPosition(static_cast<int>(QStringLiteral("Result : L").size()));
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 128, 0));
    cursor.movePosition(QTextCursor::End);
    // At the end the cursor reads the "A", which was added without a colour and must not continue
    // the orange.
    EXPECT_NE(cursor.charFormat().foreground().color(), QColor(255, 128, 0));
    EXPECT_EQ(page.GetKind(1096), resources::ControlKind::RichEdit);
}

TEST_F(QtControls, ReplacedControlKeepsPlaceStateAndCommands) {
    auto& status = Open(139);
    QWidget* old = status.GetWidget(1022);
    // Copied by value before the replacement, so the comparison doesn't depend on the old widget
    // still existing.
    const QRect geometry = old->geometry();
    // Hidden first, so that the new widget must take over a state that differs from a plain
    // visible one.
    status.Show(1022, false);
    auto* indicator = new QWidget(&m_host);
    EXPECT_TRUE(status.ReplaceControl(1022, indicator));
    EXPECT_EQ(status.GetWidget(1022), indicator);
    EXPECT_EQ(indicator->geometry(), geometry);
    EXPECT_FALSE(status.IsShown(1022));
    EXPECT_FALSE(status.ReplaceControl(4711, new QWidget(&m_host)));

    // A replaced button reports like the original.
    EXPECT_TRUE(status.ReplaceControl(1013, new QPushButton("Clear", &m_host)));
    // The handler was set before this button existed, so the replacement has to be connected to it
    // as well.
    EXPECT_TRUE(status.Click(1013));
    EXPECT_EQ(m_commands, (Commands{{1013, BN_CLICKED}}));
}

}  // namespace

// Every action a screen reader can take on a button (press, and toggle on a check box) but the
// focus is the user's click: it reports BN_CLICKED once, so the page's handler runs and the change
// reaches the drive. Qt's own toggle action flipped a check box and reported nothing.
TEST_F(QtControls, EveryAccessibleActionOfAButtonIsAClick) {
    int nActions = 0;
    for (const int templateId : {101, 138, 139, 140, 142}) {
        SCOPED_TRACE(templateId);
        // Drops the reports left over from the previous template.
        m_commands.clear();
        ui::CQtDialogControls& controls = Open(templateId);
        for (const ui::S_BUILT_CONTROL& control : controls.Built().controls) {
            const int id = control.source->id;
            // Controls without an id can't be told apart in a report, so they are left out. The
            // kind test is also what makes the cast in DoEveryAction valid.
            if (!ui::IsButton(control.source->kind) || id <= 0) {
                continue;
            }
            // Some buttons may start disabled or hidden, and those take no clicks. Both states are
            // lifted so that each button can be pressed.
            control.widget->setEnabled(true);
            control.widget->setVisible(true);
            // Qt keeps ownership of the interface it returns, so nothing is freed here.
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(control.widget);
            ASSERT_NE(accessible, nullptr);
            QAccessibleActionInterface* actions = accessible->actionInterface();
            ASSERT_NE(actions, nullptr) << id;
            DoEveryAction(control, *actions, nActions);
        }
    }
    // Guards against a loop that skipped its buttons: without any actions, no check in
    // DoEveryAction would have run.
    EXPECT_GT(nActions, 20);
}

// Pressing a page tab through its accessible action is the user's tab change.
TEST_F(QtControls, PressingAPageTabChangesTheTabAsAClickDoes) {
    ui::CQtDialogControls& controls = Open(102);
    for (const char* label : {" Setting1 ", " Setting2 ", " Status "}) {
        controls.AddEntry(1001, label);
    }
    // Starts the record empty, so the comparison below holds only the report of the press.
    m_commands.clear();
    QAccessibleInterface* strip =
        QAccessible::queryAccessibleInterface(controls.GetControl<ui::CTabControl>(1001)->TabBar());
    ASSERT_NE(strip, nullptr);
    // Child 2 is taken as the third tab, which is right only when the strip exposes exactly its
    // three tabs.
    ASSERT_EQ(strip->childCount(), 3);
    QAccessibleInterface* status = strip->child(2);
    ASSERT_NE(status->actionInterface(), nullptr);
    // The first tab became current when it was added, so the third must read as unselected before
    // the press.
    EXPECT_FALSE(status->state().selected);
    status->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(controls.GetSelection(1001), 2);
    EXPECT_EQ(m_commands, (Commands{{1001, TCN_SELCHANGE}}));
    // The state is asked for again after the press, so a screen reader is told of the change and
    // not only the page.
    EXPECT_TRUE(status->state().selected);
    EXPECT_FALSE(strip->child(0)->state().selected);
}
