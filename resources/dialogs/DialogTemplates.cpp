#include "resources/dialogs/DialogTemplates.h"

#include <algorithm>
#include <array>

namespace resources {
namespace {

using enum ControlKind;

constexpr std::uint32_t kButton = CTL_TABSTOP;
constexpr std::uint32_t kFirstOfGroup = CTL_GROUP | CTL_TABSTOP;
constexpr std::uint32_t kDropList = CTL_VSCROLL | CTL_TABSTOP;
constexpr std::uint32_t kValueEdit = CTL_READONLY | CTL_RIGHT | CTL_NOBORDER | CTL_AUTOSCROLL;
constexpr std::uint32_t kPopupDialog = DLG_POPUP | DLG_CAPTION | DLG_SYSMENU | DLG_MODALFRAME;

// clang-format off
// Version information.
constexpr S_DIALOG_CONTROL kAboutControls[] = {
    {kNoControlId, Icon, 0, {14, 14, 21, 20}, "", "", {}, 128},
    {kNoControlId, StaticLeft, 0, {43, 14, 131, 8},
     "Halvern BD Drive Utility, Version 1, 2, 0, 002",
     "Halvern BD Drive Utility バージョン 1, 2, 0, 002"},
    {kNoControlId, StaticLeft, 0, {43, 26, 166, 8},
     "Copyright (C) Halvern Corporation.", "Copyright (C) Halvern Corporation."},
    {kNoControlId, StaticLeft, 0, {43, 38, 166, 8},
     "Drive utility for VKD-M07 / VKD-M09 series",
     "VKD-M07 / VKD-M09 シリーズ用ドライブユーティリティ"},
    {1, DefPushButton, kFirstOfGroup, {159, 47, 50, 14}, "OK", "OK"},
};

// " Setting1 ": writing and system settings.
constexpr S_DIALOG_CONTROL kSetting1Controls[] = {
    {1058, GroupBox, 0, {5, 7, 181, 68}, "System Setting", "システム設定"},
    {1059, AutoCheckBox, kButton, {15, 18, 141, 11}, "Peak Power Reducer",
     "ピークパワーリデューサー"},
    {1060, AutoCheckBox, kButton, {15, 32, 147, 11}, "Video and Audio Mode",
     "ビデオ・オーディオモード"},
    {1067, AutoCheckBox, kButton, {15, 46, 106, 11}, "LED OFF", "LED 消灯"},
    {1081, AutoCheckBox, kButton, {15, 60, 147, 10},
     "The smooth tray loading mode", "スムーズトレイローディングモード"},
    {1052, GroupBox, 0, {5, 84, 181, 110}, "Writing Mode Setting", "書き込みモード設定"},
    {1000, ComboDropDownList, kDropList, {12, 96, 156, 30}, "", ""},
    {1053, AutoCheckBox, kButton, {16, 112, 118, 11},
     "BD-R high speed recording mode", "BD-R 高速記録モード"},
    {1055, AutoCheckBox, kButton, {16, 125, 136, 11},
     "Optimum Writing Speed Feature Setting On", "最適書き込み速度機能 ON"},
    {1056, AutoRadioButton, kFirstOfGroup, {21, 139, 153, 11},
     "Write Quality Mode ON", "書き込み品質モード ON"},
    {1062, AutoRadioButton, 0, {21, 151, 156, 11},
     "Disc Record Surface Quality Mode(High Speed)", "ディスク記録面品質モード(高速)"},
    {1057, AutoRadioButton, 0, {21, 164, 156, 11},
     "Disc Record Surface Quality Mode", "ディスク記録面品質モード"},
    {1083, AutoRadioButton, 0, {21, 177, 159, 10}, "Over speed protection mode",
     "オーバースピード保護モード"},
    {1006, AutoCheckBox, kFirstOfGroup, {12, 200, 118, 11},
     "Save setting to the drive", "設定をドライブに保存する"},
};

// Main window.
constexpr S_DIALOG_CONTROL kMainControls[] = {
    {1000, ComboDropDownList, CTL_SORTED | kDropList, {7, 7, 197, 43}, "", ""},
    {1001, TabControl, CTL_OWNERDRAW | CTL_FIXEDWIDTH | CTL_MULTILINE | CTL_FOCUSONDOWN | kButton,
     {7, 33, 197, 235}, "", ""},
    {1051, StaticLeft, CTL_HIDDEN, {27, 81, 150, 45},
     "The drive is not connected.", "ドライブが接続されていません。"},
};

// " Utility ".
constexpr S_DIALOG_CONTROL kUtilityControls[] = {
    {1043, PushButton, kButton, {12, 15, 99, 14}, "Restore Factory Default",
     "工場出荷時設定に戻す"},
};

// " Setting2 ": reading settings.
constexpr S_DIALOG_CONTROL kSetting2Controls[] = {
    {1037, GroupBox, 0, {5, 7, 181, 73}, "Reading Mode Setting", "読み込みモード設定"},
    {1000, ComboDropDownList, kDropList, {21, 19, 144, 30}, "", ""},
    {1003, AutoRadioButton, kFirstOfGroup, {30, 38, 108, 11}, "Persistent Quiet Mode",
     "常時静音モード"},
    {1004, AutoRadioButton, 0, {30, 49, 108, 11}, "Quiet Mode", "静音モード"},
    {1005, AutoRadioButton, 0, {30, 61, 108, 11}, "Performance Mode", "パフォーマンスモード"},
    {1044, GroupBox, 0, {5, 88, 181, 62}, "Ambrisa4+", "Ambrisa4+"},
    {1007, AutoCheckBox, kFirstOfGroup, {21, 100, 22, 11}, " ON", " ON"},
    {1008, AutoRadioButton, kFirstOfGroup, {29, 111, 110, 11}, "Perfect Mode",
     "パーフェクトモード"},
    {1009, AutoRadioButton, 0, {29, 122, 110, 11}, "Master Mode", "マスターモード"},
    {1010, AutoCheckBox, kFirstOfGroup, {29, 134, 86, 11}, "Real Time Ambrisa",
     "リアルタイムAmbrisa"},
    {1006, AutoCheckBox, kButton, {12, 155, 118, 11}, "Save setting to the drive",
     "設定をドライブに保存する"},
};

// " Status ".
constexpr S_DIALOG_CONTROL kStatusControls[] = {
    {kNoControlId, GroupBox, 0, {5, 7, 181, 97}, "Ambrisa", "Ambrisa"},
    {1079, StaticLeft, 0, {13, 25, 75, 17}, "Error Indicator", "エラー表示"},
    {1022, Custom, 0, {102, 24, 78, 12}, "", "", "CErrorIndicator"},
    {1065, StaticRight, 0, {130, 38, 49, 9}, "---", "---"},
    {1069, StaticLeft, 0, {13, 49, 90, 9}, "The number of transfer sector", "転送セクター数"},
    {1046, Edit, kValueEdit, {124, 50, 56, 15}, "", ""},
    {1070, StaticLeft, 0, {13, 68, 90, 9}, "Last transferred time", "最終転送時間"},
    {1080, Edit, kValueEdit, {124, 68, 56, 15}, "", ""},
    {1013, PushButton, kButton, {137, 84, 43, 15}, "Clear", "クリア"},
    {1068, GroupBox, 0, {5, 111, 181, 80}, "Disc Information", "ディスク情報"},
    {1071, StaticLeft, 0, {12, 125, 85, 10}, "---", "---"},
    {1075, StaticRight, 0, {104, 125, 75, 10}, "---", "---"},
    {1085, StaticLeft, 0, {12, 137, 85, 10}, "---", "---"},
    {1086, StaticRight, 0, {104, 137, 75, 10}, "---", "---"},
    {1072, StaticLeft, 0, {12, 149, 85, 10}, "---", "---"},
    {1078, StaticRight, 0, {104, 149, 75, 10}, "---", "---"},
    {1073, StaticLeft, 0, {12, 161, 85, 10}, "---", "---"},
    {1076, StaticRight, 0, {104, 161, 75, 10}, "---", "---"},
    {1074, StaticLeft, 0, {12, 173, 85, 10}, "---", "---"},
    {1077, StaticRight, 0, {104, 173, 75, 10}, "---", "---"},
    {1087, StaticLeft, 0, {6, 194, 177, 8}, "---", "---"},
};

// " CD Check ".
constexpr S_DIALOG_CONTROL kCdCheckControls[] = {
    {1013, PushButton, kButton, {9, 8, 50, 14}, "Start", "開始"},
    {kNoControlId, GroupBox, 0, {68, 1, 144, 25}, "", ""},
    {kNoControlId, StaticLeft, 0, {76, 11, 18, 8}, "Mode", "モード"},
    {1089, AutoRadioButton, kFirstOfGroup, {114, 10, 27, 10}, "Full", "フル"},
    {1090, AutoRadioButton, 0, {151, 10, 33, 10}, "Quick", "クイック"},
    {1088, StaticFrame, CTL_GROUP, {6, 30, 207, 107}, "", ""},
    {1096, RichEdit, CTL_MULTILINE | CTL_READONLY | CTL_VSCROLL | kButton, {6, 141, 207, 58},
     "", ""},
};

// "Check audio CD" progress dialog.
constexpr S_DIALOG_CONTROL kCdCheckProgressControls[] = {
    {1094, StaticFrame, 0, {7, 7, 207, 107}, "", ""},
    {1091, ProgressBar, 0, {7, 119, 208, 11}, "", ""},
    {1092, StaticLeft, 0, {9, 135, 140, 10}, "Track No. X / X", "トラック No. X / X"},
    {1013, PushButton, kButton, {165, 138, 50, 14}, "Cancel", "キャンセル"},
    {1095, StaticLeft, 0, {9, 147, 140, 10}, "(Remaining time XX:XX ...)", "(残り時間 XX:XX ...)"},
};
// clang-format on

constexpr std::array<S_DIALOG_TEMPLATE, 8> kTemplates = {{
    {IDD_ABOUTBOX, kPopupDialog, "Version Information Halvern BD Drive Utilit",
     "Halvern BD Drive Utility のバージョン情報", 218, 68, "MS UI Gothic", 9, kAboutControls},
    {IDD_SETTING1, DLG_CHILD, "", "", 195, 216, "MS UI Gothic", 9, kSetting1Controls},
    {IDD_MAIN, kPopupDialog | DLG_APPWINDOW, "Halvern BD Drive Utility", "Halvern BD Drive Utility",
     211, 275, "MS UI Gothic", 9, kMainControls},
    {IDD_UTILITY, DLG_CHILD, "", "", 214, 164, "MS Shell Dlg", 8, kUtilityControls},
    {IDD_SETTING2, DLG_CHILD, "", "", 195, 180, "MS UI Gothic", 9, kSetting2Controls},
    {IDD_STATUS, DLG_CHILD, "", "", 195, 208, "MS UI Gothic", 9, kStatusControls},
    {IDD_CDCHECK, DLG_CHILD, "", "", 218, 202, "MS Shell Dlg", 8, kCdCheckControls},
    {IDD_CDCHECK_PROGRESS, kPopupDialog, "Check audio CD", "音楽 CD のチェック", 222, 161,
     "MS Shell Dlg", 8, kCdCheckProgressControls},
}};

}  // namespace

const S_DIALOG_CONTROL* S_DIALOG_TEMPLATE::FindControl(int controlId) const {
    if (controlId <= 0) {
        return nullptr;
    }
    const auto found = std::ranges::find(controls, controlId, &S_DIALOG_CONTROL::id);
    return found == controls.end() ? nullptr : &*found;
}

const S_DIALOG_TEMPLATE* FindDialogTemplate(int id) {
    const auto found = std::ranges::find(kTemplates, id, &S_DIALOG_TEMPLATE::id);
    return found == kTemplates.end() ? nullptr : &*found;
}

std::span<const S_DIALOG_TEMPLATE> GetDialogTemplates() {
    return kTemplates;
}

}  // namespace resources
