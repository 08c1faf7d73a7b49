// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive operations that only the CD check uses: tray, inspection state, the audio track
// table, the geometry calibration (buffer 0xE0) and the measurement (buffer 0xE6). Each sends
// through SendCdb on the device it is given and works in that device's CommandBuffers.
#include <array>
#include <atomic>
#include <cstdint>

#include "cdcheck/model/CdCheckResult.h"
#include "drive/DriveWire.h"

// Track numbers a table holds (0 to 99, the CD maximum).
inline constexpr int kAudioTrackEntryCount = 100;
inline constexpr int kHighestTrackNumber = kAudioTrackEntryCount - 1;

struct AudioTrackEntry {
    std::uint32_t start = 0;     // first LBA
    std::uint32_t end = 0;       // last LBA (start + size - 1)
    std::uint8_t trackMode = 0;  // Q-channel control bits of READ TRACK INFORMATION byte 5
};

struct AudioTrackTable {
    std::uint8_t firstTrack = 0;
    std::uint8_t lastTrack = 0;  // last track of the first session
    std::array<AudioTrackEntry, kAudioTrackEntryCount> entries{};
};

struct ScsiDevice;

// The program's table, zero at first use: a check takes it at its start and hands the table it
// read back when it ends (cdcheck/engine), so it outlives the run.
AudioTrackTable& GetAudioTrackTable();

// START STOP UNIT with LoEj: opens the tray.
bool EjectTray(ScsiDevice& device);
// PREVENT ALLOW MEDIUM REMOVAL 1 / 0.
bool LockTray(ScsiDevice& device);
bool UnlockTray(ScsiDevice& device);
// WRITE BUFFER 0xE1 with the inspection state block (wire::EInspectionState).
bool SetInspectionState(ScsiDevice& device, wire::EInspectionState state);

// Reads and checks the track table of an audio CD: true when the disc is a pressed CD (current
// profile CD-ROM, no ATIP) whose first-session tracks are all two-channel audio. The table is
// cut at the first track of another session. A failed READ DISC INFORMATION, a first track 0, a
// track number above 99, a failed READ TRACK INFORMATION or the cancel flag between tracks give
// false.
bool ReadAudioTrackTable(ScsiDevice& device, AudioTrackTable& table,
                         const std::atomic<std::uint8_t>& cancel);

// Calibration exchange at a drive address: the calibration block to buffer 0xE0, then its
// reply; true with both figures when both commands succeed (f1 and f2 untouched otherwise).
bool ProbeDiscGeometry(ScsiDevice& device, std::uint32_t driveAddress, double& f1, double& f2);
// WRITE BUFFER 0xE6 (offset 0x300000) with the measurement control block, which carries in its
// bytes 7 and 8 the low 16 bits of the drive address of the last calibration block (0 before
// any).
bool WriteMeasurementControl(ScsiDevice& device, wire::EMeasurementAction action,
                             std::uint32_t driveAddress, std::uint16_t calibrationAddressLow16);
// READ BUFFER 0xE6 (offset 0x300000, 64 bytes): on success fills address, primaryCount,
// secondaryCount, metricX, metricY, hasPosition and hasMetrics; leaves the sample as it was on
// failure.
bool ReadMeasurementSample(ScsiDevice& device, S_RAW_DATA& sample);
