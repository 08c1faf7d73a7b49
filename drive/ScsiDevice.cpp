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

DriveStatus DecodeSense(std::span<const std::uint8_t> sense) {
    if (sense.size() < 14) {
        return DRV_ERROR;
    }
    const std::uint8_t key = sense[2];
    const std::uint8_t asc = sense[12];
    const std::uint8_t ascq = sense[13];
    switch (key) {
        case 0:
            return (asc == 0 && ascq == 0) ? DRV_NO_SENSE : DRV_ERROR;
        case 2:
            if (asc == 0x04) {
                if (ascq == 0x01)
                    return DRV_BECOMING_READY;
                if (ascq == 0x02)
                    return DRV_INIT_REQUIRED;
                if (ascq == 0x08)
                    return DRV_LONG_WRITE;
            } else if (asc == 0x3A && ascq <= 0x02) {
                return DRV_NO_MEDIUM;
            }
            return DRV_ERROR;
        case 4:
            if (asc == 0x08 && ascq == 0x01)
                return DRV_COMM_TIMEOUT;
            if (asc == 0x4C && ascq == 0x00)
                return DRV_SELF_CONFIG_FAILED;
            return DRV_ERROR;
        case 6:
            if (asc == 0x28 && ascq == 0x00)
                return DRV_MEDIUM_CHANGED;
            if (asc == 0x29 && ascq == 0x00)
                return DRV_POWER_ON_RESET;
            return DRV_ERROR;
        default:
            return DRV_ERROR;
    }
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

void ReleaseLeftTrayLock(ScsiDevice& device) {
    if (device.backend && device.handle != platform::INVALID_HANDLE_VALUE && !device.gone) {
        device.backend->ReleaseLeftTrayLock(device.handle);
    }
}
