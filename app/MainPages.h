// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of the main window's tab pages: per tab position its label, its template, its
// logic on any controls and its Qt window. The main window, its Qt host and its in-memory host
// all read this table; what a page does on a drive change is its logic's OnDriveChanged.
#include <memory>

#include "app/MainWindowHost.h"
#include "pages/common/PageFactory.h"
#include "pages/common/PageLogic.h"

namespace app {

struct S_MAIN_PAGE {
    const char* label;  // tab label, one blank on each side
    int templateId;
    // The page's logic over controls built from templateId, working on drive.
    std::unique_ptr<pages::CPageLogic> (*makeLogic)(ui::IDialogControls& controls,
                                                    ui::IPrompt& prompt, CSelectedDrive& drive);
    // The page's window, hidden, as a child of parent; prompt must outlive it.
    pages::PageWindowFactory createWindow;
};

// The page at tab position index (kPageSetting1 .. kPageCdCheck); nullptr for another index.
const S_MAIN_PAGE* FindMainPage(int index);

}  // namespace app
