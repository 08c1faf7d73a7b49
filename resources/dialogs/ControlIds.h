// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every dialog template id, control id and icon id of the main program, named once. Like the
// ids of a resource script they live in the global namespace: the IDD_, IDC_ and IDI_ prefixes
// keep them apart. Control ids are unique within one template; templates reuse them.

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_SETTING1 = 101;
inline constexpr int IDD_MAIN = 102;
inline constexpr int IDD_UTILITY = 136;
inline constexpr int IDD_SETTING2 = 138;
inline constexpr int IDD_STATUS = 139;
inline constexpr int IDD_CDCHECK = 140;
inline constexpr int IDD_CDCHECK_PROGRESS = 142;

// Icons.
inline constexpr int IDI_APPLICATION_ICON = 128;

// Template 100, the version information: its OK button carries the dialog manager's IDOK.
inline constexpr int IDC_ABOUT_OK = 1;

// Template 102, the main window.
inline constexpr int IDC_DRIVE_COMBO = 1000;
inline constexpr int IDC_PAGE_TABS = 1001;
inline constexpr int IDC_NOT_CONNECTED = 1051;

// "Save setting to the drive" of both settings templates (101 and 138).
inline constexpr int IDC_SETTING_SAVE = 1006;

// Template 101, " Setting1 ".
inline constexpr int IDC_SETTING1_SYSTEM_GROUP = 1058;
inline constexpr int IDC_SETTING1_PEAK_POWER = 1059;
inline constexpr int IDC_SETTING1_VIDEO_AUDIO = 1060;
inline constexpr int IDC_SETTING1_LED_OFF = 1067;
inline constexpr int IDC_SETTING1_SMOOTH_TRAY = 1081;
inline constexpr int IDC_SETTING1_WRITING_GROUP = 1052;
inline constexpr int IDC_SETTING1_MEDIUM_LIST = 1000;
inline constexpr int IDC_SETTING1_BDR_HIGH_SPEED = 1053;
inline constexpr int IDC_SETTING1_OPTIMUM_SPEED = 1055;
inline constexpr int IDC_SETTING1_WRITE_QUALITY = 1056;               // code 2, BD only
inline constexpr int IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED = 1062;  // code 4
inline constexpr int IDC_SETTING1_SURFACE_QUALITY = 1057;             // code 1
inline constexpr int IDC_SETTING1_OVER_SPEED_PROTECTION = 1083;       // code 3
inline constexpr int IDC_SETTING1_SAVE = IDC_SETTING_SAVE;

// Template 136, " Utility ".
inline constexpr int IDC_UTILITY_RESTORE_DEFAULTS = 1043;

// Template 138, " Setting2 ".
inline constexpr int IDC_SETTING2_MODE_GROUP = 1037;
inline constexpr int IDC_SETTING2_MODE_LIST = 1000;
inline constexpr int IDC_SETTING2_PERSISTENT_QUIET = 1003;
inline constexpr int IDC_SETTING2_QUIET = 1004;
inline constexpr int IDC_SETTING2_PERFORMANCE = 1005;
inline constexpr int IDC_SETTING2_AMBRISA_GROUP = 1044;
inline constexpr int IDC_SETTING2_AMBRISA_ON = 1007;
inline constexpr int IDC_SETTING2_PERFECT_MODE = 1008;
inline constexpr int IDC_SETTING2_MASTER_MODE = 1009;
inline constexpr int IDC_SETTING2_REAL_TIME = 1010;
inline constexpr int IDC_SETTING2_SAVE = IDC_SETTING_SAVE;

// Template 139, " Status ".
inline constexpr int IDC_STATUS_CLEAR = 1013;
inline constexpr int IDC_STATUS_INDICATOR = 1022;
inline constexpr int IDC_STATUS_SECTOR_COUNT = 1046;
inline constexpr int IDC_STATUS_QUALITY_WORD = 1065;
inline constexpr int IDC_STATUS_DISC_GROUP = 1068;
inline constexpr int IDC_STATUS_SECTOR_COUNT_LABEL = 1069;
inline constexpr int IDC_STATUS_TIME_LABEL = 1070;
inline constexpr int IDC_STATUS_ROW1_LABEL = 1071;
inline constexpr int IDC_STATUS_ROW3_LABEL = 1072;
inline constexpr int IDC_STATUS_ROW4_LABEL = 1073;
inline constexpr int IDC_STATUS_ROW5_LABEL = 1074;
inline constexpr int IDC_STATUS_ROW1_VALUE = 1075;
inline constexpr int IDC_STATUS_ROW4_VALUE = 1076;
inline constexpr int IDC_STATUS_ROW5_VALUE = 1077;
inline constexpr int IDC_STATUS_ROW3_VALUE = 1078;
inline constexpr int IDC_STATUS_INDICATOR_LABEL = 1079;
inline constexpr int IDC_STATUS_LAST_TIME = 1080;
inline constexpr int IDC_STATUS_ROW2_LABEL = 1085;
inline constexpr int IDC_STATUS_ROW2_VALUE = 1086;
inline constexpr int IDC_STATUS_SPEED_LIMIT = 1087;

// Template 140, " CD Check ".
inline constexpr int IDC_CDCHECK_START = 1013;
inline constexpr int IDC_CDCHECK_PICTURE = 1088;
inline constexpr int IDC_CDCHECK_FULL = 1089;
inline constexpr int IDC_CDCHECK_QUICK = 1090;
inline constexpr int IDC_CDCHECK_REPORT = 1096;

// Template 142, "Check audio CD".
inline constexpr int IDC_INSPECTION_BUTTON = 1013;
inline constexpr int IDC_INSPECTION_PROGRESS = 1091;
inline constexpr int IDC_INSPECTION_MESSAGE = 1092;
inline constexpr int IDC_INSPECTION_PICTURE = 1094;
inline constexpr int IDC_INSPECTION_TIME = 1095;
