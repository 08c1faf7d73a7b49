// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive a front end works on: the window's selected drive, which all its pages talk to, or
// the drive a command of halvern-drive names. It holds the session (ScsiDevice); choosing
// another drive opens a new session, so a CD check that still runs on the old one keeps it and
// can only ever reach the drive it began on.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "drive/DriveClaim.h"
#include "drive/ScsiDevice.h"

class CSelectedDrive {
public:
    CSelectedDrive();
    CSelectedDrive(const CSelectedDrive&) = delete;
    CSelectedDrive& operator=(const CSelectedDrive&) = delete;

    // Opens letter in a new session; false when it cannot be opened (the session then names
    // letter and every command on it fails, as on a drive that does not answer, until a drive
    // appears there). With a fingerprint (from the drive scan), a drive that went away is taken
    // back only when it answers as before.
    bool Select(char letter, std::optional<S_DRIVE_FINGERPRINT> fingerprint = std::nullopt);
    // A new session on the same drive, for when a CD check that outlived its window keeps the
    // present one.
    bool Renew();
    char Letter() const { return m_pDevice->driveLetter; }

    // The present session. Valid until the next Select or Renew.
    ScsiDevice& Device() { return *m_pDevice; }
    // The present session, shared (a CD check holds it for its whole run).
    std::shared_ptr<ScsiDevice> Share() { return m_pDevice; }

    // How long a change waits for a drive that another program holds; the window does not
    // wait (zero), the command line waits a few seconds.
    void SetChangeWait(std::chrono::milliseconds wait) { m_changeWait = wait; }
    std::chrono::milliseconds ChangeWait() const { return m_changeWait; }
    // Who hears that a change was refused because the drive is busy.
    using BusyListener = std::function<void(const S_DRIVE_BUSY&)>;
    void SetBusyListener(BusyListener listener) { m_busyListener = std::move(listener); }

    // Claims the present drive for a change, waiting ChangeWait(); a refusal goes to the
    // listener and is kept as LastRefusal().
    CDriveClaim ClaimForChange();
    // The refusal of the last claim made through this object, until the next one succeeds.
    const std::optional<S_DRIVE_BUSY>& LastRefusal() const { return m_lastRefusal; }

private:
    std::shared_ptr<ScsiDevice> m_pDevice;
    std::chrono::milliseconds m_changeWait{0};
    BusyListener m_busyListener;
    std::optional<S_DRIVE_BUSY> m_lastRefusal;
};
