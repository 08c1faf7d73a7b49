// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Qt wiring on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/MainWindow.h"
#include "cdcheck/model/CdCheckResult.h"
#include "pages/status/DialogStatusM07R.h"
#include "platform/ui/ShellOpen.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using app_test::CScopedDrives;

// The main window, built and shown as the program shows it (without the modal loop).
class CShownWindow {
public:
    // Every test in this file declares its CScopedDrives before this object, so the window is
    // destroyed first, while the drives still exist. The events are processed here so that a test
    // reads a window that has finished showing itself.
    CShownWindow() {
        m_window.Create(nullptr);
        m_window.show();
        QApplication::processEvents();
    }
    // Both operators give the inner window, so `&*window` is its address, which is what a page's
    // parentWidget() is compared with.
    CHalvernDriveUtilityWindow* operator->() { return &m_window; }
    CHalvernDriveUtilityWindow& operator*() { return m_window; }
    QTabBar* Tabs() {
        return m_window.QtControls().GetControl<ui::CTabControl>(IDC_PAGE_TABS)->TabBar();
    }
    QComboBox* Drives() { return m_window.QtControls().GetControl<QComboBox>(IDC_DRIVE_COMBO); }
    // Gives one flag per page slot, in slot order. A slot without a page counts as not visible
    // instead of being dereferenced. isVisible() also needs the window above the page to be shown,
    // which the constructor sees to.
    std::vector<bool> VisiblePages() {
        std::vector<bool> visible;
        visible.reserve(app::kPageSlots);
        for (int i = 0; i < app::kPageSlots; ++i) {
            visible.push_back(m_window.PageWindow(i) != nullptr &&
                              m_window.PageWindow(i)->isVisible());
        }
        return visible;
    }
    std::vector<std::string> TabTexts() {
        std::vector<std::string> texts;
        texts.reserve(Tabs()->count());
        for (int i = 0; i < Tabs()->count(); ++i) {
            texts.push_back(Tabs()->tabText(i).toStdString());
        }
        return texts;
    }

private:
    CHalvernDriveUtilityWindow m_window;
};

// Lets the window handle its events until a message box comes up (at most 10 s), accepts it and
// returns its text; empty when none came.
std::string AcceptNextMessageBox() {
    // The text and the flag are captured by reference. That holds because the timer is local too
    // and is gone before they are.
    std::string text;
    bool bDone = false;
    QTimer poll;
    // Polling by timer also works while a box runs its own event loop, since timers keep firing
    // there. The text is read before accept(), because closing the box may end its life.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text().toStdString();
            bDone = true;
            box->accept();
        }
    });
    poll.start(10);
    QElapsedTimer clock;
    clock.start();
    // processEvents() returns as soon as nothing is pending, so this loop spins instead of
    // sleeping. The flag, not the text, ends it, so a box with an empty text would end it as well.
    while (!bDone && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return text;
}

class MainWindowQtTest : public ::testing::Test {
protected:
    // Both are process-wide and would leak into the next test. TearDown also runs after a failed
    // ASSERT has left the test body, so a handler that captured a local of that body is not kept
    // beyond it.
    void TearDown() override {
        ui::SetShellOpenHandler(nullptr);
        GetInspectionResult().Reset();
    }
};

TEST_F(MainWindowQtTest, ClickingATabShowsItsPageAndSetsTheStatusFlag) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CShownWindow window;
    ASSERT_EQ(window.Tabs()->count(), 5);
    // The positions are the page slots: Setting1, Setting2, Status, Utility and CD Check. With the
    // Status tab chosen below, the one true flag therefore moves to the third place.
    EXPECT_EQ(window.VisiblePages(), (std::vector<bool>{true, false, false, false, false}));

    window.Tabs()->setCurrentIndex(app::kPageStatus);  // as a click on the tab does
    EXPECT_TRUE(g_bStatusPageActive);
    EXPECT_EQ(window.VisiblePages(), (std::vector<bool>{false, false, true, false, false}));

    // Leaving the Status page must clear the global flag again. Checking just the way in would
    // miss a flag that sticks.
    window.Tabs()->setCurrentIndex(app::kPageUtility);
    EXPECT_FALSE(g_bStatusPageActive);
    EXPECT_EQ(window.VisiblePages(), (std::vector<bool>{false, false, false, true, false}));
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp switch the tabs from wherever the focus
// is, round from the last tab to the first; the drive list keeps its drive.
TEST_F(MainWindowQtTest, CtrlKeysSwitchTabsFromAnywhereInTheWindow) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CShownWindow window;
    ASSERT_EQ(window.Tabs()->count(), 5);
    // A control inside a page, two levels below the window, shows that the keys work from there
    // and not just from the tab bar or the drive list.
    QWidget* ledOff =
        window->PageWindow(app::kPageSetting1)->QtControls().GetWidget(IDC_SETTING1_LED_OFF);
    ASSERT_NE(ledOff, nullptr);
    struct Step {
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
    };
    // The steps build on one another: `tab` is the index expected after the key, starting from 0.
    // The path is 0, 1, 2, 1, 2, 1, 0, 4, 0, 1, so a step added in the middle shifts those after
    // it. Shift+Tab is tried both as Key_Backtab and as Key_Tab with Shift, and Page Down also
    // with the keypad modifier.
    const Step steps[] = {
        {window.Drives(), Qt::Key_PageDown, Qt::ControlModifier, 1},
        {window.Drives(), Qt::Key_PageDown, Qt::ControlModifier | Qt::KeypadModifier, 2},
        {window.Drives(), Qt::Key_PageUp, Qt::ControlModifier, 1},
        {window.Tabs(), Qt::Key_Tab, Qt::ControlModifier, 2},
        {window.Tabs(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {window.Tabs(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {window.Tabs(), Qt::Key_PageUp, Qt::ControlModifier, 4},  // round to the last
        {window.Tabs(), Qt::Key_PageDown, Qt::ControlModifier, 0},
        {ledOff, Qt::Key_Tab, Qt::ControlModifier, 1},
    };
    for (const Step& step : steps) {
        step.target->setFocus();
        QTest::keyClick(step.target, step.key, step.modifiers);
        EXPECT_EQ(window.Tabs()->currentIndex(), step.tab) << step.key;
        EXPECT_EQ(window.VisiblePages()[static_cast<std::size_t>(step.tab)], true) << step.key;
        EXPECT_EQ(g_bStatusPageActive, step.tab == app::kPageStatus) << step.key;
        // Page Up and Page Down would move the selection of a combo box that has the focus, so
        // this shows that the window took the key before the list could act on it.
        EXPECT_EQ(window.Drives()->currentIndex(), 0) << "the drive changed";
    }
    // Page Down alone still belongs to the control.
    window.Drives()->setFocus();
    // The last step left the window on tab 1 with drive index 0. The plain key now moves the list
    // to drive E, and the tab has to stay at 1 through that change of drive.
    QTest::keyClick(window.Drives(), Qt::Key_PageDown);
    EXPECT_EQ(window.Tabs()->currentIndex(), 1);
    EXPECT_EQ(window->Dlg()->SelectedDrive().Letter(), 'E');
}

TEST_F(MainWindowQtTest, PagesCoverTheTabControlsDisplayArea) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CShownWindow window;
    const QRect area =
        window->QtControls().GetControl<ui::CTabControl>(IDC_PAGE_TABS)->DisplayRect();
    // Without this check, an empty display area and equally empty pages would compare equal and
    // the loop would prove nothing.
    ASSERT_FALSE(area.isEmpty());
    for (int i = 0; i < app::kPageSlots; ++i) {
        ASSERT_NE(window->PageWindow(i), nullptr) << i;
        // geometry() is relative to the parent widget. The comparison with the display area
        // therefore depends on the page being a direct child of the window, which the next check
        // confirms.
        EXPECT_EQ(window->PageWindow(i)->geometry(), area) << i;
        EXPECT_EQ(window->PageWindow(i)->parentWidget(), &*window) << i;
    }
}

TEST_F(MainWindowQtTest, SwitchingDrivesAddsAndRemovesTheCdCheckTab) {
    CScopedDrives drives(app_test::DriveDWithoutEWithCdCheck());
    CShownWindow window;
    // The spaces around the names are part of the tab texts, and TabTexts() does not trim them.
    const std::vector<std::string> four = {" Setting1 ", " Setting2 ", " Status ", " Utility "};
    ASSERT_EQ(window.TabTexts(), four);
    ASSERT_EQ(window.Drives()->count(), 2);

    ASSERT_TRUE(window->Controls().Choose(IDC_DRIVE_COMBO, 1));  // picks E in the list
    std::vector<std::string> five = four;
    five.push_back(" CD Check ");
    EXPECT_EQ(window.TabTexts(), five);
    EXPECT_EQ(window.Tabs()->currentIndex(), 0);
    EXPECT_EQ(window->Dlg()->SelectedDrive().Letter(), 'E');

    // The CD Check tab is brought to the front on purpose, so that the change back to drive D
    // removes the very tab in use. The window must then fall back to the first tab and show its
    // page.
    window.Tabs()->setCurrentIndex(app::kPageCdCheck);
    ASSERT_EQ(window.VisiblePages(), (std::vector<bool>{false, false, false, false, true}));
    ASSERT_TRUE(window->Controls().Choose(IDC_DRIVE_COMBO, 0));
    EXPECT_EQ(window.TabTexts(), four);
    EXPECT_EQ(window.Tabs()->currentIndex(), 0);
    EXPECT_EQ(window.VisiblePages(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_FALSE(g_bStatusPageActive);
}

TEST_F(MainWindowQtTest, SwitchingDrivesReopensUnlocksThenRefreshesOnTheNewDrive) {
    CScopedDrives drives(app_test::DriveDWithoutEWithCdCheck());
    CShownWindow window;
    // The switch starts from the Status page so that the end of the test can show that the page
    // and its flag survive the change of drive.
    window.Tabs()->setCurrentIndex(app::kPageStatus);
    app_test::CLoggingBackend& backend = drives.Backend();
    // The log already holds what opening the window sent to drive D. Marking its length here keeps
    // those entries out of the checks below.
    const std::size_t start = backend.log.size();

    ASSERT_TRUE(window->Controls().Choose(IDC_DRIVE_COMBO, 1));

    const std::vector<std::string> steps(backend.log.begin() + static_cast<std::ptrdiff_t>(start),
                                         backend.log.end());
    // This is an ASSERT because the next lines index the first three entries.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], "close D");
    EXPECT_EQ(steps[1], "open E");
    // 1E is the SCSI command that prevents or allows removal of the medium; with byte 4 at zero it
    // allows it, which unlocks the tray. It must come before the other commands to the new drive.
    EXPECT_EQ(steps[2], "E: 1E 00 00 00 00 00 00 00 00 00 00 00");
    // After the reopening nothing may go to the old drive, so the remaining entries must carry the
    // prefix of E.
    for (std::size_t i = 3; i < steps.size(); ++i) {
        EXPECT_TRUE(app_test::StartsWith(steps[i], "E: ")) << steps[i];
    }
    // The pages read the new drive's settings block.
    EXPECT_LT(backend.Find("E: 3C 01 F4", start + 3), backend.log.size());
    EXPECT_TRUE(g_bStatusPageActive);
    EXPECT_EQ(window.Tabs()->currentIndex(), app::kPageStatus);
}

TEST_F(MainWindowQtTest, NoDriveLeavesAnEmptyTabControlUnderTheText) {
    // A default profile has no drives. The window must still open, but with no page created in any
    // slot, not merely hidden ones.
    CScopedDrives drives(emu::S_EMULATOR_PROFILE{});
    CShownWindow window;
    EXPECT_TRUE(window->QtControls().GetWidget(IDC_NOT_CONNECTED)->isVisible());
    EXPECT_EQ(window->Controls().GetText(IDC_NOT_CONNECTED), "The drive is not connected.");
    EXPECT_EQ(window.Tabs()->count(), 0);
    EXPECT_EQ(window.Drives()->count(), 0);
    for (int i = 0; i < app::kPageSlots; ++i) {
        EXPECT_EQ(window->PageWindow(i), nullptr);
    }
    EXPECT_EQ(window->windowTitle().toStdString(), "Halvern BD Drive Utility");
}

TEST_F(MainWindowQtTest, MenuOpensTheHelpFileAndTheVersionDialog) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CShownWindow window;
    QMenu* menu = window->SystemMenu();
    std::vector<QAction*> entries;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            entries.push_back(action);
        }
    }
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->text().toStdString(), "HELP");
    EXPECT_EQ(entries[1]->text().toStdString(), "Version Information HalvernDriveUtility(&A)...");

    namespace fs = std::filesystem;
    const testing_support::CTempFolder temp("halvern-app-help-test");
    const fs::path& folder = temp.Path();
    ASSERT_FALSE(folder.empty());
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // HELP is triggered. Its content does not matter, because the handler below just records the
    // path.
    std::ofstream(folder / "VKD-M07_English.chm") << "help";
    std::vector<std::string> opened;
    // Stands in for the desktop's opener and reports success. The check right after trigger()
    // needs no event processing, so the handler has to be called within trigger() itself.
    ui::SetShellOpenHandler([&opened](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    entries[0]->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]).filename(), "VKD-M07_English.chm");

    // A help file no program can open is said so in a message box naming the file.
    ui::SetShellOpenHandler([](const std::string&) { return false; });
    // The box must not run inside trigger(): the timer that accepts it starts in
    // AcceptNextMessageBox(), after trigger() has returned.
    entries[0]->trigger();
    const std::string message = AcceptNextMessageBox();
    fs::current_path(previous);
    EXPECT_NE(message.find("No program was found to open the help file"), std::string::npos)
        << message;
    EXPECT_NE(message.find("VKD-M07_English.chm"), std::string::npos) << message;

    std::string aboutTitle;
    // Queued before the trigger because the version dialog is modal and trigger() returns once it
    // is closed. The zero timer fires in the dialog's own event loop, reads the title and clicks
    // OK. If another widget is modal, the title stays empty and the check below fails.
    QTimer::singleShot(0, [&aboutTitle] {
        if (auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            aboutTitle = about->windowTitle().toStdString();
            about->Controls().Click(ui::IDOK);
        }
    });
    entries[1]->trigger();
    EXPECT_EQ(aboutTitle, "Version Information Halvern BD Drive Utilit");
}

// HELP does not hold the window while the desktop's opener decides: the opener here answers
// only once the test has seen the window go on, and its "no program" answer still arrives.
TEST_F(MainWindowQtTest, HelpDoesNotWaitForTheOpenerOnTheWindowsThread) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CShownWindow window;
    namespace fs = std::filesystem;
    const testing_support::CTempFolder temp("halvern-app-help-wait");
    const fs::path& folder = temp.Path();
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "VKD-M07_English.chm") << "help";
    // A stand-in xdg-open that waits (at most 10 s) for the go-ahead, then finds no program.
    const fs::path opener = folder / "bin" / "xdg-open";
    // The script looks for the file "go" 200 times, 0.05 s apart, which makes the 10 s. It exits
    // with 3 in both cases, and the window is expected to report that status as no program found.
    std::ofstream(opener) << "#!/bin/sh\nfor i in $(seq 200); do [ -e '" << (folder / "go").string()
                          << "' ] && exit 3; sleep 0.05; done\nexit 3\n";
    fs::permissions(opener, fs::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    // No shell-open handler is set in this test, so the request reaches the xdg-open that PATH
    // finds first, the one written above. The system folders stay on PATH because the script needs
    // seq and sleep.
    qputenv("PATH", QByteArray::fromStdString((folder / "bin").string() + ":/usr/bin:/bin"));
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    QAction* help = nullptr;
    for (QAction* action : window->SystemMenu()->actions()) {
        if (action->text() == QStringLiteral("HELP")) {
            help = action;
        }
    }
    ASSERT_NE(help, nullptr);
    help->trigger();
    // Back on the window's thread while the opener still waits: the window handles a tab click.
    EXPECT_FALSE(fs::exists(folder / "go"));
    window.Tabs()->setCurrentIndex(app::kPageStatus);
    EXPECT_TRUE(g_bStatusPageActive);
    // Creating the file releases the opener, and its answer then arrives as a message box while
    // the window handles events.
    std::ofstream(folder / "go") << "";
    const std::string message = AcceptNextMessageBox();

    fs::current_path(previous);
    qputenv("PATH", path);
    EXPECT_NE(message.find("No program was found to open the help file"), std::string::npos)
        << message;
}

}  // namespace
