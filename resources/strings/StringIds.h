// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every string id of the main program's string tables, named once. Like the ids of a resource
// script they live in the global namespace: the IDS_ prefix keeps them apart.
#include <cstdint>

// Menu entries of the main window.
inline constexpr std::uint32_t IDS_ABOUTBOX = 101;  // "Version Information ...(&A)..."
inline constexpr std::uint32_t IDS_HELP = 236;      // "HELP"

// A single blank, shown where a text is cleared.
inline constexpr std::uint32_t IDS_BLANK = 103;

// CD check page, progress dialog and report.
inline constexpr std::uint32_t IDS_TRACK_LINE = 122;            // "\r\n  Track %02d \t: "
inline constexpr std::uint32_t IDS_INSPECTION_FINISHED = 123;   // "Checking was finished."
inline constexpr std::uint32_t IDS_INSPECTION_TRACK = 124;      // "Track No. %d / %d"
inline constexpr std::uint32_t IDS_INSPECTION_OK = 125;         // "OK"
inline constexpr std::uint32_t IDS_INSPECTION_CANCEL = 126;     // "Cancel"
inline constexpr std::uint32_t IDS_LETTER_D = 127;              // "D"
inline constexpr std::uint32_t IDS_CDCHECK_CANCELED = 128;      // "Checking was canceled."
inline constexpr std::uint32_t IDS_LETTER_C = 144;              // "C"
inline constexpr std::uint32_t IDS_INSPECTION_INSERT = 155;     // "Insert audio CD."
inline constexpr std::uint32_t IDS_INSPECTION_READING = 156;    // "Reading disc information..."
inline constexpr std::uint32_t IDS_INSPECTION_REMAINING = 157;  // "(Remaining time %02d:%02d ...)"
inline constexpr std::uint32_t IDS_INSPECTION_CANCELED = 158;   // "Checking was canceled."
inline constexpr std::uint32_t IDS_INSPECTION_UNAVAILABLE = 159;  // "This disc is not available."
inline constexpr std::uint32_t IDS_CONDITION_BAD = 161;
inline constexpr std::uint32_t IDS_CONDITION_LOW = 163;
inline constexpr std::uint32_t IDS_CONDITION_NORMAL = 164;
inline constexpr std::uint32_t IDS_TIP_CDCHECK_START = 165;  // "Starts checking audio CD."
inline constexpr std::uint32_t IDS_CONDITION_GOOD = 172;
inline constexpr std::uint32_t IDS_LETTER_B = 173;           // "B"
inline constexpr std::uint32_t IDS_LETTER_A = 174;           // "A"
inline constexpr std::uint32_t IDS_TIP_CDCHECK_FULL = 175;   // "Checks entire disc."
inline constexpr std::uint32_t IDS_TIP_CDCHECK_QUICK = 225;  // "Checks disc quickly."
inline constexpr std::uint32_t IDS_RESULT_PREFIX = 229;      // "Result : "
inline constexpr std::uint32_t IDS_LEVEL_A = 230;            // "Level A"
inline constexpr std::uint32_t IDS_LEVEL_B = 231;            // "Level B"
inline constexpr std::uint32_t IDS_LEVEL_C = 241;            // "Level C"
inline constexpr std::uint32_t IDS_LEVEL_D = 242;            // "Level D"

// Reading settings page.
inline constexpr std::uint32_t IDS_TIP_AMBRISA_ON = 134;
inline constexpr std::uint32_t IDS_TIP_PERFECT_MODE = 135;
inline constexpr std::uint32_t IDS_TIP_MASTER_MODE = 136;
inline constexpr std::uint32_t IDS_DISABLE_REAL_TIME = 137;
inline constexpr std::uint32_t IDS_ENABLE_QUIET_FEATURE = 213;
inline constexpr std::uint32_t IDS_TIP_REAL_TIME = 221;
inline constexpr std::uint32_t IDS_SELECTION_OFF = 232;            // "OFF"
inline constexpr std::uint32_t IDS_SELECTION_QUIET_FEATURE = 233;  // "Advanced Quiet Drive Feature"
inline constexpr std::uint32_t IDS_SELECTION_HIGH_SPEED = 234;     // "High speed data read mode"
inline constexpr std::uint32_t IDS_TIP_PERSISTENT_QUIET = 1003;
inline constexpr std::uint32_t IDS_TIP_QUIET = 1004;
inline constexpr std::uint32_t IDS_TIP_PERFORMANCE = 1005;

// Utility page.
inline constexpr std::uint32_t IDS_RESET_CONFIRMATION = 145;
inline constexpr std::uint32_t IDS_TIP_RESET = 146;

// Writing settings page.
inline constexpr std::uint32_t IDS_TIP_PEAK_POWER = 205;
inline constexpr std::uint32_t IDS_TIP_VIDEO_AUDIO = 206;
inline constexpr std::uint32_t IDS_TIP_LED_OFF = 207;
inline constexpr std::uint32_t IDS_TIP_BDR_HIGH_SPEED = 208;
inline constexpr std::uint32_t IDS_TIP_WRITE_QUALITY = 209;
inline constexpr std::uint32_t IDS_TIP_SURFACE_QUALITY = 210;
inline constexpr std::uint32_t IDS_BD_WRITE_SETTING = 227;   // "BD Write Setting"
inline constexpr std::uint32_t IDS_DVD_WRITE_SETTING = 228;  // "DVD Write Setting"
inline constexpr std::uint32_t IDS_TIP_OVER_SPEED_PROTECTION = 239;
inline constexpr std::uint32_t IDS_TIP_SURFACE_QUALITY_HIGH_SPEED = 1012;

// Status page.
inline constexpr std::uint32_t IDS_NO_DISC = 139;           // "No disc is found."
inline constexpr std::uint32_t IDS_QUALITY_PERFECT = 166;   // "Perfect"
inline constexpr std::uint32_t IDS_QUALITY_BETTER = 167;    // "Better"
inline constexpr std::uint32_t IDS_QUALITY_GOOD = 168;      // "Good"
inline constexpr std::uint32_t IDS_QUALITY_NOT_GOOD = 169;  // "Not Good"
inline constexpr std::uint32_t IDS_QUALITY_BAD = 170;       // "Bad"
inline constexpr std::uint32_t IDS_QUALITY_FATAL = 171;     // "Fatal"
inline constexpr std::uint32_t IDS_DISC_TYPE = 176;         // "Disc Type"
inline constexpr std::uint32_t IDS_SESSION_COUNT = 177;     // "Number of session/border"
inline constexpr std::uint32_t IDS_TRACK_COUNT = 178;       // "Number of track"
inline constexpr std::uint32_t IDS_DISC_STATUS = 179;       // "Disc Status"
inline constexpr std::uint32_t IDS_ERROR_INDICATOR = 203;   // "Error Indicator"
inline constexpr std::uint32_t IDS_NO_REAL_TIME_AMBRISA = 204;
inline constexpr std::uint32_t IDS_TIP_INDICATOR = 220;
inline constexpr std::uint32_t IDS_TIP_SECTOR_COUNT = 222;
inline constexpr std::uint32_t IDS_TIP_LAST_TIME = 223;
inline constexpr std::uint32_t IDS_TIP_CLEAR = 224;
inline constexpr std::uint32_t IDS_MID = 235;  // "MID"
inline constexpr std::uint32_t IDS_SPEED_LIMIT = 240;

// Names of the media.
inline constexpr std::uint32_t IDS_DISC_CD_ROM = 180;
inline constexpr std::uint32_t IDS_DISC_CD_R = 181;
inline constexpr std::uint32_t IDS_DISC_CD_RW = 182;
inline constexpr std::uint32_t IDS_DISC_DVD_ROM_SINGLE = 183;
inline constexpr std::uint32_t IDS_DISC_DVD_ROM_DUAL = 184;
inline constexpr std::uint32_t IDS_DISC_DVD_RW = 185;
inline constexpr std::uint32_t IDS_DISC_DVD_R_SINGLE = 186;
inline constexpr std::uint32_t IDS_DISC_DVD_R_395GB_SINGLE = 187;  // "DVD-R 3.95GB Single"
inline constexpr std::uint32_t IDS_DISC_DVD_PLUS_RW = 188;
inline constexpr std::uint32_t IDS_DISC_DVD_PLUS_R_SINGLE = 189;
inline constexpr std::uint32_t IDS_DISC_DVD_R_DUAL = 190;
inline constexpr std::uint32_t IDS_DISC_DVD_PLUS_R_DUAL = 191;
inline constexpr std::uint32_t IDS_DISC_DVD_RAM = 192;
inline constexpr std::uint32_t IDS_DISC_BD_ROM_SINGLE = 193;
inline constexpr std::uint32_t IDS_DISC_BD_ROM_DUAL = 194;
inline constexpr std::uint32_t IDS_DISC_BD_RE_SINGLE = 195;
inline constexpr std::uint32_t IDS_DISC_BD_RE_TRIPLE = 196;
inline constexpr std::uint32_t IDS_DISC_BD_RE_DUAL = 197;
inline constexpr std::uint32_t IDS_DISC_BD_R_SINGLE = 198;
inline constexpr std::uint32_t IDS_DISC_BD_R_DUAL = 199;
inline constexpr std::uint32_t IDS_DISC_BD_R_TRIPLE = 200;
inline constexpr std::uint32_t IDS_DISC_BD_R_QUADRUPLE = 201;
inline constexpr std::uint32_t IDS_DISC_UNKNOWN = 202;

// Disc status texts.
inline constexpr std::uint32_t IDS_DISC_READ_ONLY = 214;
inline constexpr std::uint32_t IDS_DISC_BLANK = 215;
inline constexpr std::uint32_t IDS_DISC_FINALIZED = 217;
inline constexpr std::uint32_t IDS_DISC_WRITABLE = 218;
inline constexpr std::uint32_t IDS_DISC_CANNOT_WRITE = 219;

// Words of our own command line's text output.
inline constexpr std::uint32_t IDS_CLI_FAMILY = 2001;    // "family"
inline constexpr std::uint32_t IDS_CLI_CD_CHECK = 2002;  // "CD check"
inline constexpr std::uint32_t IDS_CLI_YES = 2003;       // "yes"
inline constexpr std::uint32_t IDS_CLI_NO = 2004;        // "no"

// What assistive tools read of the windows beyond their texts.
inline constexpr std::uint32_t IDS_A11Y_INDICATOR_LEVEL = 2101;  // "%d of %d" (lit segments)
inline constexpr std::uint32_t IDS_A11Y_DISC_PICTURE = 2102;     // "Disc picture"

// Every id above, ascending: the ids both string tables must hold.
inline constexpr std::uint32_t kAllStringIds[] = {
    IDS_ABOUTBOX,
    IDS_BLANK,
    IDS_TRACK_LINE,
    IDS_INSPECTION_FINISHED,
    IDS_INSPECTION_TRACK,
    IDS_INSPECTION_OK,
    IDS_INSPECTION_CANCEL,
    IDS_LETTER_D,
    IDS_CDCHECK_CANCELED,
    IDS_TIP_AMBRISA_ON,
    IDS_TIP_PERFECT_MODE,
    IDS_TIP_MASTER_MODE,
    IDS_DISABLE_REAL_TIME,
    IDS_NO_DISC,
    IDS_LETTER_C,
    IDS_RESET_CONFIRMATION,
    IDS_TIP_RESET,
    IDS_INSPECTION_INSERT,
    IDS_INSPECTION_READING,
    IDS_INSPECTION_REMAINING,
    IDS_INSPECTION_CANCELED,
    IDS_INSPECTION_UNAVAILABLE,
    IDS_CONDITION_BAD,
    IDS_CONDITION_LOW,
    IDS_CONDITION_NORMAL,
    IDS_TIP_CDCHECK_START,
    IDS_QUALITY_PERFECT,
    IDS_QUALITY_BETTER,
    IDS_QUALITY_GOOD,
    IDS_QUALITY_NOT_GOOD,
    IDS_QUALITY_BAD,
    IDS_QUALITY_FATAL,
    IDS_CONDITION_GOOD,
    IDS_LETTER_B,
    IDS_LETTER_A,
    IDS_TIP_CDCHECK_FULL,
    IDS_DISC_TYPE,
    IDS_SESSION_COUNT,
    IDS_TRACK_COUNT,
    IDS_DISC_STATUS,
    IDS_DISC_CD_ROM,
    IDS_DISC_CD_R,
    IDS_DISC_CD_RW,
    IDS_DISC_DVD_ROM_SINGLE,
    IDS_DISC_DVD_ROM_DUAL,
    IDS_DISC_DVD_RW,
    IDS_DISC_DVD_R_SINGLE,
    IDS_DISC_DVD_R_395GB_SINGLE,
    IDS_DISC_DVD_PLUS_RW,
    IDS_DISC_DVD_PLUS_R_SINGLE,
    IDS_DISC_DVD_R_DUAL,
    IDS_DISC_DVD_PLUS_R_DUAL,
    IDS_DISC_DVD_RAM,
    IDS_DISC_BD_ROM_SINGLE,
    IDS_DISC_BD_ROM_DUAL,
    IDS_DISC_BD_RE_SINGLE,
    IDS_DISC_BD_RE_TRIPLE,
    IDS_DISC_BD_RE_DUAL,
    IDS_DISC_BD_R_SINGLE,
    IDS_DISC_BD_R_DUAL,
    IDS_DISC_BD_R_TRIPLE,
    IDS_DISC_BD_R_QUADRUPLE,
    IDS_DISC_UNKNOWN,
    IDS_ERROR_INDICATOR,
    IDS_NO_REAL_TIME_AMBRISA,
    IDS_TIP_PEAK_POWER,
    IDS_TIP_VIDEO_AUDIO,
    IDS_TIP_LED_OFF,
    IDS_TIP_BDR_HIGH_SPEED,
    IDS_TIP_WRITE_QUALITY,
    IDS_TIP_SURFACE_QUALITY,
    IDS_ENABLE_QUIET_FEATURE,
    IDS_DISC_READ_ONLY,
    IDS_DISC_BLANK,
    IDS_DISC_FINALIZED,
    IDS_DISC_WRITABLE,
    IDS_DISC_CANNOT_WRITE,
    IDS_TIP_INDICATOR,
    IDS_TIP_REAL_TIME,
    IDS_TIP_SECTOR_COUNT,
    IDS_TIP_LAST_TIME,
    IDS_TIP_CLEAR,
    IDS_TIP_CDCHECK_QUICK,
    IDS_BD_WRITE_SETTING,
    IDS_DVD_WRITE_SETTING,
    IDS_RESULT_PREFIX,
    IDS_LEVEL_A,
    IDS_LEVEL_B,
    IDS_SELECTION_OFF,
    IDS_SELECTION_QUIET_FEATURE,
    IDS_SELECTION_HIGH_SPEED,
    IDS_MID,
    IDS_HELP,
    IDS_TIP_OVER_SPEED_PROTECTION,
    IDS_SPEED_LIMIT,
    IDS_LEVEL_C,
    IDS_LEVEL_D,
    IDS_TIP_PERSISTENT_QUIET,
    IDS_TIP_QUIET,
    IDS_TIP_PERFORMANCE,
    IDS_TIP_SURFACE_QUALITY_HIGH_SPEED,
    IDS_CLI_FAMILY,
    IDS_CLI_CD_CHECK,
    IDS_CLI_YES,
    IDS_CLI_NO,
    IDS_A11Y_INDICATOR_LEVEL,
    IDS_A11Y_DISC_PICTURE,
};
