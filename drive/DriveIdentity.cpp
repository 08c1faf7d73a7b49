// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveIdentity.h"

#include <array>

#include "drive/DriveText.h"
#include "drive/DriveWire.h"
#include "drive/ScsiDevice.h"

namespace {

constexpr std::array<std::string_view, 8> kSupportedIdentifiers = {
    "KPW 3100HX15", "KPW 3100HX64", "KPW 3300HX15", "KPW 3300HX64",
    "KPW 3101HX15", "KPW 3101HX64", "KPW 3301HX15", "KPW 3301HX64",
};
constexpr std::array<std::string_view, 4> kCdCheckIdentifiers = {"KPW 3100HX64", "KPW 3300HX64",
                                                                 "KPW 3101HX64", "KPW 3301HX64"};

constexpr platform::Cdb kInquiryCdb = MakeCdb({wire::kOpInquiry, 0x00, 0x00, 0x00, 0xFE});
constexpr std::size_t kInquiryLength = 254;

template <std::size_t N>
bool ContainsAny(std::string_view text, const std::array<std::string_view, N>& needles) {
    for (std::string_view needle : needles) {
        if (text.find(needle) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ReadDriveIdentity(char letter) {
    std::array<std::uint8_t, 256> buffer{};
    ScsiDevice device;
    if (!OpenDrive(device, letter)) {
        return {};
    }
    const platform::Cdb cdb =
        MakeCdb({wire::kOpReadBuffer, wire::kBufferModeData, wire::kBufferIdentity, 0x00, 0x00,
                 0x00, 0x00, 0x00, wire::kIdentityLength});
    SendCdb(device, cdb, platform::SCSI_IOCTL_DATA_IN,
            std::span(buffer).first(wire::kIdentityLength));
    return DriveBytesToText(buffer, wire::kIdentityText, wire::kIdentityTextLength);
}

std::string GetDriveLabel(char letter) {
    std::array<std::uint8_t, 256> buffer{};
    ScsiDevice device;
    if (!OpenDrive(device, letter)) {
        return {};
    }
    SendCdb(device, kInquiryCdb, platform::SCSI_IOCTL_DATA_IN,
            std::span(buffer).first(kInquiryLength));
    std::string label;
    label.push_back(letter);
    label += " : ";
    label += DriveBytesToText(buffer, 8, 37);
    return label;
}

std::string GetModelFamily(ScsiDevice& device) {
    std::array<std::uint8_t, 256> buffer{};
    SendCdb(device, kInquiryCdb, platform::SCSI_IOCTL_DATA_IN,
            std::span(buffer).first(kInquiryLength));
    std::string model = DriveBytesToText(buffer, 8, 40);
    if (model.find("VKD-M07") != std::string::npos) {
        return "VKD-M07";
    }
    if (model.find("VKD-M09") != std::string::npos) {
        return "VKD-M09";
    }
    return model;
}

bool IsSupportedDrive(std::string_view identity) {
    return ContainsAny(identity, kSupportedIdentifiers);
}

bool SupportsCdCheck(std::string_view identity) {
    return ContainsAny(identity, kCdCheckIdentifiers);
}

std::vector<S_SCANNED_DRIVE> ScanSupportedDrives() {
    std::vector<S_SCANNED_DRIVE> drives;
    for (char letter = platform::kFirstDeviceLetter; letter <= platform::kLastDeviceLetter;
         ++letter) {
        const std::string identity = ReadDriveIdentity(letter);
        if (identity.empty() || !IsSupportedDrive(identity)) {
            continue;
        }
        S_SCANNED_DRIVE drive;
        drive.letter = letter;
        drive.cdCheckSupported = SupportsCdCheck(identity);
        drive.label = GetDriveLabel(letter);
        drives.push_back(std::move(drive));
    }
    return drives;
}
