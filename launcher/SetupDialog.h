// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asks through the desktop: the Qt message box when Qt can be loaded, else zenity or kdialog
// where they are installed.
#include <string>
#include <string_view>
#include <vector>

#include "launcher/SetupQtModule.h"

namespace launcher {

enum class DesktopAnswer {
    Yes,            // Yes, or OK of a message
    No,             // No, or the box closed without an answer
    DisplayFailed,  // Qt was loaded but could not start on the display
    Unavailable,    // nothing could show the box
};

struct S_DIALOG_REQUEST {
    DialogKind kind = DialogKind::StopQuestion;
    std::string_view title;
    std::string_view text;  // "\n" line ends
    bool bJapanese = false;
};

// The arguments (without the program name) that show the request with zenity and kdialog.
std::vector<std::string> ZenityArguments(const S_DIALOG_REQUEST& request);
std::vector<std::string> KdialogArguments(const S_DIALOG_REQUEST& request);

// Loads the module at modulePath and shows the request with it; Unavailable when the module
// or the Qt it needs cannot be loaded.
DesktopAnswer AskWithQtModule(const std::string& modulePath, const S_DIALOG_REQUEST& request);

// Runs program (looked up on PATH) with arguments, standard input from /dev/null, and waits:
// its exit status 0 is Yes, 1 No, anything else (not found, a crash, its own error) Unavailable.
// The two tools give 1 also when they cannot open the display; that reads as No.
DesktopAnswer AskWithProgram(const char* program, const std::vector<std::string>& arguments);

// The Qt module first, then zenity, then kdialog. When the module loads but Qt cannot start on
// the display, the display is not usable and the tools are not tried (DisplayFailed).
DesktopAnswer AskOnDesktop(const std::string& modulePath, const S_DIALOG_REQUEST& request);

}  // namespace launcher
