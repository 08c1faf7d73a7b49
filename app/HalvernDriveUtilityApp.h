// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: reads the options, puts the emulated drives in place when asked,
// prepares Qt, creates the CD-check result, runs the main window modally and cleans up.
#include <iosfwd>
#include <span>
#include <string>

inline constexpr const char* kApplicationTitle = "Halvern BD Drive Utility";

// Exit statuses.
inline constexpr int kAppExitOk = 0;
inline constexpr int kAppExitNoDisplay = 1;
inline constexpr int kAppExitUsage = 2;

class CHalvernDriveUtilityWindow;

class CHalvernDriveUtilityApp {
public:
    virtual ~CHalvernDriveUtilityApp() = default;
    // One run; args excludes the program name. Returns the exit status.
    int InitInstance(std::span<const std::string> args, std::ostream& out, std::ostream& err);

protected:
    // Runs the main window modally until it is closed.
    virtual void RunMainWindow(CHalvernDriveUtilityWindow& window);
};

// Everything the windows take from the QApplication: the prompts' title, Qt's own texts in the
// user's language, the window icon and the font. Call once the QApplication exists.
void PrepareApplicationLook();

// True when Qt has a platform to open windows on: QT_QPA_PLATFORM names one, or DISPLAY or
// WAYLAND_DISPLAY is set.
bool HasWindowPlatform();
