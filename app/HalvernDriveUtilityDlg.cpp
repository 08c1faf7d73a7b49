// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HalvernDriveUtilityDlg.h"

#include "app/MainPages.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/DriveIdentity.h"
#include "drive/ScsiDevice.h"
#include "pages/status/DialogStatusM07R.h"
#include "platform/locale/Locale.h"
#include "platform/locale/PrintableText.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

CHalvernDriveUtilityDlg::CHalvernDriveUtilityDlg(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                                 app::IMainWindowHost& host)
    : CPageLogic(controls, prompt), m_host(host) {
    // A new main window starts on tab 0.
    g_bStatusPageActive = false;
    m_drive.SetBusyListener([this](const S_DRIVE_BUSY& busy) { m_host.ShowDriveBusy(busy); });
    // Long enough for udev's look at a drive, short enough not to stall the window.
    m_drive.SetChangeWait(kWindowChangeWait);
}

CHalvernDriveUtilityDlg::~CHalvernDriveUtilityDlg() {
    for (int index = 0; index < m_pageCount; ++index) {
        m_pages[index].reset();
    }
}

void CHalvernDriveUtilityDlg::OnInitDialog() {
    const std::string_view aboutText = resources::LoadStringText(IDS_ABOUTBOX);
    if (!aboutText.empty()) {
        m_host.AppendMenuSeparator();
        m_host.AppendMenuEntry(IDM_HELP, resources::LoadStringText(IDS_HELP));
        m_host.AppendMenuEntry(IDM_ABOUTBOX, aboutText);
    }
    ScanDrives();
    if (Controls().GetEntryCount(IDC_DRIVE_COMBO) > 0) {
        Controls().Show(IDC_NOT_CONNECTED, false);
        BuildTabs();
    } else {
        Controls().Show(IDC_NOT_CONNECTED, true);
    }
}

bool CHalvernDriveUtilityDlg::OnCommand(int id, int notification) {
    if (id == IDC_PAGE_TABS && notification == ui::TCN_SELCHANGE) {
        OnSelchangeTab();
        return true;
    }
    if (id == IDC_DRIVE_COMBO && notification == ui::CBN_SELCHANGE) {
        OnSelchangeDriveCombo();
        return true;
    }
    return false;
}

void CHalvernDriveUtilityDlg::ScanDrives() {
    std::size_t counter = 0;
    for (S_SCANNED_DRIVE& drive : ScanSupportedDrives()) {
        if (counter >= kDriveTableSize) {
            break;
        }
        // A drive that answered its identity but not the open for its label still gets the
        // letter prefix, so that the sorted list keeps the table order.
        if (drive.label.empty()) {
            drive.label = std::string(1, drive.letter) + " : ";
        }
        m_cdCheckSupported[counter] = drive.cdCheckSupported;
        // The label is the drive's INQUIRY text: shown escaped.
        Controls().AddEntry(IDC_DRIVE_COMBO,
                            platform::EscapeUnprintable(drive.label, platform::ETextOrigin::Drive));
        m_driveLetters[counter] = drive.letter;
        m_driveFingerprints[counter] = drive.fingerprint;
        ++counter;
    }
    Controls().Select(IDC_DRIVE_COMBO, 0);
    m_currentDrive = 0;
    m_drive.Select(m_driveLetters[0], SelectedFingerprint());
    PreventAllowMediumRemoval(m_drive.Device(), 0);
}

void CHalvernDriveUtilityDlg::BuildTabs() {
    for (int index = app::kPageSetting1; index <= app::kPageUtility; ++index) {
        Controls().InsertEntry(IDC_PAGE_TABS, index, app::FindMainPage(index)->label);
        m_pages[index] = m_host.CreatePage(index, m_drive);
    }
    if (m_cdCheckSupported[m_currentDrive]) {
        Controls().InsertEntry(IDC_PAGE_TABS, app::kPageCdCheck,
                               app::FindMainPage(app::kPageCdCheck)->label);
    }
    m_pages[app::kPageCdCheck] = m_host.CreatePage(app::kPageCdCheck, m_drive);
    m_pageCount = app::kPageSlots;
    for (int index = 0; index < m_pageCount; ++index) {
        if (m_pages[index]) {
            m_host.PlacePage(*m_pages[index]);
        }
    }
    if (m_pages[app::kPageSetting1]) {
        m_pages[app::kPageSetting1]->Show(true);
    }
    Controls().Select(IDC_PAGE_TABS, 0);
}

void CHalvernDriveUtilityDlg::ShowOnlyPage(int index) {
    for (int other = 0; other < m_pageCount; ++other) {
        if (other != index && m_pages[other]) {
            m_pages[other]->Show(false);
        }
    }
    if (app::IMainPage* page = GetPage(index)) {
        page->Show(true);
    }
}

void CHalvernDriveUtilityDlg::OnSelchangeTab() {
    const int index = Controls().GetSelection(IDC_PAGE_TABS);
    ShowOnlyPage(index);
    g_bStatusPageActive = index == app::kPageStatus;
    m_host.RepaintWindow();
}

void CHalvernDriveUtilityDlg::OnSelchangeDriveCombo() {
    const int selected = Controls().GetSelection(IDC_DRIVE_COMBO);
    if (selected < 0 || static_cast<std::size_t>(selected) >= kDriveTableSize) {
        return;  // nothing chosen: the open drive stays
    }
    m_currentDrive = selected;
    // A new session for the new drive: a CD check that still runs keeps the old one, so nothing
    // of it can reach this drive.
    m_drive.Select(m_driveLetters[m_currentDrive], SelectedFingerprint());
    // Obtains the new session's command buffers so that they exist from its first command on
    // (the CD check's exchanges on this session use them); nothing here reads them.
    GetCommandBuffers(m_drive.Device());
    PreventAllowMediumRemoval(m_drive.Device(), 0);

    for (const int index :
         {app::kPageSetting1, app::kPageSetting2, app::kPageStatus, app::kPageCdCheck}) {
        if (app::IMainPage* page = GetPage(index)) {
            page->RefreshForSelectedDrive();
        }
    }

    const int tabCount = Controls().GetEntryCount(IDC_PAGE_TABS);
    if (m_cdCheckSupported[m_currentDrive] && tabCount < m_pageCount) {
        Controls().InsertEntry(IDC_PAGE_TABS, tabCount,
                               app::FindMainPage(app::kPageCdCheck)->label);
    } else if (!m_cdCheckSupported[m_currentDrive] && m_pageCount > 0 && tabCount >= m_pageCount) {
        const int lastTab = m_pageCount - 1;
        if (Controls().GetSelection(IDC_PAGE_TABS) == lastTab) {
            // Back to page 0 without a tab change notification: the status flag stays.
            if (app::IMainPage* page = GetPage(app::kPageCdCheck)) {
                page->Show(false);
            }
            if (app::IMainPage* page = GetPage(app::kPageSetting1)) {
                page->Show(true);
            }
            Controls().Select(IDC_PAGE_TABS, 0);
        }
        Controls().DeleteEntry(IDC_PAGE_TABS, lastTab);
    }

    GetInspectionResult().Reset();
    m_host.RepaintWindow();
}

bool CHalvernDriveUtilityDlg::OnSysCommand(int command) {
    switch (command & kSysCommandMask) {
        case IDM_ABOUTBOX:
            m_host.ShowAboutBox();
            return true;
        case IDM_HELP:
            // As on a drive change: obtains the session's command buffers so that they exist;
            // the help file needs nothing of them.
            GetCommandBuffers(m_drive.Device());
            m_host.OpenHelpFile(HelpFileName());
            return true;
        default:
            return false;
    }
}

std::string CHalvernDriveUtilityDlg::HelpFileName() {
    std::string name = GetModelFamily(m_drive.Device());
    name += platform::GetUserDefaultLCID() == platform::kLocaleJapanese ? kHelpSuffixJapanese
                                                                        : kHelpSuffixEnglish;
    return name;
}

std::optional<S_DRIVE_FINGERPRINT> CHalvernDriveUtilityDlg::SelectedFingerprint() const {
    if (m_driveLetters[m_currentDrive] == 0) {
        return std::nullopt;  // no drive
    }
    return m_driveFingerprints[m_currentDrive];
}

app::IMainPage* CHalvernDriveUtilityDlg::GetPage(int index) const {
    if (index < 0 || index >= m_pageCount) {
        return nullptr;
    }
    return m_pages[index].get();
}
