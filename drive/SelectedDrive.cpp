// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/SelectedDrive.h"

CSelectedDrive::CSelectedDrive() : m_pDevice(std::make_shared<ScsiDevice>()) {}

bool CSelectedDrive::Select(char letter, std::optional<S_DRIVE_FINGERPRINT> fingerprint) {
    // A session another holder still shares is left to it; one nobody shares closes here.
    m_pDevice = std::make_shared<ScsiDevice>();
    m_pDevice->fingerprint = std::move(fingerprint);
    return OpenDrive(*m_pDevice, letter);
}

bool CSelectedDrive::Renew() {
    return Select(m_pDevice->driveLetter, m_pDevice->fingerprint);
}

CDriveClaim CSelectedDrive::ClaimForChange() {
    CDriveClaim claim(*m_pDevice, EClaimPurpose::Change, m_changeWait);
    if (claim) {
        m_lastRefusal.reset();
    } else {
        m_lastRefusal = claim.Busy();
        if (m_busyListener) {
            m_busyListener(claim.Busy());
        }
    }
    return claim;
}
