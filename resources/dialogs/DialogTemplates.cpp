// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dialogs/DialogTemplates.h"

#include <algorithm>
#include <array>

#include "resources/dialogs/ControlIds.h"

namespace resources {
namespace {

using enum ControlKind;

// Keeps the program's dialogs as constant tables and looks rows up in them by id. A caller takes a
// template from FindDialogTemplate or GetDialogTemplates and then asks that template's FindControl
// for a control. Each template row holds a span over one of the control arrays, which own the
// rows. All of it is constexpr data with static storage, so returned pointers and spans stay valid
// for the whole run and no lookup changes any state. The constants from here on bundle style flags
// that the rows share.
constexpr std::uint32_t kButton = kControlTabStop;
// By the dialog resource convention a group runs in row order up to the next row with
// kControlGroup, so moving a row can change which radio buttons exclude each other. In
// kSetting1Controls a group opens at IDC_SETTING1_WRITE_QUALITY, takes in the three radio buttons
// with style 0 after it and ends at the save check box, which opens the next.
constexpr std::uint32_t kFirstOfGroup = kControlGroup | kControlTabStop;
// The same convention counts the dropped list into the height of such a row, so its rectangle may
// overlap the rows below: IDC_SETTING1_MEDIUM_LIST spans y 96 to 126 although the next check box
// starts at 112. Sorting is left out; the drive list adds it itself.
constexpr std::uint32_t kDropList = kControlVScroll | kControlTabStop;
// Carries no kControlTabStop, so the Tab key passes over the two status values that use it.
constexpr std::uint32_t kValueEdit =
    kControlReadOnly | kControlRight | kControlNoBorder | kControlAutoScroll;
// Joins bits 1 to 4, 2 + 4 + 8 + 16 = 30, for the three templates that are windows of their own;
// the main window adds kDialogAppWindow and gets 62. The other five use kDialogChild instead and
// leave their captions empty.
constexpr std::uint32_t kPopupDialog =
    kDialogPopup | kDialogCaption | kDialogSysMenu | kDialogModalFrame;

// clang-format off
// Version information.
constexpr S_DIALOG_CONTROL kAboutControls[] = {
    {kNoControlId, Icon, 0, {14, 14, 21, 20}, "", "", {}, IDI_APPLICATION_ICON},
    {kNoControlId, StaticLeft, 0, {43, 14, 131, 8},
     "Halvern BD Drive Utility, Version 1, 2, 0, 002",
     "Halvern BD Drive Utility バージョン 1, 2, 0, 002"},
    {kNoControlId, StaticLeft, 0, {43, 26, 166, 8},
     "Copyright (C) Halvern Corporation.", "Copyright (C) Halvern Corporation."},
    {kNoControlId, StaticLeft, 0, {43, 38, 166, 8},
     "Drive utility for VKD-M07 / VKD-M09 series",
     "VKD-M07 / VKD-M09 シリーズ用ドライブユーティリティ"},
    {IDC_ABOUT_OK, DefPushButton, kFirstOfGroup, {159, 47, 50, 14}, "OK", "OK"},
};

// " Setting1 ": writing and system settings.
constexpr S_DIALOG_CONTROL kSetting1Controls[] = {
    {IDC_SETTING1_SYSTEM_GROUP, GroupBox, 0, {5, 7, 181, 68}, "System Setting", "システム設定"},
    {IDC_SETTING1_PEAK_POWER, AutoCheckBox, kButton, {15, 18, 141, 11}, "Peak Power Reducer",
     "ピークパワーリデューサー"},
    {IDC_SETTING1_VIDEO_AUDIO, AutoCheckBox, kButton, {15, 32, 147, 11}, "Video and Audio Mode",
     "ビデオ・オーディオモード"},
    {IDC_SETTING1_LED_OFF, AutoCheckBox, kButton, {15, 46, 106, 11}, "LED OFF", "LED 消灯"},
    {IDC_SETTING1_SMOOTH_TRAY, AutoCheckBox, kButton, {15, 60, 147, 10},
     "The smooth tray loading mode", "スムーズトレイローディングモード"},
    {IDC_SETTING1_WRITING_GROUP, GroupBox, 0, {5, 84, 181, 110}, "Writing Mode Setting", "書き込みモード設定"},
    {IDC_SETTING1_MEDIUM_LIST, ComboDropDownList, kDropList, {12, 96, 156, 30}, "", ""},
    {IDC_SETTING1_BDR_HIGH_SPEED, AutoCheckBox, kButton, {16, 112, 118, 11},
     "BD-R high speed recording mode", "BD-R 高速記録モード"},
    {IDC_SETTING1_OPTIMUM_SPEED, AutoCheckBox, kButton, {16, 125, 136, 11},
     "Optimum Writing Speed Feature Setting On", "最適書き込み速度機能 ON"},
    {IDC_SETTING1_WRITE_QUALITY, AutoRadioButton, kFirstOfGroup, {21, 139, 153, 11},
     "Write Quality Mode ON", "書き込み品質モード ON"},
    {IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED, AutoRadioButton, 0, {21, 151, 156, 11},
     "Disc Record Surface Quality Mode(High Speed)", "ディスク記録面品質モード(高速)"},
    {IDC_SETTING1_SURFACE_QUALITY, AutoRadioButton, 0, {21, 164, 156, 11},
     "Disc Record Surface Quality Mode", "ディスク記録面品質モード"},
    {IDC_SETTING1_OVER_SPEED_PROTECTION, AutoRadioButton, 0, {21, 177, 159, 10}, "Over speed protection mode",
     "オーバースピード保護モード"},
    {IDC_SETTING_SAVE, AutoCheckBox, kFirstOfGroup, {12, 200, 118, 11},
     "Save setting to the drive", "設定をドライブに保存する"},
};

// Main window.
constexpr S_DIALOG_CONTROL kMainControls[] = {
    {IDC_DRIVE_COMBO, ComboDropDownList, kControlSorted | kDropList, {7, 7, 197, 43}, "", ""},
    {IDC_PAGE_TABS, TabControl, kControlOwnerDraw | kControlFixedWidth | kControlMultiline | kControlFocusOnDown | kButton,
     {7, 33, 197, 235}, "", ""},
    {IDC_NOT_CONNECTED, StaticLeft, kControlHidden, {27, 81, 150, 45},
     "The drive is not connected.", "ドライブが接続されていません。"},
};

// " Utility ".
constexpr S_DIALOG_CONTROL kUtilityControls[] = {
    {IDC_UTILITY_RESTORE_DEFAULTS, PushButton, kButton, {12, 15, 99, 14}, "Restore Factory Default",
     "工場出荷時設定に戻す"},
};

// " Setting2 ": reading settings.
constexpr S_DIALOG_CONTROL kSetting2Controls[] = {
    {IDC_SETTING2_MODE_GROUP, GroupBox, 0, {5, 7, 181, 73}, "Reading Mode Setting", "読み込みモード設定"},
    {IDC_SETTING2_MODE_LIST, ComboDropDownList, kDropList, {21, 19, 144, 30}, "", ""},
    {IDC_SETTING2_PERSISTENT_QUIET, AutoRadioButton, kFirstOfGroup, {30, 38, 108, 11}, "Persistent Quiet Mode",
     "常時静音モード"},
    {IDC_SETTING2_QUIET, AutoRadioButton, 0, {30, 49, 108, 11}, "Quiet Mode", "静音モード"},
    {IDC_SETTING2_PERFORMANCE, AutoRadioButton, 0, {30, 61, 108, 11}, "Performance Mode", "パフォーマンスモード"},
    {IDC_SETTING2_AMBRISA_GROUP, GroupBox, 0, {5, 88, 181, 62}, "Ambrisa4+", "Ambrisa4+"},
    {IDC_SETTING2_AMBRISA_ON, AutoCheckBox, kFirstOfGroup | kControlNamedWithGroup, {21, 100, 22, 11}, " ON", " ON"},
    {IDC_SETTING2_PERFECT_MODE, AutoRadioButton, kFirstOfGroup, {29, 111, 110, 11}, "Perfect Mode",
     "パーフェクトモード"},
    {IDC_SETTING2_MASTER_MODE, AutoRadioButton, 0, {29, 122, 110, 11}, "Master Mode", "マスターモード"},
    {IDC_SETTING2_REAL_TIME, AutoCheckBox, kFirstOfGroup, {29, 134, 86, 11}, "Real Time Ambrisa",
     "リアルタイムAmbrisa"},
    {IDC_SETTING_SAVE, AutoCheckBox, kButton, {12, 155, 118, 11}, "Save setting to the drive",
     "設定をドライブに保存する"},
};

// " Status ".
constexpr S_DIALOG_CONTROL kStatusControls[] = {
    {kNoControlId, GroupBox, 0, {5, 7, 181, 97}, "Ambrisa", "Ambrisa"},
    {IDC_STATUS_INDICATOR_LABEL, StaticLeft, 0, {13, 25, 75, 17}, "Error Indicator", "エラー表示"},
    {IDC_STATUS_INDICATOR, Custom, 0, {102, 24, 78, 12}, "", "", "CErrorIndicator"},
    {IDC_STATUS_QUALITY_WORD, StaticRight, 0, {130, 38, 49, 9}, "---", "---"},
    {IDC_STATUS_SECTOR_COUNT_LABEL, StaticLeft, 0, {13, 49, 90, 9}, "The number of transfer sector", "転送セクター数"},
    {IDC_STATUS_SECTOR_COUNT, Edit, kValueEdit, {124, 50, 56, 15}, "", ""},
    {IDC_STATUS_TIME_LABEL, StaticLeft, 0, {13, 68, 90, 9}, "Last transferred time", "最終転送時間"},
    {IDC_STATUS_LAST_TIME, Edit, kValueEdit, {124, 68, 56, 15}, "", ""},
    {IDC_STATUS_CLEAR, PushButton, kButton, {137, 84, 43, 15}, "Clear", "クリア"},
    {IDC_STATUS_DISC_GROUP, GroupBox, 0, {5, 111, 181, 80}, "Disc Information", "ディスク情報"},
    {IDC_STATUS_ROW1_LABEL, StaticLeft, 0, {12, 125, 85, 10}, "---", "---"},
    {IDC_STATUS_ROW1_VALUE, StaticRight, 0, {104, 125, 75, 10}, "---", "---"},
    {IDC_STATUS_ROW2_LABEL, StaticLeft, 0, {12, 137, 85, 10}, "---", "---"},
    {IDC_STATUS_ROW2_VALUE, StaticRight, 0, {104, 137, 75, 10}, "---", "---"},
    {IDC_STATUS_ROW3_LABEL, StaticLeft, 0, {12, 149, 85, 10}, "---", "---"},
    {IDC_STATUS_ROW3_VALUE, StaticRight, 0, {104, 149, 75, 10}, "---", "---"},
    {IDC_STATUS_ROW4_LABEL, StaticLeft, 0, {12, 161, 85, 10}, "---", "---"},
    {IDC_STATUS_ROW4_VALUE, StaticRight, 0, {104, 161, 75, 10}, "---", "---"},
    {IDC_STATUS_ROW5_LABEL, StaticLeft, 0, {12, 173, 85, 10}, "---", "---"},
    {IDC_STATUS_ROW5_VALUE, StaticRight, 0, {104, 173, 75, 10}, "---", "---"},
    {IDC_STATUS_SPEED_LIMIT, StaticLeft, 0, {6, 194, 177, 8}, "---", "---"},
};

// " CD Check ".
constexpr S_DIALOG_CONTROL kCdCheckControls[] = {
    {IDC_CDCHECK_START, PushButton, kButton, {9, 8, 50, 14}, "Start", "開始"},
    {kNoControlId, GroupBox, 0, {68, 1, 144, 25}, "", ""},
    {kNoControlId, StaticLeft, 0, {76, 11, 18, 8}, "Mode", "モード"},
    {IDC_CDCHECK_FULL, AutoRadioButton, kFirstOfGroup, {114, 10, 27, 10}, "Full", "フル"},
    {IDC_CDCHECK_QUICK, AutoRadioButton, 0, {151, 10, 33, 10}, "Quick", "クイック"},
    {IDC_CDCHECK_PICTURE, StaticFrame, kControlGroup, {6, 30, 207, 107}, "", ""},
    {IDC_CDCHECK_REPORT, RichEdit, kControlMultiline | kControlReadOnly | kControlVScroll | kButton, {6, 141, 207, 58},
     "", ""},
};

// "Check audio CD" progress dialog.
constexpr S_DIALOG_CONTROL kCdCheckProgressControls[] = {
    {IDC_INSPECTION_PICTURE, StaticFrame, 0, {7, 7, 207, 107}, "", ""},
    {IDC_INSPECTION_PROGRESS, ProgressBar, 0, {7, 119, 208, 11}, "", ""},
    {IDC_INSPECTION_MESSAGE, StaticLeft, 0, {9, 135, 140, 10}, "Track No. X / X", "トラック No. X / X"},
    {IDC_INSPECTION_BUTTON, PushButton, kButton, {165, 138, 50, 14}, "Cancel", "キャンセル"},
    {IDC_INSPECTION_TIME, StaticLeft, 0, {9, 147, 140, 10}, "(Remaining time XX:XX ...)", "(残り時間 XX:XX ...)"},
};
// clang-format on

constexpr std::array<S_DIALOG_TEMPLATE, 8> kTemplates = {{
    {IDD_ABOUTBOX, kPopupDialog, "Version Information Halvern BD Drive Utilit",
     "Halvern BD Drive Utility のバージョン情報", 218, 68, "MS UI Gothic", 9, kAboutControls},
    {IDD_SETTING1, kDialogChild, "", "", 195, 216, "MS UI Gothic", 9, kSetting1Controls},
    {IDD_MAIN, kPopupDialog | kDialogAppWindow, "Halvern BD Drive Utility",
     "Halvern BD Drive Utility", 211, 275, "MS UI Gothic", 9, kMainControls},
    {IDD_UTILITY, kDialogChild, "", "", 214, 164, "MS Shell Dlg", 8, kUtilityControls},
    {IDD_SETTING2, kDialogChild, "", "", 195, 180, "MS UI Gothic", 9, kSetting2Controls},
    {IDD_STATUS, kDialogChild, "", "", 195, 208, "MS UI Gothic", 9, kStatusControls},
    {IDD_CDCHECK, kDialogChild, "", "", 218, 202, "MS Shell Dlg", 8, kCdCheckControls},
    {IDD_CDCHECK_PROGRESS, kPopupDialog, "Check audio CD", "音楽 CD のチェック", 222, 161,
     "MS Shell Dlg", 8, kCdCheckProgressControls},
}};

}  // namespace

// Searches only this template's rows, because templates reuse ids: 1013 gives the Clear button in
// the status template but the Start button in the CD check template. With a repeated id the first
// row would win.
const S_DIALOG_CONTROL* S_DIALOG_TEMPLATE::FindControl(int controlId) const {
    // Needed because unaddressed controls share kNoControlId: without this test a search for -1 in
    // the version information would match and return its icon row.
    if (controlId <= 0) {
        return nullptr;
    }
    const auto found = std::ranges::find(controls, controlId, &S_DIALOG_CONTROL::id);
    // The end test must come first, since the end iterator must not be dereferenced. The result
    // points at the row in its static array, so it stays valid even after a copy of the template
    // is gone.
    return found == controls.end() ? nullptr : &*found;
}

// Needs no guard for ids of 0 and below, as the ids in kTemplates are all positive and such an id
// just finds nothing. The same goes for a gap such as 141, so callers must be ready for nullptr.
const S_DIALOG_TEMPLATE* FindDialogTemplate(int id) {
    // Compares row by row, so the lookup does not depend on the table being sorted.
    const auto found = std::ranges::find(kTemplates, id, &S_DIALOG_TEMPLATE::id);
    return found == kTemplates.end() ? nullptr : &*found;
}

// The ascending order promised to callers comes only from how the rows of kTemplates are written;
// nothing here sorts them. A new template must go in at the place of its id, and the array size of
// 8 must grow with it, or the extra row does not compile. A size above the number of rows would
// leave a blank row with id 0 at the end.
std::span<const S_DIALOG_TEMPLATE> GetDialogTemplates() {
    return kTemplates;
}

}  // namespace resources
