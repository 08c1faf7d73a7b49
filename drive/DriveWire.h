// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive's wire format in one place: operation codes, the vendor buffers and their blocks,
// the settings block, the feature pages and the vendor form of the speed-mode command. The
// drive layer builds its command blocks from these names, the emulator answers by them.
#include <cstddef>
#include <cstdint>

namespace wire {

// --- Operation codes ----------------------------------------------------------------------------
inline constexpr std::uint8_t kOpTestUnitReady = 0x00;
inline constexpr std::uint8_t kOpRequestSense = 0x03;
inline constexpr std::uint8_t kOpInquiry = 0x12;
inline constexpr std::uint8_t kOpStartStopUnit = 0x1B;
inline constexpr std::uint8_t kOpPreventAllowMediumRemoval = 0x1E;
inline constexpr std::uint8_t kOpReadCapacity = 0x25;
inline constexpr std::uint8_t kOpWriteBuffer = 0x3B;
inline constexpr std::uint8_t kOpReadBuffer = 0x3C;
inline constexpr std::uint8_t kOpReadTocPmaAtip = 0x43;
inline constexpr std::uint8_t kOpGetConfiguration = 0x46;
inline constexpr std::uint8_t kOpReadDiscInformation = 0x51;
inline constexpr std::uint8_t kOpReadTrackInformation = 0x52;
inline constexpr std::uint8_t kOpReadDiscStructure = 0xAD;
inline constexpr std::uint8_t kOpSpeedMode = 0xBB;  // SET CD SPEED, with a vendor form

// START STOP UNIT byte 4: load/eject and start bits.
inline constexpr std::uint8_t kStartStopStart = 0x01;
inline constexpr std::uint8_t kStartStopLoadEject = 0x02;

// READ TOC/PMA/ATIP byte 2: the ATIP format.
inline constexpr std::uint8_t kTocFormatAtip = 0x04;

// READ TRACK INFORMATION byte 1: the address field is a track number.
inline constexpr std::uint8_t kTrackAddressIsTrackNumber = 0x01;

// GET CONFIGURATION: the current profile (reply bytes 6-7) and the features asked for.
inline constexpr std::size_t kConfigurationCurrentProfile = 6;
inline constexpr std::uint16_t kProfileCdRom = 0x0008;
inline constexpr std::uint16_t kProfileDvdRwRestrictedOverwrite = 0x0013;
inline constexpr std::uint8_t kFeatureRestrictedOverwrite = 0x26;

// --- READ / WRITE BUFFER ------------------------------------------------------------------------
// Byte 1 (mode), byte 2 (buffer id), bytes 3-5 (buffer offset), bytes 6-8 (length).
inline constexpr std::uint8_t kBufferModeVendor = 0x01;
inline constexpr std::uint8_t kBufferModeData = 0x02;

inline constexpr std::uint8_t kBufferCalibration = 0xE0;  // CD check: geometry calibration
inline constexpr std::uint8_t kBufferMediaQuery = 0xE1;   // medium code, inspection state
inline constexpr std::uint8_t kBufferMeasurement = 0xE6;  // CD check: measurement
inline constexpr std::uint8_t kBufferIdentity = 0xF1;     // drive identifier, bytes 16..31
inline constexpr std::uint8_t kBufferSettings = 0xF4;     // the settings block
inline constexpr std::uint8_t kBufferCounters = 0xF5;     // real-time read-recovery counters
inline constexpr std::uint8_t kBufferFeaturePage = 0xFA;  // one setting sent to the drive

// Buffer 0xE6 is reached at this buffer offset (bytes 3-5: 0x30 0x00 0x00).
inline constexpr std::uint32_t kMeasurementBufferOffset = 0x300000;
inline constexpr std::uint8_t kMeasurementBufferOffsetHigh = 0x30;

// Buffer 0xF1: 48 bytes, the identifier at bytes 16..31.
inline constexpr std::size_t kIdentityLength = 48;
inline constexpr std::size_t kIdentityText = 16;
inline constexpr std::size_t kIdentityTextLength = 16;

// Buffer 0xF5: 32 bytes of three big-endian counters.
inline constexpr std::size_t kCountersLength = 32;
inline constexpr std::size_t kCountersErrorSectors = 0;
inline constexpr std::size_t kCountersTransferredSectors = 4;
inline constexpr std::size_t kCountersLastSectorAddress = 8;

// Buffer 0xE1: a 32-byte request (tag, kind, state) written first, then the reply read back.
inline constexpr std::size_t kMediaQueryLength = 32;
inline constexpr std::uint8_t kMediaQueryTag = 0x91;
inline constexpr std::uint8_t kMediaQueryType = 0x40;        // reply: medium code
inline constexpr std::uint8_t kMediaQueryInspection = 0x60;  // request: inspection state
inline constexpr std::size_t kMediaQueryState = 2;           // inspection state byte
inline constexpr std::size_t kMediaQueryCodeLow = 6;         // medium code, low byte
inline constexpr std::size_t kMediaQueryCodeHigh = 10;       // medium code, high byte

// Inspection states of the 0xE1 (0x91 0x60) block.
enum EInspectionState : std::uint8_t {
    kInspectionPrepare = 0,
    kInspectionMeasuring = 1,
    kInspectionFinished = 2,
};

// Buffer 0xE0: the calibration block ('P' 'T', drive address at 5, 0x01 at 12) and the reply
// with the two geometry figures (f1 x 16384 at 3, f2 x 8192 at 7).
inline constexpr std::size_t kCalibrationLength = 32;
inline constexpr std::uint8_t kCalibrationTag0 = 'P';
inline constexpr std::uint8_t kCalibrationTag1 = 'T';
inline constexpr std::size_t kCalibrationAddress = 5;
inline constexpr std::size_t kCalibrationRequest = 12;
inline constexpr std::uint8_t kCalibrationRequestValue = 0x01;
inline constexpr std::size_t kCalibrationFigure1 = 3;
inline constexpr std::size_t kCalibrationFigure2 = 7;
inline constexpr double kCalibrationFigure1Scale = 16384.0;
inline constexpr double kCalibrationFigure2Scale = 8192.0;

// Buffer 0xE6, written: the measurement control block.
inline constexpr std::size_t kControlLength = 32;
inline constexpr std::uint8_t kControlTag0 = 0xFF;
inline constexpr std::uint8_t kControlTag1 = 0x02;
inline constexpr std::size_t kControlAction = 2;
inline constexpr std::size_t kControlAddress = 3;             // drive address, 4 bytes
inline constexpr std::size_t kControlCalibrationAddress = 7;  // its low 16 bits, 2 bytes
// Byte 14 holds a fixed value the drive requires; its meaning is the drive's own.
inline constexpr std::size_t kControlFixedByte = 14;
inline constexpr std::uint8_t kControlFixedValue = 0x26;

// Actions of the measurement control block.
enum EMeasurementAction : std::uint8_t {
    kMeasurementBegin = 0,
    kMeasurementEnd = 1,
};

// Buffer 0xE6, read: one 64-byte measurement reply.
inline constexpr std::size_t kSampleLength = 64;
inline constexpr std::size_t kSampleLengthField = 0;  // 2 bytes: how many bytes follow
inline constexpr std::size_t kSamplePrimaryCount = 4;
inline constexpr std::size_t kSampleSecondaryCount = 14;
inline constexpr std::size_t kSampleAddress = 18;
inline constexpr std::size_t kSamplePosition = 22;
inline constexpr std::size_t kSampleMetricY = 60;
inline constexpr std::size_t kSampleMetricX = 62;
inline constexpr std::uint32_t kSampleNoPosition = 0xFFFFFFFF;
inline constexpr std::uint16_t kSampleNoMetric = 0xFFFF;

// An absolute sector address is LBA + 150; calibration and measurement blocks take a drive
// address, the absolute address + 0x6000.
inline constexpr std::uint32_t kAbsoluteAddressOffset = 150;
inline constexpr std::uint32_t kDriveAddressOffset = 0x6000;

// --- The settings block (READ BUFFER 0xF4) ------------------------------------------------------
inline constexpr std::size_t kSettingsBlockSize = 256;

inline constexpr std::size_t kSettingReadingMode = 2;          // reading mode code
inline constexpr std::size_t kSettingReadingModeFallback = 3;  // same codes
inline constexpr std::size_t kSettingAmbrisaOn = 4;
inline constexpr std::size_t kSettingAmbrisaParameter = 5;  // 0xFE Perfect, else Master
inline constexpr std::size_t kSettingBdWriteMode = 11;
inline constexpr std::size_t kSettingDvdWriteMode = 13;
inline constexpr std::size_t kSettingPeakPowerReducer = 17;
inline constexpr std::size_t kSettingSmoothTrayLoading = 20;
inline constexpr std::size_t kSettingSpeedLimit = 23;
inline constexpr std::size_t kSettingLedOff = 24;
inline constexpr std::size_t kSettingBdrHighSpeed = 26;
inline constexpr std::size_t kSettingRealTimeAmbrisa = 28;
inline constexpr std::size_t kSettingRealTimeSupported = 29;
inline constexpr std::size_t kSettingHighSpeedDataRead = 41;

// Reading mode codes (settings bytes 2 and 3, bits 0-1 of the speed-mode byte).
inline constexpr std::uint8_t kReadingCodeOff = 0;
inline constexpr std::uint8_t kReadingCodePerformance = 1;
inline constexpr std::uint8_t kReadingCodeQuiet = 2;
inline constexpr std::uint8_t kReadingCodePersistentQuiet = 3;
inline constexpr std::uint8_t kReadingCodeCount = 4;

// --- Feature pages (WRITE BUFFER 0xFA) ----------------------------------------------------------
// Byte 0 the page code, byte 1 its marker (0x80 for page 0x01, else 0), fields from byte 2.
// Pages 0x08 to 0x0D follow a block of zeros and carry "on" at 2 and "save" at 3 (page 0x09:
// BD mode at 2, DVD mode at 3, save at 4).
inline constexpr std::uint8_t kPageAmbrisa = 0x01;
inline constexpr std::uint8_t kPageHighSpeedDataRead = 0x08;
inline constexpr std::uint8_t kPageWriteModes = 0x09;
inline constexpr std::uint8_t kPagePeakPowerReducer = 0x0A;
inline constexpr std::uint8_t kPageSmoothTrayLoading = 0x0B;
inline constexpr std::uint8_t kPageLedOff = 0x0C;
inline constexpr std::uint8_t kPageBdrHighSpeed = 0x0D;

inline constexpr std::size_t kPageCode = 0;
inline constexpr std::size_t kPageMarker = 1;
inline constexpr std::size_t kPageFields = 2;
inline constexpr std::uint8_t kPageAmbrisaMarker = 0x80;

// Page 0x01: on at 2, parameters A and B at 3 and 4, save at 5, real time at 6.
inline constexpr std::size_t kAmbrisaOn = 2;
inline constexpr std::size_t kAmbrisaParameterA = 3;
inline constexpr std::size_t kAmbrisaParameterB = 4;
inline constexpr std::size_t kAmbrisaSave = 5;
inline constexpr std::size_t kAmbrisaRealTime = 6;
inline constexpr std::uint8_t kAmbrisaPerfectParameter = 0xFE;  // parameter A
inline constexpr std::uint8_t kAmbrisaMasterParameter = 0x08;
inline constexpr std::uint8_t kAmbrisaPerfectParameterB = 0x01;
inline constexpr std::uint8_t kAmbrisaMasterParameterB = 0x40;

// Highest write mode code of page 0x09.
inline constexpr std::uint8_t kHighestWriteMode = 4;

// --- The vendor form of the speed-mode command (0xBB) -------------------------------------------
// Byte 4 0xFE marks the vendor form; byte 10 carries the mode: bit 7 set, bit 6 save, bits 0-1
// the reading mode code, bits 2-5 clear.
inline constexpr std::size_t kSpeedModeMarkerByte = 4;
inline constexpr std::uint8_t kSpeedModeMarker = 0xFE;
inline constexpr std::size_t kSpeedModeByte = 10;
inline constexpr std::uint8_t kSpeedModeApply = 0x80;
inline constexpr std::uint8_t kSpeedModeSave = 0x40;
inline constexpr std::uint8_t kSpeedModeReserved = 0x3C;
inline constexpr std::uint8_t kSpeedModeCodeMask = 0x03;

}  // namespace wire
