// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive's persistent feature settings: read from the settings block (buffer 0xF4), changed
// through feature pages (buffer 0xFA) and the speed-mode command (0xBB).
#include <array>
#include <cstdint>

#include "drive/DriveWire.h"

struct ScsiDevice;

// Settings block as the drive reports it.
using DriveSettingsBlock = std::array<std::uint8_t, wire::kSettingsBlockSize>;
// One setting sent to the drive.
using FeaturePage = std::array<std::uint8_t, wire::kSettingsBlockSize>;

// Reading mode values.
inline constexpr std::uint16_t kReadingModePersistentQuiet = 0xFFFC;
inline constexpr std::uint16_t kReadingModeOff = 0xFFFD;
inline constexpr std::uint16_t kReadingModePerformance = 0xFFFE;
inline constexpr std::uint16_t kReadingModeQuiet = 0xFFFF;

// Ambrisa read recovery values.
inline constexpr std::uint16_t kAmbrisaOff = 0xFFFC;
inline constexpr std::uint16_t kAmbrisaMaster = 0xFFFD;
inline constexpr std::uint16_t kAmbrisaPerfect = 0xFFFE;

// Reading mode selection (index of the reading-mode list).
inline constexpr int kReadingSelectionOff = 0;
inline constexpr int kReadingSelectionQuietFeature = 1;
inline constexpr int kReadingSelectionHighSpeed = 2;

// Write mode codes.
inline constexpr std::uint8_t kWriteModeOff = 0;
inline constexpr std::uint8_t kWriteModeSurfaceQuality = 1;
inline constexpr std::uint8_t kWriteModeWriteQuality = 2;
inline constexpr std::uint8_t kWriteModeOverSpeedProtection = 3;
inline constexpr std::uint8_t kWriteModeSurfaceQualityHighSpeed = 4;

// Reads the settings block into a zero-filled block (a failed read leaves it zero).
DriveSettingsBlock ReadSettingsBlock(ScsiDevice& device);

std::uint16_t GetReadingMode(ScsiDevice& device);
int GetReadingModeSelection(ScsiDevice& device);
std::uint16_t GetAmbrisaMode(ScsiDevice& device);
bool IsRealTimeAmbrisaOn(ScsiDevice& device);
bool IsRealTimeAmbrisaSupported(ScsiDevice& device);
bool IsPeakPowerReducerOn(ScsiDevice& device);
bool IsSmoothTrayLoadingOn(ScsiDevice& device);
bool IsLedOffOn(ScsiDevice& device);
bool IsBdrHighSpeedRecordingOn(ScsiDevice& device);
std::uint8_t GetBdWriteMode(ScsiDevice& device);
std::uint8_t GetDvdWriteMode(ScsiDevice& device);

// Decoding of a settings block, shared by the queries above.
std::uint16_t DecodeReadingMode(const DriveSettingsBlock& block);
int DecodeReadingModeSelection(const DriveSettingsBlock& block);
std::uint16_t DecodeAmbrisaMode(const DriveSettingsBlock& block);

// Wire code (0..3) of a reading mode value.
std::uint8_t ReadingModeWireCode(std::uint16_t mode);

// The setters below report true whatever the drive answers: like the settings pages they serve,
// they leave a failed command unreported by design (the next read of the settings block shows
// what the drive kept).
bool SendSpeedModeCommand(ScsiDevice& device, bool save, std::uint8_t modeByte);
bool SetReadingMode(ScsiDevice& device, std::uint16_t mode, bool save);
bool PreselectReadingMode(ScsiDevice& device, std::uint16_t mode);

bool SetAmbrisaMode(ScsiDevice& device, std::uint16_t mode, bool realTime, bool save);
bool SetHighSpeedDataRead(ScsiDevice& device, bool on, bool save);
bool SetWriteModes(ScsiDevice& device, std::uint8_t bdMode, std::uint8_t dvdMode, bool save);
bool SetPeakPowerReducer(ScsiDevice& device, bool on, bool save);
bool SetSmoothTrayLoading(ScsiDevice& device, bool on, bool save);
bool SetLedOff(ScsiDevice& device, bool on, bool save);
bool SetBdrHighSpeedRecording(ScsiDevice& device, bool on, bool save);

// The reading-mode change: high speed data read, then (when saving) the preselect command,
// then the reading mode itself.
bool ChangeReadingMode(ScsiDevice& device, bool highSpeedDataRead, std::uint16_t mode, bool save);

bool RestoreFactoryDefaults(ScsiDevice& device);
