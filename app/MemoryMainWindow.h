// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window without widgets: template 102 and every page on in-memory controls, the
// pages' real logic, and a record of what the window was asked to do (menu entries, repaints,
// the version dialog, help files). Drives the same logic as the Qt window, for tests.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/HalvernDriveUtilityDlg.h"
#include "app/MainWindowHost.h"
#include "platform/ui/MemoryDialogControls.h"

namespace app {

// A page on in-memory controls. Showing, hiding and placing it reach its OnWindowPosChanged,
// as they do for a window; user actions on its controls reach its OnCommand.
class CMemoryMainPage final : public IMainPage {
public:
    CMemoryMainPage(int index, ui::IPrompt& prompt, CSelectedDrive& drive,
                    platform::UiLanguage language);

    void Show(bool show) override;
    bool IsShown() const override { return m_bShown; }
    pages::CPageLogic* Logic() const override { return m_pLogic.get(); }

    int Index() const { return m_nIndex; }
    ui::CMemoryDialogControls& Controls() { return m_controls; }
    // A move over the tab control's display area.
    void Place();

private:
    int m_nIndex;
    ui::CMemoryDialogControls m_controls;
    std::unique_ptr<pages::CPageLogic> m_pLogic;
    bool m_bShown = false;
};

class CMemoryMainWindow final : public IMainWindowHost {
public:
    using PageFactory = std::function<std::unique_ptr<IMainPage>(int index)>;
    // What the window was asked to do: "place N", "repaint", "about", "help NAME".
    using EventSink = std::function<void(std::string_view event)>;

    struct S_MENU_ENTRY {
        int command = 0;  // 0 for a separator
        std::string text;
        friend bool operator==(const S_MENU_ENTRY&, const S_MENU_ENTRY&) = default;
    };

    explicit CMemoryMainWindow(ui::IPrompt& prompt,
                               platform::UiLanguage language = platform::CurrentUiLanguage());
    ~CMemoryMainWindow() override;

    // Replaces the pages (before Create); by default CMemoryMainPage with the real logic.
    void SetPageFactory(PageFactory factory) { m_pageFactory = std::move(factory); }
    void SetEventSink(EventSink sink) { m_eventSink = std::move(sink); }
    // The window's initialisation: the logic's OnInitDialog.
    void Create();

    CHalvernDriveUtilityDlg& Dlg() { return *m_pDlg; }
    ui::CMemoryDialogControls& Controls() { return m_controls; }
    // The default page at tab position index, or nullptr.
    CMemoryMainPage* MemoryPage(int index) const;

    const std::vector<S_MENU_ENTRY>& MenuEntries() const { return m_menu; }
    int RepaintCount() const { return m_nRepaints; }
    int AboutBoxCount() const { return m_nAboutBoxes; }
    const std::vector<std::string>& HelpRequests() const { return m_helpRequests; }

    std::unique_ptr<IMainPage> CreatePage(int index, CSelectedDrive& drive) override;
    void ShowDriveBusy(const S_DRIVE_BUSY& busy) override;
    void PlacePage(IMainPage& page) override;
    void RepaintWindow() override;
    void AppendMenuSeparator() override;
    void AppendMenuEntry(int command, std::string_view text) override;
    void ShowAboutBox() override;
    bool OpenHelpFile(const std::string& name) override;

private:
    void Note(std::string_view event) const;

    ui::IPrompt& m_prompt;
    platform::UiLanguage m_language;
    ui::CMemoryDialogControls m_controls;
    PageFactory m_pageFactory;
    EventSink m_eventSink;
    std::unique_ptr<CHalvernDriveUtilityDlg> m_pDlg;
    std::vector<S_MENU_ENTRY> m_menu;
    int m_nRepaints = 0;
    int m_nAboutBoxes = 0;
    std::vector<std::string> m_helpRequests;
};

}  // namespace app
