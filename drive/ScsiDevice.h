// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive record a caller holds and the routine that sends a 12-byte command block to that
// drive, decoding the drive's sense data into a DriveStatus code.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

struct CommandBuffers {
    std::array<std::uint8_t, 4096> inBuffer;
    std::array<std::uint8_t, 4096> outBuffer;
};

// What a drive answered when it was listed: its identity text (buffer 0xF1) and its INQUIRY
// model text (bytes 8..47). A drive that comes back is the same drive only when it answers the
// same.
struct S_DRIVE_FINGERPRINT {
    std::string identity;
    std::string model;
    bool operator==(const S_DRIVE_FINGERPRINT&) const = default;
};

// How often a drive that went away is looked for again: less than the status page's tick, so
// each tick looks once and the commands of one tick do not look again.
inline constexpr std::chrono::milliseconds kDriveLookUpInterval{500};

// One drive as its holder sees it: the handles, the last status, the work buffers, and the
// backend and observer it was opened with, which it keeps while it is open, whatever is
// installed later. Every drive operation takes the device it talks to, so a command can only go
// to the drive its caller holds. A device serves one thread at a time: a caller that hands it to
// another thread (the window to its CD check) sends nothing on it meanwhile.
struct ScsiDevice {
    char driveLetter = 0;                                            // 'C'..'Z'; 0 = no drive
    platform::DeviceHandle handle = platform::INVALID_HANDLE_VALUE;  // carries every command
    platform::DeviceHandle notifyHandle =
        platform::INVALID_HANDLE_VALUE;      // held only during a CD check
    std::int32_t lastStatus = DRV_NO_SENSE;  // code of the last failed attempt
    platform::SenseData lastSense{};         // its sense; zero unless it ended with sense

    std::shared_ptr<platform::IScsiBackend> backend;         // set by OpenDrive
    std::shared_ptr<const platform::ScsiObserver> observer;  // set by OpenDrive; may be null
    std::unique_ptr<CommandBuffers> buffers;                 // created on first use

    // The lock shared with our other processes (drive/DriveClaim.h): opened on the first claim
    // and kept while the drive is open; null when the drive has none.
    std::unique_ptr<platform::IDriveLock> lock;
    bool lockOpened = false;
    int claimDepth = 0;
    bool claimShared = false;  // the present claim shares the drive with other readings
    // The drive's change count when this device last read its settings or let go of it.
    std::optional<std::uint64_t> seenChangeCount;
    int changesUnderClaim = 0;  // changing commands sent under the present claim

    // The drive went away (a command found its device gone, or it could not be opened): its
    // handles are closed, commands fail without being sent, and the letter is looked up again
    // now and then (LookUpGoneDrive).
    bool gone = false;
    std::optional<std::chrono::milliseconds> lastLookUp;  // on the program's clock
    std::uint32_t returnCount = 0;                        // times it came back
    // What the drive is, when its holder knows (from the drive scan); a drive that comes back
    // answering otherwise is not taken. Without it, whatever the letter holds then is taken.
    std::optional<S_DRIVE_FINGERPRINT> fingerprint;

    ScsiDevice() = default;
    ~ScsiDevice();  // closes whatever is still open
    ScsiDevice(const ScsiDevice&) = delete;
    ScsiDevice& operator=(const ScsiDevice&) = delete;
};

// A unit attention is reported once by the drive; a drive that keeps reporting it is given up
// on after this many attempts of one command.
inline constexpr int kMaxUnitAttentionAttempts = 5;

// The device's work buffers, created on first use; they live as long as the device.
CommandBuffers& GetCommandBuffers(ScsiDevice& device);

// Decodes fixed-format sense data (key byte 2 taken whole, ASC byte 12, ASCQ byte 13).
DriveStatus DecodeSense(std::span<const std::uint8_t> sense);

// Sends one command; data.size() is the transfer length (empty for no data phase). True when
// the drive ends the command with GOOD status; otherwise false with device.lastStatus set.
bool SendCdb(ScsiDevice& device, const platform::Cdb& cdb, int direction,
             std::span<std::uint8_t> data);

// Opens the drive of letter on device (closing what it had open) with the backend and observer
// installed now. False when the drive cannot be opened; device.driveLetter names letter anyway,
// and the device counts as gone, so a drive that appears there later is found.
bool OpenDrive(ScsiDevice& device, char letter);
void CloseDrive(ScsiDevice& device);

// Whether the device's drive went away and was not found again yet.
bool IsDriveGone(const ScsiDevice& device);
// Looks for a drive that went away: the backend looks at the system's devices afresh, and a
// drive under the letter that answers with the device's fingerprint is opened. At most once per
// kDriveLookUpInterval, and never while a claim holds the device: a claim's holder (a CD check)
// only ever talks to the drive it claimed. True when the drive is open (back, or never gone).
// SendCdb and CDriveClaim call it; a loop that waits for the drive (status --watch) may too.
bool LookUpGoneDrive(ScsiDevice& device);
// Holds off the system's media change polling until RestoreMediaNotification.
bool DisableMediaNotification(ScsiDevice& device);
void RestoreMediaNotification(ScsiDevice& device);
bool PreventAllowMediumRemoval(ScsiDevice& device, std::uint8_t prevent);
// Lifts a tray lock that another program (udev) left on the drive
// (platform::IScsiBackend::ReleaseLeftTrayLock); sends no command of ours.
void ReleaseLeftTrayLock(ScsiDevice& device);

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
