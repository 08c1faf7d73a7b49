// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows every dialog of the program as a user meets it, in one language, and hands each shown
// dialog to a visitor: the main window and each of its pages on drive D (VKD-M07 with the CD
// check) and drive E (VKD-M09), the window without a drive, the version dialog and the CD
// check's progress dialog.
#include <QApplication>
#include <QTabBar>
#include <QTimer>

#include <functional>
#include <string>

#include "app/AboutDlg.h"
#include "app/AppFont.h"
#include "app/MainWindow.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/windows/CdCheckProgressDialog.h"
#include "platform/locale/Locale.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/app/AppTestSupport.h"

namespace app_test {

using DialogVisitor = std::function<void(const std::string& where, ui::CDialogPage& dialog)>;

inline std::string LanguageName(platform::UiLanguage language) {
    return language == platform::UiLanguage::Japanese ? "ja" : "en";
}

// Runs modal dialog and visits it once it is on screen.
inline void VisitModal(const std::string& where, ui::CDialogPage& dialog, QWidget* owner,
                       const DialogVisitor& visit) {
    QTimer::singleShot(0, &dialog, [&] {
        visit(where, dialog);
        dialog.EndDialog(ui::IDCANCEL);
    });
    dialog.DoModal(owner);
}

inline void VisitMainWindowPages(const std::string& where, CHalvernDriveUtilityWindow& window,
                                 const DialogVisitor& visit) {
    visit(where + " main window", window);
    QTabBar* tabs = window.QtControls().GetControl<ui::CTabControl>(IDC_PAGE_TABS)->TabBar();
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        QApplication::processEvents();
        if (pages::CPageWindow* page = window.PageWindow(index)) {
            visit(where + " tab" + tabs->tabText(index).toStdString(), *page);
        }
    }
    tabs->setCurrentIndex(0);
}

inline void VisitEveryDialog(platform::UiLanguage language, const DialogVisitor& visit) {
    const bool bJapanese = language == platform::UiLanguage::Japanese;
    const platform::CScopedLocaleOverride locale(bJapanese ? platform::kLocaleJapanese
                                                           : platform::kLocaleEnglish);
    const QFont font = QApplication::font();
    app::PrepareApplicationFont(language);
    const std::string prefix = LanguageName(language) + ":";
    {
        CScopedDrives drives(emu::InstantBuiltInProfile());
        CHalvernDriveUtilityWindow window;
        window.Create(nullptr);
        window.show();
        QApplication::processEvents();
        VisitMainWindowPages(prefix + " drive D", window, visit);
        window.Controls().Choose(IDC_DRIVE_COMBO, 1);
        QApplication::processEvents();
        VisitMainWindowPages(prefix + " drive E", window, visit);

        CAboutDlg about;
        VisitModal(prefix + " version dialog", about, &window, visit);
        GetInspectionResult().Reset();
        CDialogInspectionInp progress([](auto) { return nullptr; }, language);
        VisitModal(prefix + " progress dialog", progress, &window, visit);
        window.hide();
    }
    {
        CScopedDrives none(emu::S_EMULATOR_PROFILE{});
        CHalvernDriveUtilityWindow window;
        window.Create(nullptr);
        window.show();
        QApplication::processEvents();
        visit(prefix + " no drive", window);
        window.hide();
    }
    QApplication::setFont(font);
}

}  // namespace app_test
