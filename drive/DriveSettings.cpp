// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveSettings.h"

#include <initializer_list>
#include <span>

#include "drive/ScsiDevice.h"

namespace {

using namespace wire;

// Both blocks are 256 bytes (length 0x000100 in bytes 6-8).
constexpr platform::Cdb kReadSettingsCdb =
    MakeCdb({kOpReadBuffer, kBufferModeVendor, kBufferSettings, 0x00, 0x00, 0x00, 0x00, 0x01});
constexpr platform::Cdb kWriteFeaturePageCdb =
    MakeCdb({kOpWriteBuffer, kBufferModeVendor, kBufferFeaturePage, 0x00, 0x00, 0x00, 0x00, 0x01});

constexpr std::uint8_t Flag(bool value) {
    return value ? 1 : 0;
}

void SendFeaturePage(FeaturePage& page) {
    SendCdb(GetScsiDevice(), kWriteFeaturePageCdb, platform::SCSI_IOCTL_DATA_OUT, page);
}

// Pages 0x08 to 0x0D: a block of zeros first, then the page with its fields from byte 2 on.
// The drive expects these pages behind a zero block (what it does with that block is its own
// business; it answers it like any page). Both are sent whatever the first one answered.
bool WritePageAfterZeroBlock(std::uint8_t pageCode, std::initializer_list<std::uint8_t> fields) {
    FeaturePage page{};
    SendFeaturePage(page);
    page[kPageCode] = pageCode;
    page[kPageMarker] = 0x00;
    std::size_t offset = kPageFields;
    for (std::uint8_t field : fields) {
        page[offset++] = field;
    }
    SendFeaturePage(page);
    return true;
}

std::uint16_t ReadingModeFromCode(std::uint8_t code) {
    switch (code) {
        case kReadingCodeOff:
            return kReadingModeOff;
        case kReadingCodePerformance:
            return kReadingModePerformance;
        case kReadingCodeQuiet:
            return kReadingModeQuiet;
        default:
            return kReadingModePersistentQuiet;
    }
}

}  // namespace

DriveSettingsBlock ReadSettingsBlock() {
    DriveSettingsBlock block{};
    SendCdb(GetScsiDevice(), kReadSettingsCdb, platform::SCSI_IOCTL_DATA_IN, block);
    return block;
}

std::uint16_t DecodeReadingMode(const DriveSettingsBlock& block) {
    if (block[kSettingReadingMode] <= kReadingCodePersistentQuiet) {
        return ReadingModeFromCode(block[kSettingReadingMode]);
    }
    if (block[kSettingReadingModeFallback] <= kReadingCodePersistentQuiet) {
        return ReadingModeFromCode(block[kSettingReadingModeFallback]);
    }
    return kReadingModeQuiet;
}

int DecodeReadingModeSelection(const DriveSettingsBlock& block) {
    if (block[kSettingHighSpeedDataRead] == 1) {
        return kReadingSelectionHighSpeed;
    }
    return block[kSettingReadingMode] != kReadingCodeOff ? kReadingSelectionQuietFeature
                                                         : kReadingSelectionOff;
}

std::uint16_t DecodeAmbrisaMode(const DriveSettingsBlock& block) {
    if (block[kSettingAmbrisaOn] == 0) {
        return kAmbrisaOff;
    }
    return block[kSettingAmbrisaParameter] == kAmbrisaPerfectParameter ? kAmbrisaPerfect
                                                                       : kAmbrisaMaster;
}

std::uint16_t GetReadingMode() {
    return DecodeReadingMode(ReadSettingsBlock());
}
int GetReadingModeSelection() {
    return DecodeReadingModeSelection(ReadSettingsBlock());
}
std::uint16_t GetAmbrisaMode() {
    return DecodeAmbrisaMode(ReadSettingsBlock());
}
bool IsRealTimeAmbrisaOn() {
    return ReadSettingsBlock()[kSettingRealTimeAmbrisa] != 0;
}
bool IsRealTimeAmbrisaSupported() {
    return ReadSettingsBlock()[kSettingRealTimeSupported] != 0;
}
bool IsPeakPowerReducerOn() {
    return ReadSettingsBlock()[kSettingPeakPowerReducer] == 1;
}
bool IsSmoothTrayLoadingOn() {
    return ReadSettingsBlock()[kSettingSmoothTrayLoading] == 1;
}
bool IsLedOffOn() {
    return ReadSettingsBlock()[kSettingLedOff] == 1;
}
bool IsBdrHighSpeedRecordingOn() {
    return ReadSettingsBlock()[kSettingBdrHighSpeed] == 1;
}
std::uint8_t GetBdWriteMode() {
    return ReadSettingsBlock()[kSettingBdWriteMode];
}
std::uint8_t GetDvdWriteMode() {
    return ReadSettingsBlock()[kSettingDvdWriteMode];
}

std::uint8_t ReadingModeWireCode(std::uint16_t mode) {
    switch (mode) {
        case kReadingModePersistentQuiet:
            return kReadingCodePersistentQuiet;
        case kReadingModeOff:
            return kReadingCodeOff;
        case kReadingModePerformance:
            return kReadingCodePerformance;
        default:
            return kReadingCodeQuiet;
    }
}

bool SendSpeedModeCommand(bool save, std::uint8_t modeByte) {
    const auto mm =
        static_cast<std::uint8_t>(modeByte | kSpeedModeApply | (save ? kSpeedModeSave : 0));
    platform::Cdb cdb = MakeCdb({kOpSpeedMode});
    cdb[kSpeedModeMarkerByte] = kSpeedModeMarker;
    cdb[kSpeedModeByte] = mm;
    SendCdb(GetScsiDevice(), cdb, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {});
    return true;
}

bool SetReadingMode(std::uint16_t mode, bool save) {
    return SendSpeedModeCommand(save, ReadingModeWireCode(mode));
}

bool PreselectReadingMode(std::uint16_t mode) {
    // The mode before the wanted one in code order (Off before Performance, PQ before Off).
    const auto preceding = static_cast<std::uint8_t>(
        (ReadingModeWireCode(mode) + kReadingCodeCount - 1) % kReadingCodeCount);
    return SendSpeedModeCommand(false, preceding);
}

bool SetAmbrisaMode(std::uint16_t mode, bool realTime, bool save) {
    FeaturePage page{};
    page[kPageCode] = kPageAmbrisa;
    page[kPageMarker] = kPageAmbrisaMarker;
    if (mode != kAmbrisaOff) {
        page[kAmbrisaOn] = 1;
        const bool master = mode == kAmbrisaMaster;
        page[kAmbrisaParameterA] = master ? kAmbrisaMasterParameter : kAmbrisaPerfectParameter;
        page[kAmbrisaParameterB] = master ? kAmbrisaMasterParameterB : kAmbrisaPerfectParameterB;
    }
    page[kAmbrisaSave] = Flag(save);
    page[kAmbrisaRealTime] = Flag(realTime);
    SendFeaturePage(page);
    return true;
}

bool SetHighSpeedDataRead(bool on, bool save) {
    return WritePageAfterZeroBlock(kPageHighSpeedDataRead, {Flag(on), Flag(save)});
}

bool SetWriteModes(std::uint8_t bdMode, std::uint8_t dvdMode, bool save) {
    return WritePageAfterZeroBlock(kPageWriteModes, {bdMode, dvdMode, Flag(save)});
}

bool SetPeakPowerReducer(bool on, bool save) {
    return WritePageAfterZeroBlock(kPagePeakPowerReducer, {Flag(on), Flag(save)});
}

bool SetSmoothTrayLoading(bool on, bool save) {
    return WritePageAfterZeroBlock(kPageSmoothTrayLoading, {Flag(on), Flag(save)});
}

bool SetLedOff(bool on, bool save) {
    return WritePageAfterZeroBlock(kPageLedOff, {Flag(on), Flag(save)});
}

bool SetBdrHighSpeedRecording(bool on, bool save) {
    return WritePageAfterZeroBlock(kPageBdrHighSpeed, {Flag(on), Flag(save)});
}

// Every step is sent whatever the one before answered (failures are not reported, as above).
bool ChangeReadingMode(bool highSpeedDataRead, std::uint16_t mode, bool save) {
    SetHighSpeedDataRead(highSpeedDataRead, save);
    if (save) {
        PreselectReadingMode(mode);
    }
    SetReadingMode(mode, save);
    return true;
}

bool RestoreFactoryDefaults() {
    SetReadingMode(kReadingModeQuiet, true);
    SetAmbrisaMode(kAmbrisaOff, false, true);
    SetSmoothTrayLoading(false, true);
    SetPeakPowerReducer(false, true);
    SetLedOff(false, true);
    SetBdrHighSpeedRecording(false, true);
    SetWriteModes(0, 0, true);
    SetHighSpeedDataRead(false, true);
    SetSmoothTrayLoading(false, true);
    return true;
}
