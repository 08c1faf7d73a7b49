// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window of a tab page: builds the page's template into widgets, forwards the window's
// events to the page's logic, which works on the widgets through their ids, and is the logic's
// host.
#include <functional>
#include <memory>

#include "pages/common/PageLogic.h"
#include "platform/ui/DialogPage.h"

namespace pages {

class CPageWindow : public ui::CDialogPage, public IPageHost {
public:
    // Makes the logic once the controls exist (before OnInitDialog); host is this window.
    using LogicFactory =
        std::function<std::unique_ptr<CPageLogic>(ui::IDialogControls& controls, IPageHost& host)>;

    CPageWindow(int templateId, LogicFactory makeLogic);
    ~CPageWindow() override;

    // The logic; nullptr until the window is built.
    CPageLogic* Logic() const { return m_pLogic.get(); }
    template <class T>
    T* LogicAs() const {
        return dynamic_cast<T*>(m_pLogic.get());
    }

    // IPageHost on the page's widgets. InvalidatePage updates the page itself; a page with
    // painted frames adds them.
    void AddToolTip(int id, std::string_view text) override;
    void SetToolTipMaxWidth(int pixels) override;
    void SetTimer(int timerId, int milliseconds) override;
    void RedrawControl(int id) override;
    void SetRedraw(bool redraw) override;
    void InvalidatePage() override;
    void SetFocus(int id) override;
    void MoveCaretToStart(int id) override;
    void SetButtonFaceBackground(int id) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    bool OnCancel() override;
    void OnWindowPosChanged() override;
    void OnTimer(int timerId) override;
    std::optional<QColor> OnControlTextColor(int id) override;

private:
    LogicFactory m_makeLogic;
    std::unique_ptr<CPageLogic> m_pLogic;
};

// The one rule of the page factories: builds window (new, unparented) as a hidden child of
// parent and returns it; a window whose creation fails is deleted and nullptr returned.
CPageWindow* CreatePageOrNothing(CPageWindow* window, QWidget* parent);

}  // namespace pages
