// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/ScsiDevice.h"

#include "drive/DriveWire.h"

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
    if (!device.backend) {
        device.lastStatus = DRV_ERROR;  // never opened: nothing to send to
        return false;
    }
    for (int attempt = 0; attempt < kMaxUnitAttentionAttempts; ++attempt) {
        const platform::ScsiOutcome outcome =
            platform::ExecuteScsi(*device.backend, device.observer.get(), device.driveLetter,
                                  device.handle, cdb, direction, data);
        if (outcome.kind == platform::ScsiOutcome::Kind::Refused) {
            device.lastStatus = DRV_ERROR;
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
    return device.handle != platform::INVALID_HANDLE_VALUE;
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
