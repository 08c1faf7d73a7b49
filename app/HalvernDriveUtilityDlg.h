// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's behaviour (dialog template 102): the drive scan and list, the tab pages,
// the tab change, the sequence that switches to another drive, and the two extra menu
// commands. It works on the template's controls by id and on the pages through its host, so
// it runs in the Qt window and in memory alike.
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/MainWindowHost.h"
#include "drive/SelectedDrive.h"
#include "pages/common/PageLogic.h"

// Menu commands; only the upper 12 bits of a command are compared.
inline constexpr int IDM_ABOUTBOX = 0x0010;
inline constexpr int IDM_HELP = 0x0020;
inline constexpr int kSysCommandMask = 0xFFF0;

// How long a click waits for a drive that another program holds before the window says so.
inline constexpr std::chrono::milliseconds kWindowChangeWait{500};

// Help file name endings by language.
inline constexpr const char* kHelpSuffixEnglish = "_English.chm";
inline constexpr const char* kHelpSuffixJapanese = "_Japanese.chm";

class CHalvernDriveUtilityDlg final : public pages::CPageLogic {
public:
    static constexpr std::size_t kDriveTableSize = 256;

    CHalvernDriveUtilityDlg(ui::IDialogControls& controls, ui::IPrompt& prompt,
                            app::IMainWindowHost& host);
    // Deletes the pages (after the window is gone).
    ~CHalvernDriveUtilityDlg() override;

    // Menu entries, the drive scan, then the tabs or the no-drive text.
    void OnInitDialog() override;
    // TCN_SELCHANGE of the tabs and CBN_SELCHANGE of the drive list.
    bool OnCommand(int id, int notification) override;
    // A command of the window's menu; false for commands left to the default handling.
    bool OnSysCommand(int command);

    // Lists the supported drives, selects the first, opens it and unlocks its tray.
    void ScanDrives();
    // Creates the five pages and the tabs of the selected drive; shows page 0.
    void BuildTabs();
    void OnSelchangeTab();
    void OnSelchangeDriveCombo();
    // The help file name of the open drive's model family in the user's language.
    std::string HelpFileName();
    // The drive every page works on.
    CSelectedDrive& SelectedDrive() { return m_drive; }

    int GetPageCount() const { return m_pageCount; }
    app::IMainPage* GetPage(int index) const;
    int GetCurrentDrive() const { return m_currentDrive; }
    char GetDriveLetter(std::size_t position) const {
        return position < kDriveTableSize ? m_driveLetters[position] : '\0';
    }
    bool IsCdCheckSupported(std::size_t position) const {
        return position < kDriveTableSize && m_cdCheckSupported[position];
    }

private:
    void ShowOnlyPage(int index);
    std::optional<S_DRIVE_FINGERPRINT> SelectedFingerprint() const;

    app::IMainWindowHost& m_host;
    CSelectedDrive m_drive;  // declared before the pages, which refer to it
    std::array<std::unique_ptr<app::IMainPage>, app::kPageSlots> m_pages;
    int m_pageCount = 0;
    std::array<char, kDriveTableSize> m_driveLetters{};
    std::array<bool, kDriveTableSize> m_cdCheckSupported{};
    // What each listed drive answered to the scan: a drive that comes back is known by it.
    std::array<S_DRIVE_FINGERPRINT, kDriveTableSize> m_driveFingerprints{};
    int m_currentDrive = 0;
};
