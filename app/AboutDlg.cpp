#include "app/AboutDlg.h"

#include "app/AppIcon.h"

CAboutDlg::CAboutDlg() : ui::CDialogPage(resources::IDD_ABOUTBOX) {
    BuildOptions().iconProvider = [](int iconId) {
        return iconId == app::IDI_APPLICATION_ICON ? app::ApplicationIconPixmap(64) : QPixmap();
    };
}
