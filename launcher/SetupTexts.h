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

}  // namespace launcher
