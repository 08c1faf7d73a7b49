// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveIdentity.h"

#include <array>

#include "drive/DriveText.h"
#include "drive/DriveWire.h"
#include "drive/ScsiDevice.h"

namespace {

// Tells which drives are supported and how to label them, from two answers: a vendor READ BUFFER
// text, which decides support, and the standard INQUIRY, which supplies label and model. Functions
// that take a letter open the drive for that call only, while those that take a device use its
// open session. A scan walks the letters, asks for the identity text first and reads the label
// only of drives that pass. Nothing is remembered between calls.
constexpr std::array<std::string_view, 8> kSupportedIdentifiers = {
    "KPW 3100HX15", "KPW 3100HX64", "KPW 3300HX15", "KPW 3300HX64",
    "KPW 3101HX15", "KPW 3101HX64", "KPW 3301HX15", "KPW 3301HX64",
};
// Must stay a subset of kSupportedIdentifiers: ScanDrive asks about the CD check only after a
// drive has passed the first list.
constexpr std::array<std::string_view, 4> kCdCheckIdentifiers = {"KPW 3100HX64", "KPW 3300HX64",
                                                                 "KPW 3101HX64", "KPW 3301HX64"};

constexpr platform::Cdb kInquiryCdb = MakeCdb({wire::kOpInquiry, 0x00, 0x00, 0x00, 0xFE});
// The same number as the 0xFE in the command; the two must agree.
constexpr std::size_t kInquiryLength = 254;
constexpr platform::Cdb kIdentityCdb =
    MakeCdb({wire::kOpReadBuffer, wire::kBufferModeData, wire::kBufferIdentity, 0x00, 0x00, 0x00,
             0x00, 0x00, wire::kIdentityLength});
// The label shows INQUIRY bytes 8..44, the model text is 8..47.
constexpr std::size_t kLabelTextLength = 37;
constexpr std::size_t kModelTextLength = 40;

// The text is decoded whether or not the command succeeded, so a caller that must tell a failure
// from an odd answer has to pass answered.
std::string ReadIdentityText(ScsiDevice& device, bool* answered = nullptr) {
    std::array<std::uint8_t, 256> buffer{};
    const bool good = SendCdb(device, kIdentityCdb, platform::SCSI_IOCTL_DATA_IN,
                              std::span(buffer).first(wire::kIdentityLength));
    if (answered != nullptr) {
        *answered = good;
    }
    return DriveBytesToText(buffer, wire::kIdentityText, wire::kIdentityTextLength);
}

// Returns the whole cleared array, two bytes longer than the transfer, so callers can use fixed
// offsets even after a short or failed answer.
std::array<std::uint8_t, 256> ReadInquiry(ScsiDevice& device, bool* answered = nullptr) {
    std::array<std::uint8_t, 256> buffer{};
    const bool good = SendCdb(device, kInquiryCdb, platform::SCSI_IOCTL_DATA_IN,
                              std::span(buffer).first(kInquiryLength));
    if (answered != nullptr) {
        *answered = good;
    }
    return buffer;
}

// The label of the drive of letter, with its model text beside it.
std::string ReadLabel(char letter, std::string* model) {
    ScsiDevice device;
    // If the drive does not open, the label is empty and model is left untouched.
    if (!OpenDrive(device, letter)) {
        return {};
    }
    const std::array<std::uint8_t, 256> inquiry = ReadInquiry(device);
    if (model != nullptr) {
        *model = DriveBytesToText(inquiry, 8, kModelTextLength);
    }
    std::string label;
    label.push_back(letter);
    label += " : ";
    label += DriveBytesToText(inquiry, 8, kLabelTextLength);
    return label;
}

// Looks for each needle anywhere in the text, so an identity may carry further characters before
// or after the identifier.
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
    ScsiDevice device;
    if (!OpenDrive(device, letter)) {
        return {};
    }
    return ReadIdentityText(device);
}

std::string GetDriveLabel(char letter) {
    return ReadLabel(letter, nullptr);
}

// Both texts come from the same open session, so they describe the same drive.
S_DRIVE_FINGERPRINT ReadDriveFingerprint(ScsiDevice& device) {
    S_DRIVE_FINGERPRINT fingerprint;
    fingerprint.identity = ReadIdentityText(device);
    fingerprint.model = DriveBytesToText(ReadInquiry(device), 8, kModelTextLength);
    return fingerprint;
}

std::string GetModelFamily(ScsiDevice& device) {
    const std::string model = DriveBytesToText(ReadInquiry(device), 8, kModelTextLength);
    const std::string family = FamilyOfModel(model);
    // An unknown family falls back to the full model text.
    return family.empty() ? model : family;
}

bool IsSupportedDrive(std::string_view identity) {
    return ContainsAny(identity, kSupportedIdentifiers);
}

bool SupportsCdCheck(std::string_view identity) {
    return ContainsAny(identity, kCdCheckIdentifiers);
}

S_IDENTITY_ANSWER AskDriveIdentity(char letter, bool withInquiry) {
    S_IDENTITY_ANSWER answer;
    ScsiDevice device;
    answer.opened = OpenDrive(device, letter);
    if (!answer.opened) {
        return answer;
    }
    bool answered = false;
    answer.identity = ReadIdentityText(device, &answered);
    // A nonzero first byte shows that sense data arrived. Key, code and qualifier are taken from
    // bytes 2, 12 and 13 of the fixed format; 02, 3A, 00 would mean no medium. They are copied
    // before the INQUIRY is sent, so they belong to the identity command.
    if (!answered && device.lastSense[0] != 0) {
        answer.identitySense = {static_cast<std::uint8_t>(device.lastSense[2] & 0x0F),
                                device.lastSense[12], device.lastSense[13]};
    }
    if (withInquiry) {
        const std::array<std::uint8_t, 256> inquiry = ReadInquiry(device, &answer.inquiryAnswered);
        // After a failed INQUIRY both texts keep their initial value instead of being decoded from
        // an unanswered buffer.
        if (answer.inquiryAnswered) {
            answer.inquiry = DriveBytesToText(inquiry, 8, kLabelTextLength);
            answer.model = DriveBytesToText(inquiry, 8, kModelTextLength);
        }
    }
    return answer;
}

// The first family found in the text wins; no match gives an empty string, which GetModelFamily
// relies on.
std::string FamilyOfModel(const std::string& model) {
    for (const char* family : {"VKD-M07", "VKD-M09"}) {
        if (model.find(family) != std::string::npos) {
            return family;
        }
    }
    return {};
}

std::optional<S_SCANNED_DRIVE> ScanDrive(char letter, S_IDENTITY_ANSWER* answer) {
    S_IDENTITY_ANSWER asked = AskDriveIdentity(letter, false);
    // A copy, because asked may be moved into answer below while the identity is still needed. The
    // caller gets the answer for rejected drives as well.
    const std::string identity = asked.identity;
    if (answer != nullptr) {
        *answer = std::move(asked);
    }
    if (identity.empty() || !IsSupportedDrive(identity)) {
        return std::nullopt;
    }
    S_SCANNED_DRIVE drive;
    drive.letter = letter;
    drive.cdCheckSupported = SupportsCdCheck(identity);
    drive.fingerprint.identity = identity;
    // Opens the drive a second time. If that fails, the drive is still reported, with an empty
    // label.
    drive.label = ReadLabel(letter, &drive.fingerprint.model);
    return drive;
}

std::vector<S_SCANNED_DRIVE> ScanSupportedDrives() {
    std::vector<S_SCANNED_DRIVE> drives;
    // Includes the last letter. Drives come out in letter order, and letters that do not open or
    // are not supported are skipped.
    for (char letter = platform::kFirstDeviceLetter; letter <= platform::kLastDeviceLetter;
         ++letter) {
        if (std::optional<S_SCANNED_DRIVE> drive = ScanDrive(letter)) {
            drives.push_back(std::move(*drive));
        }
    }
    return drives;
}
