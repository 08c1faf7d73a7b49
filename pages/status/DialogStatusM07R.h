// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// " Status " page logic: polls the selected drive once a second while its tab is current and
// shows the real-time Ambrisa counters (quality indicator, quality word, sector count, time
// code) and the disc information. No Qt: its window is its host.
#include <cstdint>
#include <optional>
#include <string_view>

#include "drive/SelectedDrive.h"
#include "pages/common/PageLogic.h"

// The page's one timer and its period.
inline constexpr int kStatusTimerId = 0;
inline constexpr int kStatusTimerPeriodMs = 1000;
// Tool tips wrap at this width.
inline constexpr int kStatusToolTipMaxWidth = 400;
// The indicator has eight segments; the level is the number of lit ones.
inline constexpr std::uint8_t kMaxIndicatorLevel = 8;

class CDialogStatusM07R : public pages::CPageLogic {
public:
    // Stores itself in g_pStatusPage.
    CDialogStatusM07R(ui::IDialogControls& controls, ui::IPrompt& prompt, CSelectedDrive& drive,
                      pages::IPageHost& host = pages::IPageHost::None());
    // Clears g_pStatusPage when it still names this page.
    ~CDialogStatusM07R() override;

    void OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    // The poll: does nothing unless g_bStatusPageActive. The timer id is not looked at. A tick
    // while another program holds the drive, or while the drive reports a long write (a disc
    // writer at work), is skipped; the next one tries again. While the drive is away (unplugged)
    // the page shows what a drive that does not answer gives; each tick looks for it once, and
    // once it is back the page reads it afresh.
    void OnTimer(int timerId) override;
    // Red for the quality word while the level is 8, black for everything else.
    std::optional<ui::S_COLOR> OnControlTextColor(int id) override;
    // Esc does nothing on this page.
    bool OnCancel() override { return true; }
    void OnDriveChanged() override { RefreshAmbrisaSupport(); }

    // Shows the counter group when the drive supports Real Time Ambrisa, else the notice.
    void RefreshAmbrisaSupport();
    void UpdateDiscInformation();
    // Clears the drive's counters under a claim of the drive; the page shows them on the next
    // tick.
    void OnClear();

    // Number of lit indicator segments, 0 to 8.
    std::uint8_t GetIndicatorLevel() const { return m_nLevel; }

private:
    // Writes a text only when the control shows another one.
    void UpdateText(int id, std::string_view text);
    void SetStringText(int id, std::uint32_t stringId);

    CSelectedDrive& m_drive;
    std::uint8_t m_nLevel = 0;
};

// True while the " Status " tab is current; written only by the main window's tab change.
extern bool g_bStatusPageActive;
// The status page, once constructed (the main window refreshes it after a drive change).
extern CDialogStatusM07R* g_pStatusPage;
