// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window's logic needs from the window that hosts it: the tab pages as children,
// their placement over the tab control, repainting, the menu with the two extra entries, the
// version dialog and the help viewer. The Qt window and the in-memory window implement it.
#include <memory>
#include <string>
#include <string_view>

#include "drive/DriveClaim.h"
#include "pages/common/PageLogic.h"

class CSelectedDrive;

namespace app {

// Tab positions of the pages.
inline constexpr int kPageSetting1 = 0;
inline constexpr int kPageSetting2 = 1;
inline constexpr int kPageStatus = 2;
inline constexpr int kPageUtility = 3;
inline constexpr int kPageCdCheck = 4;
inline constexpr int kPageSlots = 5;

// One tab page as the main window handles it.
class IMainPage {
public:
    virtual ~IMainPage() = default;
    // Shows or hides the page; a change reaches the page's OnWindowPosChanged.
    virtual void Show(bool show) = 0;
    virtual bool IsShown() const = 0;
    // The page's logic; nullptr when it has none.
    virtual pages::CPageLogic* Logic() const = 0;
    // The page's part of a drive change: its logic's OnDriveChanged (RefreshWritingSettings
    // on " Setting1 ", RefreshReadingSettings on " Setting2 ", RefreshAmbrisaSupport on
    // " Status ", ClearInspectionReport on " CD Check ", nothing on " Utility ").
    virtual void RefreshForSelectedDrive() {
        if (pages::CPageLogic* logic = Logic()) {
            logic->OnDriveChanged();
        }
    }
};

class IMainWindowHost {
public:
    virtual ~IMainWindowHost() = default;
    // Constructs the page of tab position index (kPageSetting1 .. kPageCdCheck) as a hidden
    // child of the main window, working on drive; its OnInitDialog has run when this returns.
    virtual std::unique_ptr<IMainPage> CreatePage(int index, CSelectedDrive& drive) = 0;
    // Moves page over the display area of the tab control.
    virtual void PlacePage(IMainPage& page) = 0;
    // Invalidates the whole window (with background) and repaints it at once.
    virtual void RepaintWindow() = 0;
    // The window's menu of extra commands (the system menu's additions).
    virtual void AppendMenuSeparator() = 0;
    virtual void AppendMenuEntry(int command, std::string_view text) = 0;
    // Runs the version information dialog modally.
    virtual void ShowAboutBox() = 0;
    // Opens the help file of this bare name with the desktop's viewer, without waiting for it;
    // false when there is nothing to open. A viewer that fails is reported by the window later.
    virtual bool OpenHelpFile(const std::string& name) = 0;
    // Says, without waiting for the user, that a change was not sent because another program
    // holds the drive.
    virtual void ShowDriveBusy(const S_DRIVE_BUSY& busy) { static_cast<void>(busy); }
};

}  // namespace app
