// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogLayout.h"
#include "resources/dialogs/DialogTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using resources::ControlKind;
using resources::FindDialogTemplate;
using resources::S_DIALOG_RECT;

// Checks the dialog templates as data and the arithmetic that places them on screen. The template
// tests look a dialog up by id, then a control inside it, and compare sizes, kinds, rectangles,
// styles and texts in both languages with fixed tables. The group test feeds whole templates to
// the function that numbers control groups, and the last test converts dialog units to pixels
// without any template. The tests share no state, so they can run in any order.
TEST(DialogTemplates, EveryTemplateHasUniqueIdsAndControlsInsideTheDialog) {
    // An exact count also keeps the loop below from passing without having checked anything, as it
    // would on an empty list.
    ASSERT_EQ(resources::GetDialogTemplates().size(), 8u);
    for (const auto& dialog : resources::GetDialogTemplates()) {
        SCOPED_TRACE(dialog.id);
        std::set<int> ids;
        for (const auto& control : dialog.controls) {
            // Positive ids must be unique within one dialog; insert returns false in second for a
            // repeated one. Controls without a name may repeat, but they must all carry
            // kNoControlId and not some other value of 0 or below.
            if (control.id > 0) {
                EXPECT_TRUE(ids.insert(control.id).second) << "duplicate id " << control.id;
            } else {
                EXPECT_EQ(control.id, resources::kNoControlId);
            }
            // Touching the right or bottom edge is allowed. The control {6, 141, 207, 58} of
            // dialog 140 ends at 213 and 199, inside its 218 x 202.
            EXPECT_LE(control.rect.x + control.rect.cx, dialog.cx) << control.id;
            EXPECT_LE(control.rect.y + control.rect.cy, dialog.cy) << control.id;
            // Both languages carry a text wherever one of them does; brand words stay.
            EXPECT_EQ(control.textEnglish.empty(), control.textJapanese.empty()) << control.id;
            if (control.textEnglish.find("Ambrisa") != std::string_view::npos) {
                EXPECT_NE(control.textJapanese.find("Ambrisa"), std::string_view::npos);
            }
            // Comparing the two conditions checks both directions: a custom control without a
            // class name fails, and so does a standard control that has one.
            EXPECT_EQ(control.kind == ControlKind::Custom, !control.className.empty());
        }
        EXPECT_EQ(dialog.captionEnglish.empty(), dialog.captionJapanese.empty());
    }
}

TEST(DialogTemplates, DialogsHaveTheirSizeFontAndControlCount) {
    struct S_CASE {
        int id;
        int cx, cy;
        std::string_view font;
        int points;
        std::size_t controls;
    };
    const S_CASE cases[] = {
        {100, 218, 68, "MS UI Gothic", 9, 5},   {101, 195, 216, "MS UI Gothic", 9, 14},
        {102, 211, 275, "MS UI Gothic", 9, 3},  {136, 214, 164, "MS Shell Dlg", 8, 1},
        {138, 195, 180, "MS UI Gothic", 9, 11}, {139, 195, 208, "MS UI Gothic", 9, 21},
        {140, 218, 202, "MS Shell Dlg", 8, 7},  {142, 222, 161, "MS Shell Dlg", 8, 5},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.id);
        const auto* dialog = FindDialogTemplate(c.id);
        // The lines below dereference the pointer, so a missing template has to end the test here.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->cx, c.cx);
        EXPECT_EQ(dialog->cy, c.cy);
        EXPECT_EQ(dialog->fontName, c.font);
        EXPECT_EQ(dialog->fontPointSize, c.points);
        EXPECT_EQ(dialog->controls.size(), c.controls);
    }
    // An id that no template has gives null. The lookups after this one are dereferenced
    // unchecked: the test only gets this far when the loop has found all eight dialogs, as a
    // failed ASSERT returns from it.
    EXPECT_EQ(FindDialogTemplate(103), nullptr);
    EXPECT_EQ(FindDialogTemplate(102)->captionEnglish, "Halvern BD Drive Utility");
    EXPECT_EQ(FindDialogTemplate(142)->captionEnglish, "Check audio CD");
    EXPECT_EQ(FindDialogTemplate(100)->captionEnglish,
              "Version Information Halvern BD Drive Utilit");
    EXPECT_NE(FindDialogTemplate(101)->style & resources::kDialogChild, 0u);
    EXPECT_NE(FindDialogTemplate(142)->style & resources::kDialogPopup, 0u);
}

TEST(DialogTemplates, SpotChecksMatchTheControlTables) {
    // An id is unique only inside its template: 1000 is a control in 138, in 101 and in 102. Each
    // case therefore names the dialog as well. The rectangle is x, y, width, height in dialog
    // units.
    struct S_CASE {
        int dialog;
        int id;
        ControlKind kind;
        S_DIALOG_RECT rect;
        std::string_view text;
    };
    const S_CASE cases[] = {
        {138, 1007, ControlKind::AutoCheckBox, {21, 100, 22, 11}, " ON"},
        {138, 1000, ControlKind::ComboDropDownList, {21, 19, 144, 30}, ""},
        {138, 1044, ControlKind::GroupBox, {5, 88, 181, 62}, "Ambrisa4+"},
        {138, 1010, ControlKind::AutoCheckBox, {29, 134, 86, 11}, "Real Time Ambrisa"},
        {101,
         1062,
         ControlKind::AutoRadioButton,
         {21, 151, 156, 11},
         "Disc Record Surface Quality Mode(High Speed)"},
        {101, 1081, ControlKind::AutoCheckBox, {15, 60, 147, 10}, "The smooth tray loading mode"},
        {101, 1006, ControlKind::AutoCheckBox, {12, 200, 118, 11}, "Save setting to the drive"},
        {102, 1001, ControlKind::TabControl, {7, 33, 197, 235}, ""},
        {102, 1051, ControlKind::StaticLeft, {27, 81, 150, 45}, "The drive is not connected."},
        {136, 1043, ControlKind::PushButton, {12, 15, 99, 14}, "Restore Factory Default"},
        {139, 1022, ControlKind::Custom, {102, 24, 78, 12}, ""},
        {139, 1065, ControlKind::StaticRight, {130, 38, 49, 9}, "---"},
        {139, 1046, ControlKind::Edit, {124, 50, 56, 15}, ""},
        {139, 1087, ControlKind::StaticLeft, {6, 194, 177, 8}, "---"},
        {140, 1096, ControlKind::RichEdit, {6, 141, 207, 58}, ""},
        {140, 1089, ControlKind::AutoRadioButton, {114, 10, 27, 10}, "Full"},
        {140, 1088, ControlKind::StaticFrame, {6, 30, 207, 107}, ""},
        {142, 1091, ControlKind::ProgressBar, {7, 119, 208, 11}, ""},
        {142, 1095, ControlKind::StaticLeft, {9, 147, 140, 10}, "(Remaining time XX:XX ...)"},
        {100, 1, ControlKind::DefPushButton, {159, 47, 50, 14}, "OK"},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << "/" << c.id);
        const auto* control = FindDialogTemplate(c.dialog)->FindControl(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->kind, c.kind);
        EXPECT_EQ(control->rect, c.rect);
        EXPECT_EQ(control->textEnglish, c.text);
    }

    const auto& status = *FindDialogTemplate(139);
    EXPECT_EQ(status.FindControl(1022)->className, "CErrorIndicator");
    // All four flags must be set together, so the masked style is compared with the whole mask. A
    // test for nonzero would pass with only one of them.
    const std::uint32_t valueEdit = resources::kControlReadOnly | resources::kControlRight |
                                    resources::kControlNoBorder | resources::kControlAutoScroll;
    EXPECT_EQ(status.FindControl(1080)->style & valueEdit, valueEdit);
    EXPECT_NE(FindDialogTemplate(102)->FindControl(1051)->style & resources::kControlHidden, 0u);
    EXPECT_NE(FindDialogTemplate(102)->FindControl(1000)->style & resources::kControlSorted, 0u);
    // The same id 1000 exists in dialogs 102 and 101, but only the one in 102 keeps its entries
    // sorted. Code that fills the lists can't treat the two alike.
    EXPECT_EQ(FindDialogTemplate(101)->FindControl(1000)->style & resources::kControlSorted, 0u);
    // This control is reached by its position, so putting another control in front of it in
    // template 100 breaks the check.
    EXPECT_EQ(FindDialogTemplate(100)->controls[0].iconId, 128);
    // Ids of 0 and below name nothing, even where unnamed controls exist.
    EXPECT_EQ(status.FindControl(resources::kNoControlId), nullptr);
    EXPECT_EQ(status.FindControl(0), nullptr);
}

TEST(DialogTemplates, JapaneseTextsAreTranslations) {
    const auto& setting2 = *FindDialogTemplate(138);
    EXPECT_EQ(ControlText(*setting2.FindControl(1004), platform::UiLanguage::Japanese),
              "静音モード");
    EXPECT_EQ(ControlText(*setting2.FindControl(1004), platform::UiLanguage::English),
              "Quiet Mode");
    // The text of 1044 is the same in both languages because it is a brand word, so equal texts
    // alone don't mean a translation was forgotten.
    EXPECT_EQ(ControlText(*setting2.FindControl(1044), platform::UiLanguage::Japanese),
              "Ambrisa4+");
    EXPECT_EQ(DialogCaption(*FindDialogTemplate(142), platform::UiLanguage::Japanese),
              "音楽 CD のチェック");
    EXPECT_EQ(platform::LanguageForLocale(1041), platform::UiLanguage::Japanese);
    EXPECT_EQ(platform::LanguageForLocale(1033), platform::UiLanguage::English);
}

// Radio buttons that the user's click makes exclusive of each other.
TEST(DialogTemplates, RadioButtonsFormTheirGroups) {
    // Each inner list names the radio buttons of one group. Its first id serves as the reference
    // the others are compared with.
    struct S_CASE {
        int dialog;
        std::vector<std::vector<int>> groups;
    };
    const S_CASE cases[] = {
        {138, {{1003, 1004, 1005}, {1008, 1009}}},
        {101, {{1056, 1062, 1057, 1083}}},
        {140, {{1089, 1090}}},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.dialog);
        const auto& dialog = *FindDialogTemplate(c.dialog);
        const std::vector<int> numbers = ui::ComputeControlGroups(dialog);
        // The result runs parallel to dialog.controls: entry i is the group number of control i.
        // groupOf indexes one with positions from the other, so the sizes must agree before it is
        // used.
        ASSERT_EQ(numbers.size(), dialog.controls.size());
        const auto groupOf = [&](int id) {
            for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
                if (dialog.controls[i].id == id) {
                    return numbers[i];
                }
            }
            return -1;
        };
        std::set<int> seen;
        for (const auto& group : c.groups) {
            const int number = groupOf(group.front());
            // Two listed groups must not share a number. In 138 the group of 1003 and the group of
            // 1008 have to differ, or a click in one would untick the other.
            EXPECT_TRUE(seen.insert(number).second);
            for (const int id : group) {
                EXPECT_EQ(groupOf(id), number) << id;
            }
            // No other radio button shares the group.
            for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
                // The check the other way round: a radio button with this number that isn't listed
                // is a failure. Controls of other kinds may carry the same number, so they are
                // passed over.
                if (numbers[i] == number &&
                    dialog.controls[i].kind == ControlKind::AutoRadioButton) {
                    EXPECT_NE(std::ranges::find(group, dialog.controls[i].id), group.end());
                }
            }
        }
    }
}

TEST(DialogLayout, DialogUnitsMapThroughTheBaseUnits) {
    struct S_CASE {
        ui::S_DIALOG_BASE_UNITS base;
        S_DIALOG_RECT rect;
        ui::S_PIXEL_RECT pixels;
    };
    // A horizontal value is multiplied by the base width and divided by 4, a vertical one by the
    // base height and divided by 8, then rounded. With a base of 7.25 x 17, x = 21 gives 38.06 and
    // so 38, y = 100 gives 212.5 and so 213, the width 22 gives 39.875 and so 40, and the height
    // 11 gives 23.375 and so 23.
    const S_CASE cases[] = {
        // The platform's own base units of its 9-point UI font: 6 x 12.
        {{6.0, 12.0}, {21, 100, 22, 11}, {32, 150, 33, 17}},  // 31.5 and 16.5 round up
        {{6.0, 12.0}, {0, 0, 4, 8}, {0, 0, 6, 12}},
        {{7.25, 17.0}, {21, 100, 22, 11}, {38, 213, 40, 23}},
        {{13.0, 26.0}, {195, 180, 1, 1}, {634, 585, 3, 3}},
    };
    for (const S_CASE& c : cases) {
        EXPECT_EQ(ui::DialogRectToPixels(c.rect, c.base), c.pixels);
    }
    // Negative offsets need a check of their own, because adding a half and taking the floor would
    // give -4 here.
    EXPECT_EQ(ui::DialogUnitsToPixelsX(-3, {6.0, 12.0}), -5);  // -4.5 rounds away from zero
}

}  // namespace
