#include "emulator/EmulatorBackend.h"

#include <algorithm>
#include <cerrno>

namespace emu {

CEmulatorBackend::CEmulatorBackend(const S_EMULATOR_PROFILE& profile) {
    std::vector<const S_EMULATED_DRIVE_PROFILE*> drives;
    for (const S_EMULATED_DRIVE_PROFILE& drive : profile.drives) {
        drives.push_back(&drive);
    }
    std::stable_sort(drives.begin(), drives.end(),
                     [](const auto* a, const auto* b) { return a->letter < b->letter; });
    for (const S_EMULATED_DRIVE_PROFILE* drive : drives) {
        if (Drive(drive->letter) == nullptr) {
            m_drives.push_back(std::make_unique<CEmulatedDrive>(*drive));
        }
    }
}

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

CEmulatedDrive* CEmulatorBackend::Drive(char letter) {
    for (const auto& drive : m_drives) {
        if (drive->Letter() == letter) {
            return drive.get();
        }
    }
    return nullptr;
}

platform::DeviceHandle CEmulatorBackend::OpenHandle(char letter, bool notify) {
    CEmulatedDrive* drive = Drive(letter);
    if (drive == nullptr || !drive->IsAttached() || (notify && drive->IsNotifyRefused())) {
        return platform::INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(m_mutex);
    const platform::DeviceHandle handle = m_nNextHandle++;
    m_handles.push_back({handle, drive, notify});
    return handle;
}

platform::DeviceHandle CEmulatorBackend::Open(char letter) {
    return OpenHandle(letter, false);
}

platform::DeviceHandle CEmulatorBackend::OpenNotify(char letter) {
    return OpenHandle(letter, true);
}

void CEmulatorBackend::Close(platform::DeviceHandle handle) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_handles, [handle](const S_HANDLE& entry) { return entry.handle == handle; });
}

std::size_t CEmulatorBackend::OpenHandleCount() const {
    std::lock_guard lock(m_mutex);
    return m_handles.size();
}

platform::ScsiOutcome CEmulatorBackend::Execute(platform::DeviceHandle handle,
                                                const platform::Cdb& cdb, int direction,
                                                std::span<std::uint8_t> data) {
    CEmulatedDrive* drive = nullptr;
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        for (const S_HANDLE& entry : m_handles) {
            if (entry.handle == handle) {
                drive = entry.drive;
                notify = entry.notify;
                break;
            }
        }
    }
    if (drive == nullptr) {
        return platform::ScsiOutcome::Refuse(EBADF, "emulated: handle not open");
    }
    if (notify) {
        return platform::ScsiOutcome::Refuse(EACCES, "emulated: handle without access rights");
    }
    return drive->Execute(cdb, direction, data);
}

std::shared_ptr<CEmulatorBackend> CreateEmulatorBackend(const S_EMULATOR_PROFILE& profile) {
    return std::make_shared<CEmulatorBackend>(profile);
}

}  // namespace emu
