// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveSettings.h"

#include <initializer_list>
#include <span>

#include "drive/DriveClaim.h"
#include "drive/ScsiDevice.h"

namespace {

using namespace wire;

// Both blocks are 256 bytes (length 0x000100 in bytes 6-8).
constexpr platform::Cdb kReadSettingsCdb =
    MakeCdb({kOpReadBuffer, kBufferModeVendor, kBufferSettings, 0x00, 0x00, 0x00, 0x00, 0x01});
// The list stops at byte 7, the middle byte of the length: 0x01 there is 0x000100, which has to
// match the size of FeaturePage.
constexpr platform::Cdb kWriteFeaturePageCdb =
    MakeCdb({kOpWriteBuffer, kBufferModeVendor, kBufferFeaturePage, 0x00, 0x00, 0x00, 0x00, 0x01});

constexpr std::uint8_t Flag(bool value) {
    return value ? 1 : 0;
}

// Drops the result of SendCdb, which is why the setters built on it can only return true.
void SendFeaturePage(ScsiDevice& device, FeaturePage& page) {
    // Noted before sending, so the change is on record even when the command then fails.
    NoteDriveChanged(device);
    SendCdb(device, kWriteFeaturePageCdb, platform::SCSI_IOCTL_DATA_OUT, page);
}

// Pages 0x08 to 0x0D: a block of zeros first, then the page with its fields from byte 2 on.
// The drive expects these pages behind a zero block (what it does with that block is its own
// business; it answers it like any page). Both are sent whatever the first one answered.
bool WritePageAfterZeroBlock(ScsiDevice& device, std::uint8_t pageCode,
                             std::initializer_list<std::uint8_t> fields) {
    FeaturePage page{};
    // The page is still all zero here, so this send is the zero block; the same array is then
    // filled in for the second send.
    SendFeaturePage(device, page);
    page[kPageCode] = pageCode;
    page[kPageMarker] = 0x00;
    // Fields land in list order from byte 2, and the rest stays zero. SetWriteModes with BD mode
    // 1, DVD mode 3 and save sends 09 00 01 03 01.
    std::size_t offset = kPageFields;
    for (std::uint8_t field : fields) {
        page[offset++] = field;
    }
    SendFeaturePage(device, page);
    return true;
}

// The default branch stands for code 3: DecodeReadingMode checks the range before it calls, so no
// higher code arrives here.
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

// After a failed read the zeros decode as ordinary values: reading mode Off, Ambrisa Off, every
// flag false. Each getter below calls this and so sends its own command; to take several settings
// from one state, read once and use the Decode functions.
DriveSettingsBlock ReadSettingsBlock(ScsiDevice& device) {
    DriveSettingsBlock block{};
    NoteDriveRead(device);
    SendCdb(device, kReadSettingsCdb, platform::SCSI_IOCTL_DATA_IN, block);
    return block;
}

// Byte 2 decides when it holds a code of 0 to 3, otherwise byte 3 does. With 7 in byte 2 and 1 in
// byte 3 the result is Performance; with both above 3 it is Quiet.
std::uint16_t DecodeReadingMode(const DriveSettingsBlock& block) {
    if (block[kSettingReadingMode] <= kReadingCodePersistentQuiet) {
        return ReadingModeFromCode(block[kSettingReadingMode]);
    }
    if (block[kSettingReadingModeFallback] <= kReadingCodePersistentQuiet) {
        return ReadingModeFromCode(block[kSettingReadingModeFallback]);
    }
    return kReadingModeQuiet;
}

// High speed data read wins over whatever reading mode is set. Without it, any nonzero code in
// byte 2, Performance included, selects the quiet feature entry; the fallback byte is not
// consulted.
int DecodeReadingModeSelection(const DriveSettingsBlock& block) {
    if (block[kSettingHighSpeedDataRead] == 1) {
        return kReadingSelectionHighSpeed;
    }
    return block[kSettingReadingMode] != kReadingCodeOff ? kReadingSelectionQuietFeature
                                                         : kReadingSelectionOff;
}

// The parameter byte counts only while the on byte is nonzero, so a parameter left at 0xFE with
// the on byte at 0 still gives Off.
std::uint16_t DecodeAmbrisaMode(const DriveSettingsBlock& block) {
    if (block[kSettingAmbrisaOn] == 0) {
        return kAmbrisaOff;
    }
    return block[kSettingAmbrisaParameter] == kAmbrisaPerfectParameter ? kAmbrisaPerfect
                                                                       : kAmbrisaMaster;
}

std::uint16_t GetReadingMode(ScsiDevice& device) {
    return DecodeReadingMode(ReadSettingsBlock(device));
}
int GetReadingModeSelection(ScsiDevice& device) {
    return DecodeReadingModeSelection(ReadSettingsBlock(device));
}
std::uint16_t GetAmbrisaMode(ScsiDevice& device) {
    return DecodeAmbrisaMode(ReadSettingsBlock(device));
}
// Any nonzero byte counts as true here and for the support flag; the on/off queries after them
// accept only 1.
bool IsRealTimeAmbrisaOn(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingRealTimeAmbrisa] != 0;
}
bool IsRealTimeAmbrisaSupported(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingRealTimeSupported] != 0;
}
bool IsPeakPowerReducerOn(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingPeakPowerReducer] == 1;
}
bool IsSmoothTrayLoadingOn(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingSmoothTrayLoading] == 1;
}
bool IsLedOffOn(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingLedOff] == 1;
}
bool IsBdrHighSpeedRecordingOn(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingBdrHighSpeed] == 1;
}
// The raw byte, not checked against kHighestWriteMode. A failed read gives 0, the same as
// kWriteModeOff.
std::uint8_t GetBdWriteMode(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingBdWriteMode];
}
std::uint8_t GetDvdWriteMode(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingDvdWriteMode];
}

// Inverse of ReadingModeFromCode for the four known values; any other value is sent as Quiet.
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

// modeByte is merged in unmasked, so callers must pass a plain code of 0 to 3. Quiet (2) goes out
// as 0x82, or as 0xC2 with save.
bool SendSpeedModeCommand(ScsiDevice& device, bool save, std::uint8_t modeByte) {
    const auto mm =
        static_cast<std::uint8_t>(modeByte | kSpeedModeApply | (save ? kSpeedModeSave : 0));
    platform::Cdb cdb = MakeCdb({kOpSpeedMode});
    cdb[kSpeedModeMarkerByte] = kSpeedModeMarker;
    cdb[kSpeedModeByte] = mm;
    NoteDriveChanged(device);
    // The setting travels inside the command block itself, so there is no data to transfer.
    SendCdb(device, cdb, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {});
    return true;
}

bool SetReadingMode(ScsiDevice& device, std::uint16_t mode, bool save) {
    return SendSpeedModeCommand(device, save, ReadingModeWireCode(mode));
}

// Sent without the save bit even though ChangeReadingMode uses it only when saving.
bool PreselectReadingMode(ScsiDevice& device, std::uint16_t mode) {
    // The mode before the wanted one in code order (Off before Performance, PQ before Off).
    const auto preceding = static_cast<std::uint8_t>(
        (ReadingModeWireCode(mode) + kReadingCodeCount - 1) % kReadingCodeCount);
    // Adding 3 instead of subtracting 1 keeps the sum from going negative: Off (0) wraps to 3,
    // Quiet (2) gives 5 % 4 = 1.
    return SendSpeedModeCommand(device, false, preceding);
}

// This page goes out alone, with no zero block before it. Perfect with save and real time is 01 80
// 01 FE 01 01 01.
bool SetAmbrisaMode(ScsiDevice& device, std::uint16_t mode, bool realTime, bool save) {
    FeaturePage page{};
    page[kPageCode] = kPageAmbrisa;
    page[kPageMarker] = kPageAmbrisaMarker;
    // For Off the on byte and both parameters stay zero, while save and real time are still sent.
    // Any value other than Off and Master is treated as Perfect.
    if (mode != kAmbrisaOff) {
        page[kAmbrisaOn] = 1;
        const bool master = mode == kAmbrisaMaster;
        page[kAmbrisaParameterA] = master ? kAmbrisaMasterParameter : kAmbrisaPerfectParameter;
        page[kAmbrisaParameterB] = master ? kAmbrisaMasterParameterB : kAmbrisaPerfectParameterB;
    }
    page[kAmbrisaSave] = Flag(save);
    page[kAmbrisaRealTime] = Flag(realTime);
    SendFeaturePage(device, page);
    return true;
}

bool SetHighSpeedDataRead(ScsiDevice& device, bool on, bool save) {
    return WritePageAfterZeroBlock(device, kPageHighSpeedDataRead, {Flag(on), Flag(save)});
}

// One page carries both modes, so changing one means passing the current value of the other as
// well. The codes are not range-checked here.
bool SetWriteModes(ScsiDevice& device, std::uint8_t bdMode, std::uint8_t dvdMode, bool save) {
    return WritePageAfterZeroBlock(device, kPageWriteModes, {bdMode, dvdMode, Flag(save)});
}

bool SetPeakPowerReducer(ScsiDevice& device, bool on, bool save) {
    return WritePageAfterZeroBlock(device, kPagePeakPowerReducer, {Flag(on), Flag(save)});
}

bool SetSmoothTrayLoading(ScsiDevice& device, bool on, bool save) {
    return WritePageAfterZeroBlock(device, kPageSmoothTrayLoading, {Flag(on), Flag(save)});
}

bool SetLedOff(ScsiDevice& device, bool on, bool save) {
    return WritePageAfterZeroBlock(device, kPageLedOff, {Flag(on), Flag(save)});
}

bool SetBdrHighSpeedRecording(ScsiDevice& device, bool on, bool save) {
    return WritePageAfterZeroBlock(device, kPageBdrHighSpeed, {Flag(on), Flag(save)});
}

// Every step is sent whatever the one before answered (failures are not reported, as above).
bool ChangeReadingMode(ScsiDevice& device, bool highSpeedDataRead, std::uint16_t mode, bool save) {
    SetHighSpeedDataRead(device, highSpeedDataRead, save);
    if (save) {
        PreselectReadingMode(device, mode);
    }
    // Has to come last, as it replaces the preselected mode. Saving Quiet sends 0x81, then 0xC2.
    SetReadingMode(device, mode, save);
    return true;
}

// Every setting is sent with save on. The reading mode goes out directly, without the preselect
// step of ChangeReadingMode.
bool RestoreFactoryDefaults(ScsiDevice& device) {
    SetReadingMode(device, kReadingModeQuiet, true);
    SetAmbrisaMode(device, kAmbrisaOff, false, true);
    SetSmoothTrayLoading(device, false, true);
    SetPeakPowerReducer(device, false, true);
    SetLedOff(device, false, true);
    SetBdrHighSpeedRecording(device, false, true);
    SetWriteModes(device, 0, 0, true);
    SetHighSpeedDataRead(device, false, true);
    SetSmoothTrayLoading(device, false, true);
    return true;
}
