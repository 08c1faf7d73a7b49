// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells the window's user when an emulated drive could not keep a saved setting: the failures of
// one action (a page writes several settings in a row) are gathered into one message box that
// names each file and the system's reason.
#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "emulator/EmulatorBackend.h"

namespace app {

// The text of the box in the interface's language: one line per distinct failure (the reason
// itself comes from the system and the saved-settings file).
std::string SaveFailureText(const std::vector<emu::S_SAVE_FAILURE>& failures, bool japanese);

// A modal error box over the active window.
void ShowSaveFailureBox(const std::string& text);

class CSaveFailureNotice final : public QObject {
public:
    using ShowFunction = std::function<void(const std::string& text)>;

    // Listens to the backend until destroyed; show is called on the thread of this object, from
    // its event loop, after the commands of the current action have run.
    explicit CSaveFailureNotice(emu::CEmulatorBackend& backend,
                                ShowFunction show = ShowSaveFailureBox);
    ~CSaveFailureNotice() override;
    CSaveFailureNotice(const CSaveFailureNotice&) = delete;
    CSaveFailureNotice& operator=(const CSaveFailureNotice&) = delete;

private:
    void ShowPending();

    emu::CEmulatorBackend& m_backend;
    ShowFunction m_show;
    std::atomic<bool> m_bPosted{false};
};

}  // namespace app
