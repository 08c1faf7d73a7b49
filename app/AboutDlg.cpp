// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDlg.h"

#include "app/AppIcon.h"
#include "resources/dialogs/ControlIds.h"

// Hooks an icon provider into the version dialog: the application icon at 64 pixels, a null pixmap
// otherwise.
CAboutDlg::CAboutDlg() : ui::CDialogPage(IDD_ABOUTBOX) {
    BuildOptions().iconProvider = [](int iconId) {
        return iconId == IDI_APPLICATION_ICON ? app::ApplicationIconPixmap(64) : QPixmap();
    };
}
