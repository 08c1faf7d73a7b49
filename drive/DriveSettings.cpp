#include "drive/DriveSettings.h"

#include <initializer_list>
#include <span>

#include "drive/ScsiDevice.h"

namespace {

constexpr Cdb kReadSettingsCdb = MakeCdb({0x3C, 0x01, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x01});
constexpr Cdb kWriteFeaturePageCdb = MakeCdb({0x3B, 0x01, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x01});

constexpr std::uint8_t kPageAmbrisa = 0x01;
constexpr std::uint8_t kPageHighSpeedDataRead = 0x08;
constexpr std::uint8_t kPageWriteModes = 0x09;
constexpr std::uint8_t kPagePeakPowerReducer = 0x0A;
constexpr std::uint8_t kPageSmoothTrayLoading = 0x0B;
constexpr std::uint8_t kPageLedOff = 0x0C;
constexpr std::uint8_t kPageBdrHighSpeed = 0x0D;

constexpr std::uint8_t Flag(bool value) {
    return value ? 1 : 0;
}

void SendFeaturePage(FeaturePage& page) {
    SendCdb(GetScsiDevice(), kWriteFeaturePageCdb, SCSI_IOCTL_DATA_OUT, page);
}

// Pages 0x08 to 0x0D: a block of zeros first, then the page with its fields from byte 2 on.
bool WritePageAfterZeroBlock(std::uint8_t pageCode, std::initializer_list<std::uint8_t> fields) {
    FeaturePage page{};
    SendFeaturePage(page);
    page[0] = pageCode;
    page[1] = 0x00;
    std::size_t offset = 2;
    for (std::uint8_t field : fields) {
        page[offset++] = field;
    }
    SendFeaturePage(page);
    return true;
}

std::uint16_t ReadingModeFromCode(std::uint8_t code) {
    switch (code) {
        case 0:
            return READING_MODE_OFF;
        case 1:
            return READING_MODE_PERFORMANCE;
        case 2:
            return READING_MODE_QUIET;
        default:
            return READING_MODE_PERSISTENT_QUIET;
    }
}

}  // namespace

DriveSettingsBlock ReadSettingsBlock() {
    DriveSettingsBlock block{};
    SendCdb(GetScsiDevice(), kReadSettingsCdb, SCSI_IOCTL_DATA_IN, block);
    return block;
}

std::uint16_t DecodeReadingMode(const DriveSettingsBlock& block) {
    if (block[2] <= 3) {
        return ReadingModeFromCode(block[2]);
    }
    if (block[3] <= 3) {
        return ReadingModeFromCode(block[3]);
    }
    return READING_MODE_QUIET;
}

int DecodeReadingModeSelection(const DriveSettingsBlock& block) {
    if (block[41] == 1) {
        return READING_SELECTION_HIGH_SPEED;
    }
    return block[2] != 0 ? READING_SELECTION_QUIET_FEATURE : READING_SELECTION_OFF;
}

std::uint16_t DecodeAmbrisaMode(const DriveSettingsBlock& block) {
    if (block[4] == 0) {
        return AMBRISA_OFF;
    }
    return block[5] == 0xFE ? AMBRISA_PERFECT : AMBRISA_MASTER;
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
    return ReadSettingsBlock()[28] != 0;
}
bool IsRealTimeAmbrisaSupported() {
    return ReadSettingsBlock()[29] != 0;
}
bool IsPeakPowerReducerOn() {
    return ReadSettingsBlock()[17] == 1;
}
bool IsSmoothTrayLoadingOn() {
    return ReadSettingsBlock()[20] == 1;
}
bool IsLedOffOn() {
    return ReadSettingsBlock()[24] == 1;
}
bool IsBdrHighSpeedRecordingOn() {
    return ReadSettingsBlock()[26] == 1;
}
std::uint8_t GetBdWriteMode() {
    return ReadSettingsBlock()[11];
}
std::uint8_t GetDvdWriteMode() {
    return ReadSettingsBlock()[13];
}

std::uint8_t ReadingModeWireCode(std::uint16_t mode) {
    switch (mode) {
        case READING_MODE_PERSISTENT_QUIET:
            return 3;
        case READING_MODE_OFF:
            return 0;
        case READING_MODE_PERFORMANCE:
            return 1;
        default:
            return 2;
    }
}

bool SendSpeedModeCommand(bool save, std::uint8_t modeByte) {
    const std::uint8_t mm = static_cast<std::uint8_t>(modeByte | (save ? 0xC0 : 0x80));
    const Cdb cdb = MakeCdb({0xBB, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, mm});
    SendCdb(GetScsiDevice(), cdb, SCSI_IOCTL_DATA_UNSPECIFIED, {});
    return true;
}

bool SetReadingMode(std::uint16_t mode, bool save) {
    return SendSpeedModeCommand(save, ReadingModeWireCode(mode));
}

bool PreselectReadingMode(std::uint16_t mode) {
    const std::uint8_t preceding = static_cast<std::uint8_t>((ReadingModeWireCode(mode) + 3) % 4);
    return SendSpeedModeCommand(false, preceding);
}

bool SetAmbrisaMode(std::uint16_t mode, bool realTime, bool save) {
    FeaturePage page{};
    page[0] = kPageAmbrisa;
    page[1] = 0x80;
    if (mode != AMBRISA_OFF) {
        page[2] = 1;
        const bool master = mode == AMBRISA_MASTER;
        page[3] = master ? 0x08 : 0xFE;
        page[4] = master ? 0x40 : 0x01;
    }
    page[5] = Flag(save);
    page[6] = Flag(realTime);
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

bool ChangeReadingMode(bool highSpeedDataRead, std::uint16_t mode, bool save) {
    SetHighSpeedDataRead(highSpeedDataRead, save);
    if (save) {
        PreselectReadingMode(mode);
    }
    SetReadingMode(mode, save);
    return true;
}

bool RestoreFactoryDefaults() {
    SetReadingMode(READING_MODE_QUIET, true);
    SetAmbrisaMode(AMBRISA_OFF, false, true);
    SetSmoothTrayLoading(false, true);
    SetPeakPowerReducer(false, true);
    SetLedOff(false, true);
    SetBdrHighSpeedRecording(false, true);
    SetWriteModes(0, 0, true);
    SetHighSpeedDataRead(false, true);
    SetSmoothTrayLoading(false, true);
    return true;
}
