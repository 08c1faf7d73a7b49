// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MemoryMainWindow.h"

#include "app/MainPages.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"

namespace app {

namespace {

// Runs the main window's logic and pages on in-memory controls instead of widgets. Create builds
// the logic with this window as its host; user actions on the controls go through command handlers
// to the logic, and its requests are counted, stored or passed as short texts to the event sink.
// An unknown template id gives an empty template, so controls can still be constructed.
const resources::S_DIALOG_TEMPLATE& TemplateOf(int templateId) {
    static const resources::S_DIALOG_TEMPLATE kEmpty{};
    const resources::S_DIALOG_TEMPLATE* dialog = resources::FindDialogTemplate(templateId);
    return dialog != nullptr ? *dialog : kEmpty;
}

}  // namespace

// An index outside the page table makes a page without logic: Logic() is nullptr and the calls
// below skip it. The command handler is set before OnInitDialog, so notifications raised during
// initialisation reach the logic.
CMemoryMainPage::CMemoryMainPage(int index, ui::IPrompt& prompt, CSelectedDrive& drive,
                                 platform::UiLanguage language)
    : m_nIndex(index),
      m_controls(TemplateOf(FindMainPage(index) != nullptr ? FindMainPage(index)->templateId : 0),
                 language) {
    if (const S_MAIN_PAGE* entry = FindMainPage(index)) {
        m_pLogic = entry->makeLogic(m_controls, prompt, drive);
    }
    m_controls.SetCommandHandler([this](int id, int notification) {
        if (m_pLogic) {
            m_pLogic->OnCommand(id, notification);
        }
    });
    if (m_pLogic) {
        m_pLogic->OnInitDialog();
    }
}

void CMemoryMainPage::Show(bool show) {
    // Only a change is passed on: Show(true) twice on a hidden page gives one OnWindowPosChanged.
    // The new state is stored first, so IsShown() is already right during that call.
    if (show == m_bShown) {
        return;
    }
    m_bShown = show;
    if (m_pLogic) {
        m_pLogic->OnWindowPosChanged();
    }
}

void CMemoryMainPage::Place() {
    if (m_pLogic) {
        m_pLogic->OnWindowPosChanged();
    }
}

CMemoryMainWindow::CMemoryMainWindow(ui::IPrompt& prompt, platform::UiLanguage language)
    : m_prompt(prompt), m_language(language), m_controls(TemplateOf(IDD_MAIN), language) {}

CMemoryMainWindow::~CMemoryMainWindow() = default;

void CMemoryMainWindow::Create() {
    // A second call keeps the existing logic and its pages.
    if (m_pDlg) {
        return;
    }
    // Must come before the handler is set, as the handler uses m_pDlg without a test.
    m_pDlg = std::make_unique<CHalvernDriveUtilityDlg>(m_controls, m_prompt, *this);
    m_controls.SetCommandHandler(
        [this](int id, int notification) { m_pDlg->OnCommand(id, notification); });
    m_pDlg->OnInitDialog();
}

CMemoryMainPage* CMemoryMainWindow::MemoryPage(int index) const {
    // Pages from a replacement factory that are of another type give nullptr here.
    return m_pDlg ? dynamic_cast<CMemoryMainPage*>(m_pDlg->GetPage(index)) : nullptr;
}

std::unique_ptr<IMainPage> CMemoryMainWindow::CreatePage(int index, CSelectedDrive& drive) {
    if (m_pageFactory) {
        return m_pageFactory(index);
    }
    return std::make_unique<CMemoryMainPage>(index, m_prompt, drive, m_language);
}

void CMemoryMainWindow::ShowDriveBusy(const S_DRIVE_BUSY& busy) {
    Note("busy " + busy.Describe());
}

void CMemoryMainWindow::PlacePage(IMainPage& page) {
    // IMainPage has no index to ask for, so a page of another type is noted without a number and
    // gets no position change.
    if (auto* memoryPage = dynamic_cast<CMemoryMainPage*>(&page)) {
        Note("place " + std::to_string(memoryPage->Index()));
        memoryPage->Place();
    } else {
        Note("place");
    }
}

void CMemoryMainWindow::RepaintWindow() {
    ++m_nRepaints;
    Note("repaint");
}

void CMemoryMainWindow::AppendMenuSeparator() {
    // A default entry, command 0 with empty text, stands for the separator.
    m_menu.push_back({});
}

void CMemoryMainWindow::AppendMenuEntry(int command, std::string_view text) {
    m_menu.push_back({command, std::string(text)});
}

void CMemoryMainWindow::ShowAboutBox() {
    ++m_nAboutBoxes;
    Note("about");
}

bool CMemoryMainWindow::OpenHelpFile(const std::string& name) {
    m_helpRequests.push_back(name);
    Note("help " + name);
    // The name is recorded, but no file is looked up, so the caller is told that nothing was
    // opened.
    return false;
}

void CMemoryMainWindow::Note(std::string_view event) const {
    if (m_eventSink) {
        m_eventSink(event);
    }
}

}  // namespace app
