// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The version information dialog (template 100, icon 128). It has no handlers of its own: OK,
// Esc and the close box end it.
#include "platform/ui/DialogPage.h"

class CAboutDlg final : public ui::CDialogPage {
public:
    CAboutDlg();
};
