#pragma once
// A tab page's behaviour without its window: it reaches its controls by id and asks its
// confirmations through a prompt, so the same page runs in the window, in tests and in the
// command line. The window (CPageWindow) forwards its events to these hooks.
#include <cstdint>
#include <optional>

#include "platform/ui/DialogControls.h"
#include "platform/ui/Prompt.h"

namespace pages {

class CPageLogic {
public:
    CPageLogic(ui::IDialogControls& controls, ui::IPrompt& prompt)
        : m_controls(controls), m_prompt(prompt) {}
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

private:
    ui::IDialogControls& m_controls;
    ui::IPrompt& m_prompt;
};

}  // namespace pages
