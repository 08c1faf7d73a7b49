// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixed texts and paths of the installer launcher.
#include <cstdint>
#include <string_view>

namespace launcher {

inline constexpr std::uint32_t kLocaleEnglish = 1033;
inline constexpr std::uint32_t kLocaleJapanese = 1041;

inline constexpr std::string_view kMessageCaption = "message";

// Lines end in "\r\n"; the terminal form and the message box turn them into "\n".
inline constexpr std::string_view kJapaneseWarning =
    "VKD-M07KWA, VKD-M07KWE, VKD-M07RNA, VKD-M07R-Q\r\n"
    "VKD-M09KWA, VKD-M09KWE, VKD-M09RNA, VKD-M09R-Q\r\n"
    "上記機種のドライブユーティリティをインストール\r\n"
    "されている場合はアンインストール後、本インストーラーを\r\n"
    "実行してください。\r\n"
    "インストールを続けますか？";

inline constexpr std::string_view kEnglishWarning =
    "VKD-M07KWA, VKD-M07KWE, VKD-M07RNA, VKD-M07R-Q\r\n"
    "VKD-M09KWA, VKD-M09KWE, VKD-M09RNA, VKD-M09R-Q\r\n"
    "If the drive utility of the above model is installed,\r\n"
    "please run this installer after uninstalling the drive utility. Do you continue "
    "installation?";

// Installer paths relative to the working directory, backslash as the directory separator.
inline constexpr std::string_view kJapaneseInstaller = "Jpn\\setup.exe";
inline constexpr std::string_view kEnglishInstaller = "Eng\\setup.exe";

inline constexpr std::string_view kClassLibraryFailure =
    "致命的なエラー: MFC の初期化ができませんでした。\n";
inline constexpr std::string_view kNoOwnerWindow = "Window handle is NULL\n";

// Asked after the warning in the terminal form.
inline constexpr std::string_view kTerminalPrompt = "\n[y/N] ";

// One line on standard error when the working directory is not the launcher's own folder, so
// that no installer of another folder is started.
inline constexpr std::string_view kEnglishWrongFolder =
    "setup: start setup from the root of the installation medium: cd to the folder that holds "
    "it, then run ./setup\n";
inline constexpr std::string_view kJapaneseWrongFolder =
    "setup: インストールメディアのルートから起動してください。setup のあるフォルダーに cd して "
    "./setup を実行します\n";

// Button labels for the desktop's dialog programs (underscore: zenity's access key, ampersand:
// kdialog's), as Qt's own translations label the message box's buttons.
inline constexpr std::string_view kEnglishYesZenity = "_Yes";
inline constexpr std::string_view kEnglishNoZenity = "_No";
inline constexpr std::string_view kJapaneseYesZenity = "はい(_Y)";
inline constexpr std::string_view kJapaneseNoZenity = "いいえ(_N)";
inline constexpr std::string_view kEnglishYesKdialog = "&Yes";
inline constexpr std::string_view kEnglishNoKdialog = "&No";
inline constexpr std::string_view kJapaneseYesKdialog = "はい(&Y)";
inline constexpr std::string_view kJapaneseNoKdialog = "いいえ(&N)";

// The message box module, relative to the folder of the program that loads it: setup at the
// medium's root, setup-dialog beside the module in packages/.
inline constexpr std::string_view kQtModuleFromSetup = "packages/setup-qt.so";
inline constexpr std::string_view kQtModuleFromDialog = "setup-qt.so";

}  // namespace launcher
