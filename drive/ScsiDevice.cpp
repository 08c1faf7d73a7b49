// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/ScsiDevice.h"

#include "drive/DriveIdentity.h"
#include "drive/DriveWire.h"
#include "platform/clock/Clock.h"

namespace {

// The device went away: the lock goes first (it may sit on the handle), then both handles. A
// claim that holds the device keeps its count, so it ends as it began; the drive is only looked
// for again once it has.
void DropGoneDrive(ScsiDevice& device) {
    device.lock.reset();
    device.lockOpened = false;
    RestoreMediaNotification(device);
    if (device.handle != platform::INVALID_HANDLE_VALUE && device.backend) {
        device.backend->Close(device.handle);
    }
    device.handle = platform::INVALID_HANDLE_VALUE;
    device.gone = true;
    device.lastLookUp = platform::Now();
}

// Whether the drive behind a fresh handle is the one the device held: asked on a session of its
// own, so its commands are traced and recorded as any other.
bool AnswersAsBefore(ScsiDevice& device, platform::DeviceHandle& handle) {
    ScsiDevice probe;
    probe.driveLetter = device.driveLetter;
    probe.backend = device.backend;
    probe.observer = device.observer;
    probe.handle = handle;
    const bool same = ReadDriveFingerprint(probe) == *device.fingerprint && !probe.gone;
    if (same) {
        probe.handle = platform::INVALID_HANDLE_VALUE;  // handed back to the caller
    } else {
        handle = platform::INVALID_HANDLE_VALUE;  // the probe closes it
    }
    return same;
}

}  // namespace

ScsiDevice::~ScsiDevice() {
    RestoreMediaNotification(*this);
    CloseDrive(*this);
}

CommandBuffers& GetCommandBuffers(ScsiDevice& device) {
    if (!device.buffers) {
        device.buffers = std::make_unique<CommandBuffers>();
    }
    return *device.buffers;
}

namespace {

// The senses that have a status of their own (the key byte as it stands, an ASCQ range); every
// other sense is DRV_ERROR.
struct S_SENSE_STATUS {
    std::uint8_t key;
    std::uint8_t asc;
    std::uint8_t firstAscq;
    std::uint8_t lastAscq;
    DriveStatus status;
};

constexpr S_SENSE_STATUS kSenseStatuses[] = {
    {0, 0x00, 0x00, 0x00, DRV_NO_SENSE},           {2, 0x04, 0x01, 0x01, DRV_BECOMING_READY},
    {2, 0x04, 0x02, 0x02, DRV_INIT_REQUIRED},      {2, 0x04, 0x08, 0x08, DRV_LONG_WRITE},
    {2, 0x3A, 0x00, 0x02, DRV_NO_MEDIUM},          {4, 0x08, 0x01, 0x01, DRV_COMM_TIMEOUT},
    {4, 0x4C, 0x00, 0x00, DRV_SELF_CONFIG_FAILED}, {6, 0x28, 0x00, 0x00, DRV_MEDIUM_CHANGED},
    {6, 0x29, 0x00, 0x00, DRV_POWER_ON_RESET},
};

}  // namespace

DriveStatus DecodeSense(std::span<const std::uint8_t> sense) {
    if (sense.size() < 14) {
        return DRV_ERROR;
    }
    const std::uint8_t key = sense[2];
    const std::uint8_t asc = sense[12];
    const std::uint8_t ascq = sense[13];
    for (const S_SENSE_STATUS& known : kSenseStatuses) {
        if (key == known.key && asc == known.asc && ascq >= known.firstAscq &&
            ascq <= known.lastAscq) {
            return known.status;
        }
    }
    return DRV_ERROR;
}

bool SendCdb(ScsiDevice& device, const platform::Cdb& cdb, int direction,
             std::span<std::uint8_t> data) {
    device.lastSense = {};
    if (!device.backend) {
        device.lastStatus = DRV_ERROR;  // never opened: nothing to send to
        return false;
    }
    if (device.gone && !LookUpGoneDrive(device)) {
        device.lastStatus = DRV_ERROR;  // away: nothing is sent, as to a drive that does not answer
        return false;
    }
    for (int attempt = 0; attempt < kMaxUnitAttentionAttempts; ++attempt) {
        const platform::ScsiOutcome outcome =
            platform::ExecuteScsi(*device.backend, device.observer.get(), device.driveLetter,
                                  device.handle, cdb, direction, data);
        device.lastSense = outcome.sense;
        if (outcome.kind == platform::ScsiOutcome::Kind::Refused) {
            device.lastStatus = DRV_ERROR;
            if (outcome.IsDeviceGone()) {
                DropGoneDrive(device);
            }
            return false;
        }
        if (outcome.scsiStatus == platform::kScsiStatusGood) {
            return true;
        }
        const DriveStatus status = DecodeSense(outcome.sense);
        device.lastStatus = status;
        if (status != DRV_MEDIUM_CHANGED && status != DRV_POWER_ON_RESET) {
            return false;
        }
    }
    return false;
}

bool OpenDrive(ScsiDevice& device, char letter) {
    CloseDrive(device);
    device.driveLetter = letter;
    if (letter == 0) {
        return false;
    }
    device.backend = platform::GetSharedScsiBackend();
    device.observer = platform::GetSharedScsiObserver();
    device.handle = device.backend->Open(letter);
    device.gone = device.handle == platform::INVALID_HANDLE_VALUE;
    device.lastLookUp = device.gone ? std::optional(platform::Now()) : std::nullopt;
    return !device.gone;
}

void CloseDrive(ScsiDevice& device) {
    // The lock may sit on the handle itself: it goes first.
    device.lock.reset();
    device.lockOpened = false;
    device.claimDepth = 0;
    device.changesUnderClaim = 0;
    if (device.handle != platform::INVALID_HANDLE_VALUE && device.backend) {
        device.backend->Close(device.handle);
    }
    device.handle = platform::INVALID_HANDLE_VALUE;
    device.gone = false;  // closed on purpose: nothing to look for
}

bool IsDriveGone(const ScsiDevice& device) {
    return device.gone;
}

bool LookUpGoneDrive(ScsiDevice& device) {
    if (!device.gone) {
        return device.handle != platform::INVALID_HANDLE_VALUE;
    }
    if (device.claimDepth > 0 || !device.backend || device.driveLetter == 0) {
        return false;
    }
    const platform::Milliseconds now = platform::Now();
    if (device.lastLookUp && now >= *device.lastLookUp &&
        now - *device.lastLookUp < kDriveLookUpInterval) {
        return false;
    }
    device.lastLookUp = now;
    platform::DeviceHandle handle = device.backend->Reopen(device.driveLetter);
    if (handle == platform::INVALID_HANDLE_VALUE ||
        (device.fingerprint && !AnswersAsBefore(device, handle))) {
        return false;
    }
    device.handle = handle;
    device.gone = false;
    ++device.returnCount;
    return true;
}

bool DisableMediaNotification(ScsiDevice& device) {
    RestoreMediaNotification(device);
    if (device.driveLetter == 0 || !device.backend) {
        return false;
    }
    device.notifyHandle = device.backend->OpenNotify(device.driveLetter);
    return device.notifyHandle != platform::INVALID_HANDLE_VALUE;
}

void RestoreMediaNotification(ScsiDevice& device) {
    if (device.notifyHandle != platform::INVALID_HANDLE_VALUE && device.backend) {
        device.backend->Close(device.notifyHandle);
    }
    device.notifyHandle = platform::INVALID_HANDLE_VALUE;
}

bool PreventAllowMediumRemoval(ScsiDevice& device, std::uint8_t prevent) {
    const platform::Cdb cdb =
        MakeCdb({wire::kOpPreventAllowMediumRemoval, 0x00, 0x00, 0x00, prevent});
    return SendCdb(device, cdb, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {});
}

// Through the exclusive hold of the block node when there is one: the kernel lets a user
// without CAP_SYS_ADMIN unlock only through the node's one open.
void ReleaseLeftTrayLock(ScsiDevice& device) {
    if (!device.backend || device.gone) {
        return;
    }
    if (device.notifyHandle != platform::INVALID_HANDLE_VALUE) {
        device.backend->ReleaseLeftTrayLock(device.notifyHandle);
    } else if (device.handle != platform::INVALID_HANDLE_VALUE) {
        device.backend->ReleaseLeftTrayLock(device.handle);
    }
}
