// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveClaim.h"

#include "drive/ScsiDevice.h"
#include "platform/clock/Clock.h"

namespace {

// How often a waiting claim tries the lock again.
constexpr std::chrono::milliseconds kClaimRetry{50};
// A program that probes a disc (udev's cdrom_id) holds the block node exclusively for a moment;
// a disc writer holds it for as long as it writes. The probe looks a few times before it calls
// the drive held.
constexpr int kHoldProbes = 3;
// Three looks have two pauses between them, so a held drive is reported after about 200 ms, on top
// of the wait the caller allowed.
constexpr std::chrono::milliseconds kHoldProbeInterval{100};

bool HeldByAnotherProgram(ScsiDevice& device) {
    for (int probe = 0; probe < kHoldProbes; ++probe) {
        if (probe > 0) {
            platform::Sleep(kHoldProbeInterval);
        }
        // One look that does not find the drive held is enough to let the claim go ahead.
        if (device.backend->ProbeExclusiveHold(device.handle) != platform::EExclusiveHold::Held) {
            return false;
        }
    }
    return true;
}

// Opens the lock on first use and keeps it in the device. lockOpened is set even when no lock came
// back, so a failed open is not repeated on each claim; callers must accept null.
platform::IDriveLock* LockOf(ScsiDevice& device) {
    if (!device.lockOpened && device.backend && device.handle != platform::INVALID_HANDLE_VALUE) {
        device.lock = device.backend->OpenDriveLock(device.handle);
        device.lockOpened = true;
    }
    return device.lock.get();
}

}  // namespace

// Goes from kind to holder to process, since a Writer refusal has no holder and a Locked one may
// lack it too.
std::string S_DRIVE_BUSY::Describe() const {
    std::string text = "drive ";
    text.push_back(letter != 0 ? letter : '?');
    text += " is busy: ";
    if (kind == Kind::Writer) {
        return text + "another program holds it exclusively, as a disc writer does while it writes";
    }
    if (!holder) {
        return text + "another program of this utility is using it";
    }
    if (holder->thisProcess) {
        return text + "a CD check of this program that did not end is still using it";
    }
    const std::string program = holder->program.empty() ? "a program" : holder->program;
    return text + program + " (process " + std::to_string(holder->pid) + ") is using it";
}

// m_pDevice is set only where the claim succeeds. Each early return leaves it null, so the
// destructor of a refused claim releases nothing.
CDriveClaim::CDriveClaim(ScsiDevice& device, EClaimPurpose purpose,
                         std::chrono::milliseconds wait) {
    m_busy.letter = device.driveLetter;
    const platform::ELockMode mode = purpose == EClaimPurpose::Change
                                         ? platform::ELockMode::Exclusive
                                         : platform::ELockMode::Shared;
    if (device.claimDepth > 0) {
        // A change inside a reading needs the drive alone: the shared lock becomes exclusive.
        if (mode == platform::ELockMode::Exclusive && device.claimShared && device.lock &&
            device.lock->TryLock(mode) == platform::ELockAttempt::Busy) {
            m_busy.kind = S_DRIVE_BUSY::Kind::Locked;
            m_busy.holder = device.lock->FindHolder();
            return;
        }
        // Once exclusive, the lock stays so until the outermost claim ends: a Change inside a
        // Reading raises the depth from 1 to 2, and its release does not go back to sharing.
        device.claimShared = device.claimShared && mode == platform::ELockMode::Shared;
        ++device.claimDepth;
        m_pDevice = &device;
        return;
    }
    // The count is compared around the lookup to see whether the drive came back. This precedes
    // LockOf, which needs a valid handle to open the lock.
    const std::uint32_t returns = device.returnCount;
    LookUpGoneDrive(device);
    m_bReturned = device.returnCount != returns;
    platform::IDriveLock* lock = LockOf(device);
    if (lock != nullptr) {
        const platform::Milliseconds deadline = platform::Now() + wait;
        for (;;) {
            const platform::ELockAttempt attempt = lock->TryLock(mode);
            if (attempt != platform::ELockAttempt::Busy) {
                break;  // taken, or a lock the system refuses guards nothing: go on as before
            }
            // Checked after a failed try, so a zero wait still gives one try. A wait of 120 ms
            // tries at about 0, 50, 100 and 150 ms.
            if (platform::Now() >= deadline) {
                m_busy.kind = S_DRIVE_BUSY::Kind::Locked;
                m_busy.holder = lock->FindHolder();
                return;
            }
            platform::Sleep(kClaimRetry);
        }
    }
    if (purpose == EClaimPurpose::Change && device.backend && HeldByAnotherProgram(device)) {
        // The claim is not held yet, so Release would not free the lock; it has to be undone here.
        if (lock != nullptr) {
            lock->Unlock();
        }
        m_busy.kind = S_DRIVE_BUSY::Kind::Writer;
        return;
    }
    if (lock != nullptr) {
        // Read while the lock is held. Seen 4 and now 5 means another process changed the drive;
        // with nothing seen yet, no change is reported. The new count is stored at once, so the
        // same change is reported to one claim only.
        const std::uint64_t count = lock->ReadChangeCount();
        m_bChangedElsewhere = device.seenChangeCount && *device.seenChangeCount != count;
        device.seenChangeCount = count;
    }
    m_bChangedElsewhere = m_bChangedElsewhere || m_bReturned;
    device.claimShared = mode == platform::ELockMode::Shared;
    device.claimDepth = 1;
    device.changesUnderClaim = 0;
    m_pDevice = &device;
}

CDriveClaim::~CDriveClaim() {
    Release();
}

CDriveClaim::CDriveClaim(CDriveClaim&& other) noexcept
    : m_pDevice(other.m_pDevice),
      m_busy(std::move(other.m_busy)),
      m_bChangedElsewhere(other.m_bChangedElsewhere),
      m_bReturned(other.m_bReturned) {
    // Leaves the source empty, so the depth is lowered once and not twice.
    other.m_pDevice = nullptr;
}

void CDriveClaim::Release() {
    if (m_pDevice == nullptr) {
        return;
    }
    ScsiDevice& device = *m_pDevice;
    // Cleared first, which makes a second call, or the destructor after an early Release, do
    // nothing.
    m_pDevice = nullptr;
    if (--device.claimDepth > 0) {
        return;
    }
    device.claimDepth = 0;
    if (platform::IDriveLock* lock = device.lock.get()) {
        // Bump, read, unlock, in this order: the device then knows the count that includes its own
        // change and will not take it for a foreign one, and no other process can claim before the
        // new count is visible.
        if (device.changesUnderClaim > 0) {
            lock->BumpChangeCount();
        }
        device.seenChangeCount = lock->ReadChangeCount();
        lock->Unlock();
    }
    device.changesUnderClaim = 0;
}

void NoteDriveChanged(ScsiDevice& device) {
    ++device.changesUnderClaim;
}

// Reads the count without taking the lock, opening it first if needed.
void NoteDriveRead(ScsiDevice& device) {
    if (platform::IDriveLock* lock = LockOf(device)) {
        device.seenChangeCount = lock->ReadChangeCount();
    }
}
