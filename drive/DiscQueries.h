// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What medium is in the drive, and the counters of the real-time read recovery.
#include <cstdint>
#include <span>
#include <string>

struct ScsiDevice;

// 16-bit medium code; kDiscTypeNone when no readable disc is present.
using DiscTypeCode = std::uint16_t;
inline constexpr DiscTypeCode kDiscTypeNone = 0xFFFF;

struct AmbrisaCounters {
    std::uint32_t lastSectorAddress = 0;  // in 1/75 s frames
    std::uint32_t errorSectorCount = 0;
    std::uint32_t transferredSectorCount = 0;
};

// The caller's buffer is not cleared; its size is the transfer length.
bool ReadDiscInformation(ScsiDevice& device, std::span<std::uint8_t> buffer);  // 34 bytes expected
bool ReadDiscStructure(ScsiDevice& device, std::uint8_t mediaType, std::uint8_t formatCode,
                       std::span<std::uint8_t> buffer);
bool ReadAtip(ScsiDevice& device, std::span<std::uint8_t> buffer);
// GET CONFIGURATION of the features from startingFeature on (RT 0).
bool ReadConfiguration(ScsiDevice& device, std::uint16_t startingFeature,
                       std::span<std::uint8_t> buffer);
// WRITE BUFFER 0xE1: the 32-byte request block (tag 0x91, query kind, state).
bool WriteMediaQuery(ScsiDevice& device, std::span<std::uint8_t> request);

// True once READ DISC INFORMATION succeeds; sleeps a second and asks again while the drive is
// becoming ready.
bool WaitForDiscReady(ScsiDevice& device);
bool ReadAmbrisaCounters(ScsiDevice& device, AmbrisaCounters& counters);
bool ClearAmbrisaCounters(ScsiDevice& device);
DiscTypeCode GetDiscTypeCode(ScsiDevice& device);
bool IsDiscWriteProtected(ScsiDevice& device, DiscTypeCode code);
int GetDiscStatus(ScsiDevice& device);
bool IsRestrictedOverwriteCurrent(ScsiDevice& device);
bool IsRestrictedOverwriteProfile(ScsiDevice& device);
int GetSessionCount(ScsiDevice& device);
int GetTrackCount(ScsiDevice& device);
std::uint8_t GetSpeedLimitState(ScsiDevice& device);

// String id of the medium's name, by the low byte of the code.
std::uint32_t DiscTypeNameId(DiscTypeCode code);
std::string DiscTypeName(DiscTypeCode code);
// String id of the recording status; asks the drive as needed.
std::uint32_t DiscStatusTextId(ScsiDevice& device, DiscTypeCode code);
std::string DiscStatusText(ScsiDevice& device, DiscTypeCode code);
// Manufacturer identifier of the medium (asks the drive for the code itself).
std::string FormatMediaIdentifier(ScsiDevice& device);
