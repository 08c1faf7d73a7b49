// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one program-wide drive record and the routine that sends a 12-byte command block to the
// selected drive, decoding the drive's sense data into a DriveStatus code.
#include <array>
#include <cstdint>
#include <span>

#include "platform/scsi/ScsiTransport.h"

// Outcome codes written into ScsiDevice::lastStatus.
enum DriveStatus : std::int32_t {
    DRV_NO_SENSE = 0,
    DRV_ERROR = 1,
    DRV_BECOMING_READY = 2,
    DRV_INIT_REQUIRED = 5,
    DRV_LONG_WRITE = 6,
    DRV_NO_MEDIUM = 7,
    DRV_COMM_TIMEOUT = 8,
    DRV_SELF_CONFIG_FAILED = 9,
    DRV_MEDIUM_CHANGED = 10,
    DRV_POWER_ON_RESET = 11,
};

struct ScsiDevice {
    char driveLetter = 0;                                            // 'C'..'Z'; 0 = no drive
    platform::DeviceHandle handle = platform::INVALID_HANDLE_VALUE;  // carries every command
    platform::DeviceHandle notifyHandle =
        platform::INVALID_HANDLE_VALUE;      // held only during a CD check
    std::int32_t lastStatus = DRV_NO_SENSE;  // code of the last failed attempt
};

struct CommandBuffers {
    std::array<std::uint8_t, 4096> inBuffer;
    std::array<std::uint8_t, 4096> outBuffer;
};

// A unit attention is reported once by the drive; a drive that keeps reporting it is given up
// on after this many attempts of one command.
inline constexpr int kMaxUnitAttentionAttempts = 5;

ScsiDevice& GetScsiDevice();
CommandBuffers& GetCommandBuffers();

// Decodes fixed-format sense data (key byte 2 taken whole, ASC byte 12, ASCQ byte 13).
DriveStatus DecodeSense(std::span<const std::uint8_t> sense);

// Sends one command; data.size() is the transfer length (empty for no data phase). True when
// the drive ends the command with GOOD status; otherwise false with device.lastStatus set.
bool SendCdb(ScsiDevice& device, const platform::Cdb& cdb, int direction,
             std::span<std::uint8_t> data);

bool OpenDrive(char letter);
void CloseDrive();
// Holds off the system's media change polling until RestoreMediaNotification.
bool DisableMediaNotification();
void RestoreMediaNotification();
bool PreventAllowMediumRemoval(std::uint8_t prevent);

// Builds a command block from its leading bytes; the rest are zero.
constexpr platform::Cdb MakeCdb(std::initializer_list<std::uint8_t> bytes) {
    platform::Cdb cdb{};
    std::size_t i = 0;
    for (std::uint8_t b : bytes) {
        if (i < cdb.size()) {
            cdb[i++] = b;
        }
    }
    return cdb;
}
