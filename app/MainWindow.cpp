// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "app/AboutDlg.h"
#include "app/DriveBusyNotice.h"
#include "app/HelpFile.h"
#include "app/MainPages.h"
#include "platform/locale/Locale.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ShellOpen.h"
#include "platform/ui/TabSwitchKeys.h"
#include "resources/dialogs/ControlIds.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTabBar>

namespace app {

// Hosts the main window's logic in Qt widgets. OnInitDialog creates the logic object and hands it
// the controls, the prompt and this window as its host; the logic's requests come back through the
// host methods, which create pages, place them and fill the menu. Control notifications and menu
// commands travel the other way, into the logic. Opening a help file spans two steps joined by a
// ticket: OpenHelpFile stores the path, and OnUserMessage takes it out again when the answer
// arrives.
CQtMainPage::CQtMainPage(pages::CPageWindow* window) : m_pWindow(window) {}

// The window is also a Qt child of the main window, so Qt may delete it first. The QPointer is
// null by then and the delete does nothing.
CQtMainPage::~CQtMainPage() {
    delete m_pWindow.data();
}

void CQtMainPage::Show(bool show) {
    if (m_pWindow) {
        m_pWindow->setVisible(show);
    }
}

// Asks isHidden, not isVisible: a page that was shown still counts as shown while the main window
// itself is not on screen.
bool CQtMainPage::IsShown() const {
    return m_pWindow && !m_pWindow->isHidden();
}

pages::CPageLogic* CQtMainPage::Logic() const {
    return m_pWindow ? m_pWindow->Logic() : nullptr;
}

}  // namespace app

CHalvernDriveUtilityWindow::CHalvernDriveUtilityWindow()
    : ui::CDialogPage(IDD_MAIN), m_prompt(this), m_pMenu(new QMenu(this)) {}

CHalvernDriveUtilityWindow::~CHalvernDriveUtilityWindow() {
    // Ends the logic while the window's other members still exist. The pointer is already null
    // while the logic is being destroyed, so the m_pDlg tests in the other methods also hold for
    // calls that arrive during teardown.
    m_pDlg.reset();
}

pages::CPageWindow* CHalvernDriveUtilityWindow::PageWindow(int index) const {
    const auto* page = m_pDlg ? dynamic_cast<app::CQtMainPage*>(m_pDlg->GetPage(index)) : nullptr;
    return page != nullptr ? page->Window() : nullptr;
}

bool CHalvernDriveUtilityWindow::OnInitDialog() {
    setWindowTitle(ui::ToQString(resources::DialogCaption(*GetTemplate(), GetLanguage())));
    // The host interface is a private base, so the conversion has to happen here, inside the
    // class; make_unique could not do it from *this.
    app::IMainWindowHost& host = *this;
    m_pDlg = std::make_unique<CHalvernDriveUtilityDlg>(Controls(), m_prompt, host);
    // Runs after m_pDlg is set, so that notifications raised during initialisation already find
    // the logic in OnCommand.
    m_pDlg->OnInitDialog();
    new ui::CTabSwitchKeys(*this, [this](int step) { SwitchTab(step); });
    return true;
}

void CHalvernDriveUtilityWindow::SwitchTab(int step) {
    const int count = Controls().GetEntryCount(IDC_PAGE_TABS);
    const int index = ui::SteppedTabIndex(Controls().GetSelection(IDC_PAGE_TABS), count, step);
    // As a click on the tab: the page changes through the tab change notification.
    if (index < 0 || !Controls().Choose(IDC_PAGE_TABS, index)) {
        return;
    }
    // The focus follows to the tab strip, which names the new tab; a control of the page left
    // behind is hidden now.
    if (auto* tabs = QtControls().GetControl<ui::CTabControl>(IDC_PAGE_TABS)) {
        tabs->TabBar()->setFocus(Qt::OtherFocusReason);
    }
}

bool CHalvernDriveUtilityWindow::OnCommand(int id, int notification) {
    // The logic sees a notification first; the base class gets what it does not handle, and also
    // what arrives before the logic exists.
    if (m_pDlg && m_pDlg->OnCommand(id, notification)) {
        return true;
    }
    return ui::CDialogPage::OnCommand(id, notification);
}

void CHalvernDriveUtilityWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (m_pMenu->isEmpty()) {
        event->ignore();
        return;
    }
    m_pMenu->exec(event->globalPos());
    event->accept();
}

std::unique_ptr<app::IMainPage> CHalvernDriveUtilityWindow::CreatePage(int index,
                                                                       CSelectedDrive& drive) {
    const app::S_MAIN_PAGE* entry = app::FindMainPage(index);
    pages::CPageWindow* window =
        entry != nullptr ? entry->createWindow(this, m_prompt, drive) : nullptr;
    if (window == nullptr) {
        return nullptr;
    }
    // Assistive tools name the page as its tab.
    window->setAccessibleName(QString::fromLatin1(entry->label).trimmed());
    // From here the returned object deletes the window when it is destroyed.
    return std::make_unique<app::CQtMainPage>(window);
}

void CHalvernDriveUtilityWindow::ShowDriveBusy(const S_DRIVE_BUSY& busy) {
    app::ShowDriveBusyBox(
        this, app::DriveBusyText(busy, GetLanguage() == platform::UiLanguage::Japanese));
}

void CHalvernDriveUtilityWindow::PlacePage(app::IMainPage& page) {
    // The interface passes a general page; one that is not a Qt page, or whose window is gone, is
    // left where it is.
    auto* qtPage = dynamic_cast<app::CQtMainPage*>(&page);
    auto* tabs = QtControls().GetControl<ui::CTabControl>(IDC_PAGE_TABS);
    if (qtPage == nullptr || qtPage->Window() == nullptr || tabs == nullptr) {
        return;
    }
    qtPage->Window()->MoveWindow(tabs->DisplayRect());
}

void CHalvernDriveUtilityWindow::RepaintWindow() {
    repaint();
}

void CHalvernDriveUtilityWindow::AppendMenuSeparator() {
    m_pMenu->addSeparator();
}

void CHalvernDriveUtilityWindow::AppendMenuEntry(int command, std::string_view text) {
    QAction* action = m_pMenu->addAction(ui::ToQString(text));
    action->setData(command);
    // With this window as the context object, Qt drops the connection when the window is
    // destroyed.
    QObject::connect(action, &QAction::triggered, this, [this, command] {
        if (m_pDlg) {
            m_pDlg->OnSysCommand(command);
        }
    });
}

void CHalvernDriveUtilityWindow::ShowAboutBox() {
    CAboutDlg dialog;
    dialog.DoModal(this);
}

bool CHalvernDriveUtilityWindow::OpenHelpFile(const std::string& name) {
    const std::optional<std::filesystem::path> file = app::LocateHelpFile(name);
    if (!file) {
        return false;  // nothing to open: nothing is shown
    }
    // The opener may take seconds to say that nothing opens the file: its answer comes back as
    // a message, so the window goes on meanwhile.
    const int ticket = ++m_nHelpTickets;
    // Stored before the opener starts, so the answer finds its entry. Two requests for the same
    // file get tickets 1 and 2 and are answered separately.
    m_pendingHelpFiles[ticket] = *file;
    // The callback holds a poster and the ticket instead of this, so the map is touched only by
    // the window's own methods.
    ui::StartShellOpenFile(file->string(), [poster = GetMessagePoster(), ticket](bool opened) {
        poster.Post(kHelpOpenedMessage, ticket, opened ? 1 : 0);
    });
    // True means that a file was found and the opener started, not that a viewer has opened it.
    return true;
}

void CHalvernDriveUtilityWindow::OnUserMessage(int message, std::intptr_t wParam,
                                               std::intptr_t lParam) {
    if (message != kHelpOpenedMessage) {
        return;
    }
    const auto found = m_pendingHelpFiles.find(static_cast<int>(wParam));
    if (found == m_pendingHelpFiles.end()) {
        return;
    }
    // Copied before the erase, which destroys the map's element; the message below still needs the
    // path.
    const std::filesystem::path file = found->second;
    m_pendingHelpFiles.erase(found);
    // The entry is gone after either answer, but only a failure (0) is reported; after 1 the
    // viewer itself is the visible result.
    if (lParam == 0) {
        const bool japanese = platform::CurrentUiLanguage() == platform::UiLanguage::Japanese;
        ui::ShowQtMessage(
            this, {app::HelpViewerMissingText(file, japanese), {}, ui::PromptIcon::Information});
    }
}
