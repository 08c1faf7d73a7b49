// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tab page's behaviour without its window: it reaches its controls by id, asks its
// confirmations through a prompt and asks the rest of its window through a host, so the same
// page runs in the window, in tests and in the command line. The window (CPageWindow) is the
// host and forwards its events to the hooks of CPageLogic.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/DialogControls.h"
#include "platform/ui/Prompt.h"

namespace pages {

// What page logic asks of the window that hosts it, beyond its controls. Every call does
// nothing here: a page without a window (in-memory controls) has this host.
class IPageHost {
public:
    virtual ~IPageHost() = default;

    // Tool tip of control id; texts wider than the maximum width are wrapped.
    virtual void AddToolTip(int id, std::string_view text) {
        static_cast<void>(id);
        static_cast<void>(text);
    }
    virtual void SetToolTipMaxWidth(int pixels) { static_cast<void>(pixels); }
    // Starts or restarts timer timerId; the page's OnTimer(timerId) on every tick.
    virtual void SetTimer(int timerId, int milliseconds) {
        static_cast<void>(timerId);
        static_cast<void>(milliseconds);
    }
    // Repaints control id at once.
    virtual void RedrawControl(int id) { static_cast<void>(id); }
    // Page painting off or on (WM_SETREDRAW).
    virtual void SetRedraw(bool redraw) { static_cast<void>(redraw); }
    // Invalidates and erases the whole page, its painted controls included.
    virtual void InvalidatePage() {}
    virtual void SetFocus(int id) { static_cast<void>(id); }
    // Puts the caret of an edit at the start of its text.
    virtual void MoveCaretToStart(int id) { static_cast<void>(id); }
    // Paints the background of an edit in the button-face colour (its own face: the light one
    // where a dark theme leaves it light).
    virtual void SetButtonFaceBackground(int id) { static_cast<void>(id); }

    // The host of pages without a window.
    static IPageHost& None() {
        static IPageHost none;
        return none;
    }
};

class CPageLogic {
public:
    CPageLogic(ui::IDialogControls& controls, ui::IPrompt& prompt,
               IPageHost& host = IPageHost::None())
        : m_controls(controls), m_prompt(prompt), m_host(host) {}
    virtual ~CPageLogic() = default;
    CPageLogic(const CPageLogic&) = delete;
    CPageLogic& operator=(const CPageLogic&) = delete;

    virtual void OnInitDialog() {}
    // A command notification from a control; false leaves it to the default routing.
    virtual bool OnCommand(int id, int notification) {
        static_cast<void>(id);
        static_cast<void>(notification);
        return false;
    }
    // The page was shown, hidden, moved or resized.
    virtual void OnWindowPosChanged() {}
    virtual void OnTimer(int timerId) { static_cast<void>(timerId); }
    // Another drive was selected in the main window: the page shows that drive's state.
    virtual void OnDriveChanged() {}
    // Text colour of a static-type control; none keeps the default (black on button face).
    virtual std::optional<ui::S_COLOR> OnControlTextColor(int id) {
        static_cast<void>(id);
        return std::nullopt;
    }
    // Esc: true swallows it.
    virtual bool OnCancel() { return false; }

    ui::IDialogControls& Controls() { return m_controls; }
    ui::IPrompt& Prompt() { return m_prompt; }
    IPageHost& Host() { return m_host; }

private:
    ui::IDialogControls& m_controls;
    ui::IPrompt& m_prompt;
    IPageHost& m_host;
};

}  // namespace pages
