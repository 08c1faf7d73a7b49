// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One program at a time changes a drive. A claim takes the lock that every process of ours on
// this machine shares for the drive (platform/scsi/DriveLock.h) for a read-modify-write of its
// settings, a reset, a save, clearing the counters, one status reading or a whole CD check.
// A claim sends the drive nothing, so a lone program's commands are exactly what they were.
//
// The lock carries a change counter: a claim that changed the drive bumps it, so the next
// claim of another process can tell that its view of the drive is stale.
#include <chrono>
#include <optional>
#include <string>

#include "platform/scsi/DriveLock.h"

struct ScsiDevice;

enum class EClaimPurpose : std::uint8_t {
    Reading,  // one status reading: shares the drive with other readings; no writer probe
    Change,   // a change or a CD check: the drive alone; refused while a disc writer holds it
};

// Why a drive could not be claimed.
struct S_DRIVE_BUSY {
    enum class Kind : std::uint8_t {
        Locked,  // another program of ours (or another part of this one) holds the lock
        Writer,  // another program holds the block node exclusively, as a disc writer does
    };
    Kind kind = Kind::Locked;
    char letter = 0;
    std::optional<platform::S_LOCK_HOLDER> holder;  // Locked: who, where the system tells

    // "drive D is busy: halvern-drive (process 1234) is using it", in English for messages and
    // the JSON contract.
    std::string Describe() const;
};

class CDriveClaim {
public:
    // Claims device's drive, trying again until wait has passed (zero: one try) on the
    // program's clock. A device that is claimed already is claimed again at once (nested). A
    // drive that went away is looked for first (LookUpGoneDrive); one that is still away is
    // claimed at once, with nothing to lock, and its commands fail.
    CDriveClaim(ScsiDevice& device, EClaimPurpose purpose,
                std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    ~CDriveClaim();
    CDriveClaim(CDriveClaim&& other) noexcept;
    CDriveClaim& operator=(CDriveClaim&&) = delete;
    CDriveClaim(const CDriveClaim&) = delete;
    CDriveClaim& operator=(const CDriveClaim&) = delete;

    bool IsHeld() const { return m_pDevice != nullptr; }
    explicit operator bool() const { return IsHeld(); }
    // Why the claim was refused (only when !IsHeld()).
    const S_DRIVE_BUSY& Busy() const { return m_busy; }
    // Another process changed the drive since this device last read its settings or let go of
    // a claim, or the drive came back for this claim (it may have lost or changed its settings
    // meanwhile): a write now would undo that unless the caller reads the drive first.
    bool ChangedElsewhere() const { return m_bChangedElsewhere; }
    // The drive had gone away and was found again for this claim: its session is a new open.
    bool Returned() const { return m_bReturned; }
    // Lets go before the end of the scope.
    void Release();

private:
    ScsiDevice* m_pDevice = nullptr;
    S_DRIVE_BUSY m_busy;
    bool m_bChangedElsewhere = false;
    bool m_bReturned = false;
};

// Called by every operation that changes the drive: a claim that ends after one bumps the
// drive's change counter.
void NoteDriveChanged(ScsiDevice& device);
// Called when the drive's settings are read: remembers the change count that view belongs to.
void NoteDriveRead(ScsiDevice& device);
