// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window in Qt: template 102 built into widgets, the pages as child windows over the
// tab control, and a context menu with the system menu's two extra entries.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include <QPointer>

#include "app/HalvernDriveUtilityDlg.h"
#include "app/MainWindowHost.h"
#include "pages/common/PageWindow.h"
#include "platform/ui/DialogPage.h"
#include "platform/ui/QtPrompt.h"

class QMenu;

namespace app {

// A page window at a tab position; deleting this deletes the window.
class CQtMainPage final : public IMainPage {
public:
    explicit CQtMainPage(pages::CPageWindow* window);
    ~CQtMainPage() override;
    CQtMainPage(const CQtMainPage&) = delete;
    CQtMainPage& operator=(const CQtMainPage&) = delete;

    void Show(bool show) override;
    bool IsShown() const override;
    pages::CPageLogic* Logic() const override;

    pages::CPageWindow* Window() const { return m_pWindow.data(); }

private:
    QPointer<pages::CPageWindow> m_pWindow;
};

}  // namespace app

class CHalvernDriveUtilityWindow final : public ui::CDialogPage, private app::IMainWindowHost {
public:
    CHalvernDriveUtilityWindow();
    ~CHalvernDriveUtilityWindow() override;

    // The window's logic; nullptr until the window is built.
    CHalvernDriveUtilityDlg* Dlg() const { return m_pDlg.get(); }
    // The page window at tab position index, or nullptr.
    pages::CPageWindow* PageWindow(int index) const;
    // The menu with the extra commands, shown as the window's context menu.
    QMenu* SystemMenu() const { return m_pMenu; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    // The desktop opener's answer for a help file (kHelpOpenedMessage).
    void OnUserMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Makes the next (step +1) or previous (step -1) tab current, wrapping round.
    void SwitchTab(int step);

    std::unique_ptr<app::IMainPage> CreatePage(int index, CSelectedDrive& drive) override;
    void ShowDriveBusy(const S_DRIVE_BUSY& busy) override;
    void PlacePage(app::IMainPage& page) override;
    void RepaintWindow() override;
    void AppendMenuSeparator() override;
    void AppendMenuEntry(int command, std::string_view text) override;
    void ShowAboutBox() override;
    bool OpenHelpFile(const std::string& name) override;

    // Posted when the opener of a help file has answered: the ticket, and 1 when it opened.
    static constexpr int kHelpOpenedMessage = 0x8200;

    ui::CQtPrompt m_prompt;
    QMenu* m_pMenu;
    // The help files whose opener has not answered yet, by ticket.
    std::map<int, std::filesystem::path> m_pendingHelpFiles;
    int m_nHelpTickets = 0;
    // Declared last: the pages go before the prompt they use.
    std::unique_ptr<CHalvernDriveUtilityDlg> m_pDlg;
};
