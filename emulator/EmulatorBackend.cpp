// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/EmulatorBackend.h"

#include <algorithm>
#include <cerrno>

namespace emu {

// Sorts pointers, not the profiles, which stay the caller's and need to live only as long as this
// constructor.
CEmulatorBackend::CEmulatorBackend(const S_EMULATOR_PROFILE& profile) {
    std::vector<const S_EMULATED_DRIVE_PROFILE*> drives;
    for (const S_EMULATED_DRIVE_PROFILE& drive : profile.drives) {
        drives.push_back(&drive);
    }
    // Letter order here becomes the order of ListDevices. The sort is stable so that with letters
    // E, D, E the first E of the profile is kept and the second is skipped below.
    std::stable_sort(drives.begin(), drives.end(),
                     [](const auto* a, const auto* b) { return a->letter < b->letter; });
    for (const S_EMULATED_DRIVE_PROFILE* drive : drives) {
        if (Drive(drive->letter) == nullptr) {
            m_drives.push_back(std::make_unique<CEmulatedDrive>(*drive));
        }
    }
}

// Unplugged drives are left out of the list but stay in m_drives, so they can come back with their
// state.
std::vector<platform::DeviceEntry> CEmulatorBackend::ListDevices() {
    std::vector<platform::DeviceEntry> entries;
    for (const auto& drive : m_drives) {
        if (drive->IsAttached()) {
            entries.push_back({drive->Letter(), std::string("emulated:") + drive->Letter(), "",
                               drive->Description()});
        }
    }
    return entries;
}

// The drive stays owned by m_drives, which is filled in the constructor and not changed
// afterwards, so the pointer holds for the backend's lifetime and the search needs no lock.
CEmulatedDrive* CEmulatorBackend::Drive(char letter) {
    for (const auto& drive : m_drives) {
        if (drive->Letter() == letter) {
            return drive.get();
        }
    }
    return nullptr;
}

// Checks the drive, then claims a slot. The notify flag is stored with the handle, and Execute
// later refuses commands on such a handle.
platform::DeviceHandle CEmulatorBackend::OpenHandle(char letter, bool notify) {
    CEmulatedDrive* drive = Drive(letter);
    if (drive == nullptr || !drive->IsAttached() || (notify && drive->IsNotifyRefused())) {
        return platform::INVALID_HANDLE_VALUE;
    }
    // Read before m_mutex is taken, because it locks the drive's own mutex; the two are not held
    // together here.
    const std::uint32_t attachment = drive->AttachGeneration();
    std::lock_guard lock(m_mutex);
    // Handle numbers keep rising and the remainder picks the slot. If there were 8 slots, handle
    // 19 would belong in slot 3; were that still in use, 20 would be tried in slot 4. kHandleSlots
    // tries in a row visit each slot once.
    for (std::size_t tries = 0; tries < kHandleSlots; ++tries) {
        const platform::DeviceHandle handle = m_nNextHandle++;
        S_HANDLE_SLOT& slot = m_slots[static_cast<std::size_t>(handle) % kHandleSlots];
        if (slot.handle.load(std::memory_order_relaxed) == platform::INVALID_HANDLE_VALUE) {
            slot.drive.store(drive, std::memory_order_relaxed);
            slot.notify.store(notify, std::memory_order_relaxed);
            slot.attachment.store(attachment, std::memory_order_relaxed);
            // Stored last and with release order. A reader in FindSlot that sees this number with
            // acquire order also sees the three fields above.
            slot.handle.store(handle, std::memory_order_release);
            return handle;
        }
    }
    return platform::INVALID_HANDLE_VALUE;  // every slot holds an open handle
}

platform::DeviceHandle CEmulatorBackend::Open(char letter) {
    return OpenHandle(letter, false);
}

platform::DeviceHandle CEmulatorBackend::OpenNotify(char letter) {
    return OpenHandle(letter, true);
}

// Works without the lock. Comparing the whole number, not just the slot, keeps a closed handle
// from reaching whatever was opened in its slot later.
const CEmulatorBackend::S_HANDLE_SLOT* CEmulatorBackend::FindSlot(
    platform::DeviceHandle handle) const {
    if (handle < 0) {
        return nullptr;
    }
    const S_HANDLE_SLOT& slot = m_slots[static_cast<std::size_t>(handle) % kHandleSlots];
    return slot.handle.load(std::memory_order_acquire) == handle ? &slot : nullptr;
}

// A handle that is unknown or already closed is ignored, so closing twice cannot free a slot that
// has since been reused.
void CEmulatorBackend::Close(platform::DeviceHandle handle) {
    std::lock_guard lock(m_mutex);
    if (FindSlot(handle) != nullptr) {
        m_slots[static_cast<std::size_t>(handle) % kHandleSlots].handle.store(
            platform::INVALID_HANDLE_VALUE, std::memory_order_release);
    }
}

// Null unless the handle is open, has access rights, and dates from the drive's present
// attachment. A handle from before an unplug fails the last test even once the drive is back.
CEmulatedDrive* CEmulatorBackend::LiveDrive(platform::DeviceHandle handle) const {
    const S_HANDLE_SLOT* slot = FindSlot(handle);
    if (slot == nullptr || slot->notify.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    CEmulatedDrive* drive = slot->drive.load(std::memory_order_relaxed);
    return drive->AttachGeneration() == slot->attachment.load(std::memory_order_relaxed) ? drive
                                                                                         : nullptr;
}

std::unique_ptr<platform::IDriveLock> CEmulatorBackend::OpenDriveLock(
    platform::DeviceHandle handle) {
    CEmulatedDrive* drive = LiveDrive(handle);
    return drive != nullptr ? drive->OpenLock() : nullptr;
}

// Unknown means the handle could not be used to ask, which callers should keep apart from None.
platform::EExclusiveHold CEmulatorBackend::ProbeExclusiveHold(platform::DeviceHandle handle) {
    CEmulatedDrive* drive = LiveDrive(handle);
    if (drive == nullptr) {
        return platform::EExclusiveHold::Unknown;
    }
    return drive->IsHeldByAnotherProgram() ? platform::EExclusiveHold::Held
                                           : platform::EExclusiveHold::None;
}

// Relaxed reads are enough, as the mutex already keeps Open and Close out during the count.
std::size_t CEmulatorBackend::OpenHandleCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_slots.begin(), m_slots.end(), [](const auto& slot) {
            return slot.handle.load(std::memory_order_relaxed) != platform::INVALID_HANDLE_VALUE;
        }));
}

platform::ScsiOutcome CEmulatorBackend::Execute(platform::DeviceHandle handle,
                                                const platform::Cdb& cdb, int direction,
                                                std::span<std::uint8_t> data) {
    // Looks up the slot itself instead of using LiveDrive, so that a closed handle and a notify
    // handle get different errors. The attachment goes to the drive along with the command.
    const S_HANDLE_SLOT* slot = FindSlot(handle);
    if (slot == nullptr) {
        return platform::ScsiOutcome::Refuse(EBADF, "emulated: handle not open");
    }
    if (slot->notify.load(std::memory_order_relaxed)) {
        return platform::ScsiOutcome::Refuse(EACCES, "emulated: handle without access rights");
    }
    // The backend's lock is not held while the command runs, so a slow drive does not hold up
    // opening, closing or commands to other drives.
    CEmulatedDrive& drive = *slot->drive.load(std::memory_order_relaxed);
    platform::ScsiOutcome outcome =
        drive.Execute(cdb, direction, data, slot->attachment.load(std::memory_order_relaxed));
    if (drive.HasSaveFailures()) {
        std::function<void()> listener;
        {
            std::lock_guard lock(m_mutex);
            // Copied under the lock and called outside it, so the listener can call back into this
            // backend without a deadlock. It runs on the thread that sent the command, before the
            // outcome is returned.
            listener = m_saveFailureListener;
        }
        if (listener) {
            listener();
        }
    }
    return outcome;
}

// Empties the drives' lists as it goes, so a failure is handed out once. The result is grouped by
// drive, in letter order.
std::vector<S_SAVE_FAILURE> CEmulatorBackend::TakeSaveFailures() {
    std::vector<S_SAVE_FAILURE> failures;
    for (const auto& drive : m_drives) {
        for (S_SAVE_FAILURE& failure : drive->TakeSaveFailures()) {
            failures.push_back(std::move(failure));
        }
    }
    return failures;
}

void CEmulatorBackend::SetSaveLockWait(const S_SAVE_LOCK_WAIT& wait, const SaveLockNotice& notice) {
    for (const auto& drive : m_drives) {
        // Each drive gets its own copy, because the notice inside it is tied to that drive's
        // letter.
        S_SAVE_LOCK_WAIT own = wait;
        if (notice) {
            // notice and the letter are captured by value, as the callback outlives this call.
            // With an empty notice, the one already in wait is kept.
            own.notice = [notice, letter = drive->Letter()](const auto& holder) {
                notice(letter, holder);
            };
        }
        drive->SetSaveLockWait(std::move(own));
    }
}

void CEmulatorBackend::SetSaveFailureListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    m_saveFailureListener = std::move(listener);
}

std::shared_ptr<CEmulatorBackend> CreateEmulatorBackend(const S_EMULATOR_PROFILE& profile) {
    return std::make_shared<CEmulatorBackend>(profile);
}

}  // namespace emu
