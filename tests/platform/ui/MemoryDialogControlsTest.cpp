// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/MemoryDialogControls.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using resources::ControlKind;
using resources::FindDialogTemplate;
using ui::BN_CLICKED;
using ui::CBN_SELCHANGE;
using ui::CMemoryDialogControls;
using ui::kNoSelection;
using ui::TCN_SELCHANGE;

using Commands = std::vector<std::pair<int, int>>;

// Controls of one template with every command recorded.
class MemoryControls : public testing::Test {
protected:
    // Drives the dialog controls that live in memory, without any window, and pins down how they
    // behave for a program and for a user. A test opens a template, which builds a fresh set of
    // controls and attaches a handler that records each reported id and notification. Calls such
    // as SetCheck and Select stand for the program and must leave the record empty, while Click
    // and Choose stand for the user and report. Opening another template destroys the earlier
    // controls, so a reference from a previous call must not be used again; the record is kept.
    CMemoryDialogControls& Open(int templateId) {
        m_controls.emplace(*FindDialogTemplate(templateId));
        m_controls->SetCommandHandler(
            [this](int id, int notification) { m_commands.emplace_back(id, notification); });
        return *m_controls;
    }

    // Optional because the controls can't be built before a test has picked its template.
    std::optional<CMemoryDialogControls> m_controls;
    // Reports in the order they arrived, as id and notification code. Comparing the whole list
    // also catches a report too many.
    Commands m_commands;
};

TEST_F(MemoryControls, ProgramCheckLeavesTheGroupButAClickUnticksIt) {
    auto& page = Open(138);
    // The reading page's refresh: untick all three, tick one; nothing is reported.
    page.SetCheck({1005, 1004, 1003}, false);
    page.SetCheck(1003, true);
    page.SetCheck(1004, true);  // a program may tick two of a group
    page.SetCheck(1008, true);
    EXPECT_TRUE(page.IsChecked(1003));
    EXPECT_TRUE(page.IsChecked(1004));
    EXPECT_TRUE(m_commands.empty());

    // Two buttons of the group are ticked at this point, and the click has to clear both.
    // Unticking only one previously chosen button would leave the other on.
    EXPECT_TRUE(page.Click(1005));
    EXPECT_FALSE(page.IsChecked(1003));
    EXPECT_FALSE(page.IsChecked(1004));
    EXPECT_TRUE(page.IsChecked(1005));
    EXPECT_TRUE(page.IsChecked(1008));  // other group untouched
    // Clicking the ticked one keeps it ticked and still reports.
    EXPECT_TRUE(page.Click(1005));
    EXPECT_TRUE(page.IsChecked(1005));
    EXPECT_EQ(m_commands, (Commands{{1005, BN_CLICKED}, {1005, BN_CLICKED}}));
}

TEST_F(MemoryControls, CheckBoxClickTogglesButDisabledOrHiddenControlsTakeNoClick) {
    auto& page = Open(138);
    EXPECT_TRUE(page.Click(1007));
    EXPECT_TRUE(page.IsChecked(1007));
    EXPECT_TRUE(page.Click(1007));
    EXPECT_FALSE(page.IsChecked(1007));

    // One control is disabled and another hidden, so each condition is shown to refuse a click on
    // its own.
    page.Enable(1010, false);
    page.Show(1006, false);
    EXPECT_FALSE(page.Click(1010));
    EXPECT_FALSE(page.Click(1006));
    EXPECT_FALSE(page.Click(1037));  // group boxes take no clicks
    EXPECT_FALSE(page.Click(4711));
    EXPECT_FALSE(page.IsChecked(1010));
    // Only the two clicks on 1007 appear: a refused click returns false and reports nothing.
    EXPECT_EQ(m_commands, (Commands{{1007, BN_CLICKED}, {1007, BN_CLICKED}}));

    // A program may still change them.
    page.SetCheck(1010, true);
    EXPECT_TRUE(page.IsChecked(1010));
    page.SetCheck(1037, true);
    // A group box has no tick, so setting one is ignored and reads back as false.
    EXPECT_FALSE(page.IsChecked(1037));
}

TEST_F(MemoryControls, EnabledAndShownStartFromTheTemplate) {
    auto& main = Open(102);
    EXPECT_FALSE(main.IsShown(1051));
    EXPECT_TRUE(main.IsShown(1000));
    EXPECT_TRUE(main.IsEnabled(1001));
    main.Show(1051, true);
    main.Enable({1000, 1001}, false);
    EXPECT_TRUE(main.IsShown(1051));
    EXPECT_FALSE(main.IsEnabled(1000));
    EXPECT_FALSE(main.IsEnabled(1001));
    EXPECT_EQ(main.GetKind(1001), ControlKind::TabControl);
    // Asking about an id the template lacks is allowed; it answers false like a hidden control, so
    // HasControl is needed to tell the two apart.
    EXPECT_FALSE(main.HasControl(1002));
    EXPECT_FALSE(main.IsShown(1002));
}

TEST_F(MemoryControls, DropDownListSelectionAndUserChoice) {
    auto& page = Open(138);
    EXPECT_EQ(page.AddEntry(1000, "OFF"), 0);
    EXPECT_EQ(page.AddEntry(1000, "Advanced Quiet Drive Feature"), 1);
    EXPECT_EQ(page.AddEntry(1000, "High speed data read mode"), 2);  // not a sorted list
    EXPECT_EQ(page.GetEntryCount(1000), 3);
    // Adding entries selects nothing, and the text of a drop-down list is that of its selected
    // entry, so it is empty until Select is called.
    EXPECT_EQ(page.GetSelection(1000), kNoSelection);
    EXPECT_EQ(page.GetText(1000), "");

    EXPECT_TRUE(page.Select(1000, 1));
    EXPECT_EQ(page.GetText(1000), "Advanced Quiet Drive Feature");
    // An entry the list does not have clears the selection, as the platform's list does.
    EXPECT_FALSE(page.Select(1000, 3));
    EXPECT_EQ(page.GetSelection(1000), kNoSelection);
    EXPECT_TRUE(m_commands.empty());

    // Choose is the user's path and reports. With an index out of range it fails and leaves the
    // selection at 2, whereas Select with a bad index clears it.
    EXPECT_TRUE(page.Choose(1000, 2));
    EXPECT_TRUE(page.Choose(1000, 2));  // the same entry again still reports
    EXPECT_FALSE(page.Choose(1000, 5));
    EXPECT_EQ(page.GetSelection(1000), 2);
    EXPECT_EQ(m_commands, (Commands{{1000, CBN_SELCHANGE}, {1000, CBN_SELCHANGE}}));

    page.ClearEntries(1000);
    EXPECT_EQ(page.GetEntryCount(1000), 0);
    EXPECT_EQ(page.GetSelection(1000), kNoSelection);
}

TEST_F(MemoryControls, SortedListInsertsInOrderAndKeepsTheSelectedEntry) {
    auto& main = Open(102);
    EXPECT_EQ(main.AddEntry(1000, "F: Halvern VKD-M09"), 0);
    // By character code 'F' comes before 'd', so index 0 is only right when case is ignored.
    EXPECT_EQ(main.AddEntry(1000, "d: Halvern VKD-M07"), 0);  // case does not matter
    main.Select(1000, 1);                                     // F:
    // The new entry goes between d: and F:, which moves F: from 1 to 2. The selection must follow
    // the entry and not stay at the index, so it is expected at 2 below.
    EXPECT_EQ(main.AddEntry(1000, "E: Halvern VKD-M07"), 1);
    EXPECT_EQ(main.GetEntryText(1000, 0), "d: Halvern VKD-M07");
    EXPECT_EQ(main.GetEntryText(1000, 2), "F: Halvern VKD-M09");
    EXPECT_EQ(main.GetSelection(1000), 2);
    EXPECT_TRUE(main.DeleteEntry(1000, 2));
    // Deleting the selected entry leaves nothing selected; no neighbour takes its place.
    EXPECT_EQ(main.GetSelection(1000), kNoSelection);
}

TEST_F(MemoryControls, TabStripCurrentTabFollowsInsertsDeletesAndUserChoice) {
    auto& main = Open(102);
    for (const char* label : {" Setting1 ", " Setting2 ", " Status ", " Utility "}) {
        // Inserting at the current count appends, so the labels end up at 0 to 3 in the order of
        // the list.
        main.InsertEntry(1001, main.GetEntryCount(1001), label);
    }
    // Unlike a drop-down list, a tab strip is never left without a current tab once it has one.
    EXPECT_EQ(main.GetSelection(1001), 0);  // the first tab became current
    EXPECT_TRUE(main.Choose(1001, 2));
    EXPECT_TRUE(main.Choose(1001, 2));  // already current: nothing to report
    EXPECT_EQ(m_commands, (Commands{{1001, TCN_SELCHANGE}}));

    // Inserting and deleting behind the current tab 2 must not move it.
    EXPECT_EQ(main.InsertEntry(1001, 4, " CD Check "), 4);
    EXPECT_TRUE(main.DeleteEntry(1001, 4));
    EXPECT_EQ(main.GetSelection(1001), 2);
    EXPECT_TRUE(main.Select(1001, 0));
    EXPECT_FALSE(main.Select(1001, 9));  // a tab strip keeps its current tab
    EXPECT_EQ(main.GetSelection(1001), 0);
    EXPECT_EQ(main.GetEntryText(1001, 3), " Utility ");
    EXPECT_EQ(m_commands.size(), 1u);
}

TEST_F(MemoryControls, TextsOfLabelsEditsAndRichEdits) {
    auto& status = Open(139);
    EXPECT_EQ(status.GetText(1079), "Error Indicator");
    status.SetText({1065, 1071, 1075}, " ");
    EXPECT_EQ(status.GetText(1071), " ");
    status.SetText(1046, "123");
    status.AppendText(1046, "4");
    EXPECT_EQ(status.GetText(1046), "1234");
    // Writing to an unknown id does nothing, and reading it gives an empty text.
    status.SetText(4711, "nothing");
    EXPECT_EQ(status.GetText(4711), "");

    // From here on status refers to destroyed controls, as Open has replaced them.
    auto& page = Open(140);
    const ui::S_COLOR orange{255, 128, 0};
    page.SetText(1096, "Result : ");
    page.AppendText(1096, "Level C\r\n", orange);
    page.AppendText(1096, "A");
    EXPECT_EQ(page.GetText(1096), "Result : Level C\r\nA");
    // Each piece keeps its own colour, and an append without one doesn't inherit the orange before
    // it. The line break stays "\r\n" as written.
    EXPECT_EQ(page.GetTextRuns(1096),
              (std::vector<ui::S_TEXT_RUN>{
                  {"Result : ", std::nullopt}, {"Level C\r\n", orange}, {"A", std::nullopt}}));
    page.SetText(1096, " ");
    // SetText drops the earlier pieces with their colours and leaves a single one.
    EXPECT_EQ(page.GetTextRuns(1096).size(), 1u);

    auto& progress = Open(142);
    progress.SetPosition(1091, 140);
    // A position above the range is held at 100 instead of being refused.
    EXPECT_EQ(progress.GetPosition(1091), 100);
    progress.SetPosition(1091, 42);
    EXPECT_EQ(progress.GetPosition(1091), 42);
}

TEST_F(MemoryControls, JapaneseTemplateTexts) {
    // Built directly because Open passes no language.
    CMemoryDialogControls page(*FindDialogTemplate(139), platform::UiLanguage::Japanese);
    EXPECT_EQ(page.GetText(1013), "クリア");
    EXPECT_EQ(page.GetText(1068), "ディスク情報");
}

}  // namespace
