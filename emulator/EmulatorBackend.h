// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SCSI backend that carries commands to emulated drives instead of real ones.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"
#include "platform/scsi/ScsiTransport.h"

namespace emu {

class CEmulatorBackend final : public platform::IScsiBackend {
public:
    explicit CEmulatorBackend(const S_EMULATOR_PROFILE& profile);

    // Drives in letter order: node "emulated:D", no block node, the drive's description.
    std::vector<platform::DeviceEntry> ListDevices() override;
    // A new handle for each open; INVALID_HANDLE_VALUE for an unknown or detached drive. A
    // handle belongs to the drive's attachment it was opened in: once the drive is unplugged it
    // is refused as a gone device, also after the drive came back.
    platform::DeviceHandle Open(char letter) override;
    // Like Open, but INVALID_HANDLE_VALUE while the drive refuses notification control. The
    // handle carries no commands (it has no access rights).
    platform::DeviceHandle OpenNotify(char letter) override;
    void Close(platform::DeviceHandle handle) override;
    // Refused for a closed, unknown or notification handle.
    platform::ScsiOutcome Execute(platform::DeviceHandle handle, const platform::Cdb& cdb,
                                  int direction, std::span<std::uint8_t> data) override;
    // The drive's own lock (CEmulatedDrive::OpenLock); nullptr for a notification handle.
    std::unique_ptr<platform::IDriveLock> OpenDriveLock(platform::DeviceHandle handle) override;
    // Held while the drive's profile says a disc writer holds it.
    platform::EExclusiveHold ProbeExclusiveHold(platform::DeviceHandle handle) override;

    // The drive of a letter, nullptr when the profile has none. Drives live as long as the
    // backend.
    CEmulatedDrive* Drive(char letter);
    std::size_t DriveCount() const { return m_drives.size(); }
    CEmulatedDrive& DriveAt(std::size_t index) { return *m_drives.at(index); }
    std::size_t OpenHandleCount() const;

    // The failed saves of every drive since the last call, in letter order.
    std::vector<S_SAVE_FAILURE> TakeSaveFailures();
    // How every drive's saves wait for a file that another process holds locked; notice is told
    // once per wait, after wait.noticeAfter, with the drive's letter (wait.notice is not used).
    using SaveLockNotice =
        std::function<void(char letter, const std::optional<platform::S_LOCK_HOLDER>& holder)>;
    void SetSaveLockWait(const S_SAVE_LOCK_WAIT& wait, const SaveLockNotice& notice);
    // Called after a command whose save failed, on the command's thread and outside the drive's
    // lock; nullptr removes it.
    void SetSaveFailureListener(std::function<void()> listener);

private:
    // Open handles live in a fixed table indexed by handle number, so a command finds its
    // drive without taking a lock (opens and closes take m_mutex).
    struct S_HANDLE_SLOT {
        std::atomic<platform::DeviceHandle> handle{platform::INVALID_HANDLE_VALUE};
        std::atomic<CEmulatedDrive*> drive{nullptr};
        std::atomic<bool> notify{false};
        std::atomic<std::uint32_t> attachment{0};  // the drive's AttachGeneration at the open
    };
    static constexpr std::size_t kHandleSlots = 256;

    platform::DeviceHandle OpenHandle(char letter, bool notify);
    const S_HANDLE_SLOT* FindSlot(platform::DeviceHandle handle) const;
    // The drive of a command handle, nullptr for a notification handle or one from before an
    // unplug.
    CEmulatedDrive* LiveDrive(platform::DeviceHandle handle) const;

    std::vector<std::unique_ptr<CEmulatedDrive>> m_drives;  // in letter order
    mutable std::mutex m_mutex;
    std::array<S_HANDLE_SLOT, kHandleSlots> m_slots;
    platform::DeviceHandle m_nNextHandle = 1000;
    std::function<void()> m_saveFailureListener;
};

std::shared_ptr<CEmulatorBackend> CreateEmulatorBackend(const S_EMULATOR_PROFILE& profile);

}  // namespace emu
