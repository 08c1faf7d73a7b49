// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DiscQueries.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "drive/DriveClaim.h"
#include "drive/DriveSettings.h"
#include "drive/DriveText.h"
#include "drive/DriveWire.h"
#include "drive/ScsiDevice.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/BigEndian.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

namespace {

using namespace wire;

// Asks the drive about its medium with fixed or freshly built command blocks and decodes single
// bytes of the answers into codes, counts, string ids and text. Most questions start from
// GetDiscTypeCode, which waits for the disc; its code is then passed on to the name and status
// functions, while FormatMediaIdentifier fetches the code itself. Many decoders ignore whether the
// command succeeded and rely on a block that was cleared beforehand, so an unanswered question
// usually reads as zero. No answer is cached: asking twice sends the commands twice.
constexpr platform::Cdb kReadDiscInformationCdb =
    MakeCdb({kOpReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, 0x22});
// Has to equal the 0x22 in the command's last byte; change both together.
constexpr std::size_t kDiscInformationLength = 34;

// The medium query and the counters are 32-byte blocks (length 0x000020 in bytes 6-8).
constexpr platform::Cdb kWriteMediaQueryCdb =
    MakeCdb({kOpWriteBuffer, kBufferModeData, kBufferMediaQuery, 0, 0, 0, 0, 0, kMediaQueryLength});
constexpr platform::Cdb kReadMediaQueryCdb =
    MakeCdb({kOpReadBuffer, kBufferModeData, kBufferMediaQuery, 0, 0, 0, 0, 0, kMediaQueryLength});
constexpr platform::Cdb kReadCountersCdb =
    MakeCdb({kOpReadBuffer, kBufferModeData, kBufferCounters, 0, 0, 0, 0, 0, kCountersLength});
// Carries no length, matching the empty span that ClearAmbrisaCounters sends with it.
constexpr platform::Cdb kClearCountersCdb =
    MakeCdb({kOpWriteBuffer, kBufferModeData, kBufferCounters});

// Allocation length of a buffer in two big-endian bytes.
constexpr std::uint8_t LengthHigh(std::span<std::uint8_t> buffer) {
    // The 16-bit cast drops anything above 65535. A 768-byte buffer (0x0300) gives 0x03 here and
    // 0x00 from LengthLow.
    return static_cast<std::uint8_t>(static_cast<std::uint16_t>(buffer.size()) >> 8);
}
constexpr std::uint8_t LengthLow(std::span<std::uint8_t> buffer) {
    return static_cast<std::uint8_t>(buffer.size());
}

using Block256 = std::array<std::uint8_t, 256>;

// Hands over exactly the 34 bytes that the command asks for; the rest of the cleared block stays
// zero.
bool ReadOwnDiscInformation(ScsiDevice& device, Block256& block) {
    return ReadDiscInformation(device, std::span(block).first(kDiscInformationLength));
}

constexpr bool IsIn(std::uint8_t value, std::initializer_list<std::uint8_t> set) {
    for (std::uint8_t item : set) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

// Keeps a zero byte as a visible place in an identifier, so the characters behind it do not move
// up. The DVD-R branch of FormatMediaIdentifier also relies on the underscore to find trailing
// padding.
std::uint8_t ZeroAsUnderscore(std::uint8_t byte) {
    return byte == 0 ? '_' : byte;
}

}  // namespace

// The command always asks for 34 bytes, so the span must be that long whatever else the caller
// keeps behind it.
bool ReadDiscInformation(ScsiDevice& device, std::span<std::uint8_t> buffer) {
    return SendCdb(device, kReadDiscInformationCdb, platform::SCSI_IOCTL_DATA_IN, buffer);
}

// mediaType is 0 for the DVD layout and 1 for the Blu-ray layout; the same format code returns
// different data under each. The length is taken from the span, so callers shorten the span to
// limit the transfer.
bool ReadDiscStructure(ScsiDevice& device, std::uint8_t mediaType, std::uint8_t formatCode,
                       std::span<std::uint8_t> buffer) {
    const platform::Cdb cdb = MakeCdb({kOpReadDiscStructure, mediaType, 0, 0, 0, 0, 0, formatCode,
                                       LengthHigh(buffer), LengthLow(buffer)});
    return SendCdb(device, cdb, platform::SCSI_IOCTL_DATA_IN, buffer);
}

bool ReadAtip(ScsiDevice& device, std::span<std::uint8_t> buffer) {
    const platform::Cdb cdb = MakeCdb({kOpReadTocPmaAtip, 0x00, kTocFormatAtip, 0, 0, 0, 0,
                                       LengthHigh(buffer), LengthLow(buffer)});
    return SendCdb(device, cdb, platform::SCSI_IOCTL_DATA_IN, buffer);
}

// The answer begins with an 8-byte header that names the current profile, and the feature
// descriptors follow from byte 8. Callers count their offsets from the header.
bool ReadConfiguration(ScsiDevice& device, std::uint16_t startingFeature,
                       std::span<std::uint8_t> buffer) {
    const platform::Cdb cdb =
        MakeCdb({kOpGetConfiguration, 0x00, static_cast<std::uint8_t>(startingFeature >> 8),
                 static_cast<std::uint8_t>(startingFeature), 0, 0, 0, LengthHigh(buffer),
                 LengthLow(buffer)});
    return SendCdb(device, cdb, platform::SCSI_IOCTL_DATA_IN, buffer);
}

// The command states kMediaQueryLength, so the request span must have that length too.
bool WriteMediaQuery(ScsiDevice& device, std::span<std::uint8_t> request) {
    return SendCdb(device, kWriteMediaQueryCdb, platform::SCSI_IOCTL_DATA_OUT, request);
}

// There is no limit on the tries: the loop ends on success or on a status other than becoming
// ready, so a caller can block here for as long as a disc spins up.
bool WaitForDiscReady(ScsiDevice& device) {
    for (;;) {
        Block256 block{};
        if (ReadOwnDiscInformation(device, block)) {
            return true;
        }
        // Looks at the status left by the read that just failed, so no other command may be sent
        // in between.
        if (device.lastStatus != DRV_BECOMING_READY) {
            return false;
        }
        platform::Sleep(std::chrono::milliseconds(1000));
    }
}

// All three values come from one transfer, so they belong together. The result is true in every
// case and tells the caller nothing about the command.
bool ReadAmbrisaCounters(ScsiDevice& device, AmbrisaCounters& counters) {
    std::array<std::uint8_t, kCountersLength> block{};
    SendCdb(device, kReadCountersCdb, platform::SCSI_IOCTL_DATA_IN, block);
    counters.lastSectorAddress = platform::ReadBe32(block, kCountersLastSectorAddress);
    counters.errorSectorCount = platform::ReadBe32(block, kCountersErrorSectors);
    counters.transferredSectorCount = platform::ReadBe32(block, kCountersTransferredSectors);
    // A failed read leaves the block zero: the counters read as zero, by design unreported.
    return true;
}

bool ClearAmbrisaCounters(ScsiDevice& device) {
    // Noted before the command is sent, so even a failed clear counts as a change. That costs
    // other processes at most a needless reread, whereas a missed change would leave them with a
    // stale view.
    NoteDriveChanged(device);
    return SendCdb(device, kClearCountersCdb, platform::SCSI_IOCTL_DATA_OUT, {});
}

// Works in two steps: WRITE BUFFER hands the drive a request, then READ BUFFER fetches the answer.
// The order matters, because the read has nothing to answer until the request has arrived.
DiscTypeCode GetDiscTypeCode(ScsiDevice& device) {
    if (!WaitForDiscReady(device)) {
        return kDiscTypeNone;
    }
    Block256 block{};
    block[0] = kMediaQueryTag;
    block[1] = kMediaQueryType;
    // A view into block, not a copy: the answer overwrites the request in place, and the code is
    // then read from block itself.
    const std::span<std::uint8_t> query = std::span(block).first(kMediaQueryLength);
    WriteMediaQuery(device, query);
    SendCdb(device, kReadMediaQueryCdb, platform::SCSI_IOCTL_DATA_IN, query);
    // High byte 0x00 and low byte 0x96 give 0x0096.
    return static_cast<DiscTypeCode>((block[kMediaQueryCodeHigh] << 8) | block[kMediaQueryCodeLow]);
}

bool IsDiscWriteProtected(ScsiDevice& device, DiscTypeCode code) {
    // The high nibble selects the disc family: 0x96 becomes 0x90 and is asked as Blu-ray, 0x50
    // stays 0x50 and is asked as DVD.
    const std::uint8_t family = static_cast<std::uint8_t>(code & 0xF0);
    const std::uint8_t mediaType = (family == 0x90 || family == 0xA0) ? 1 : 0;
    Block256 block{};
    ReadDiscStructure(device, mediaType, 0xC0, std::span(block).first(8));
    // Any of the four low bits counts as protection. A block left at zero by a failed command
    // reads as not protected.
    return (block[4] & 0x0F) != 0;
}

// Returns 0 for an empty disc, 1 for an appendable one, 2 for a complete one and 3 for other
// kinds. The -1 of a failed read stays outside that range, so DiscStatusTextId sends it to its
// default case.
int GetDiscStatus(ScsiDevice& device) {
    Block256 block{};
    if (!ReadOwnDiscInformation(device, block)) {
        return -1;
    }
    return block[2] & 3;
}

bool IsRestrictedOverwriteCurrent(ScsiDevice& device) {
    Block256 block{};
    // Twelve bytes are the 8-byte header and the first four bytes of one descriptor; bit 0 of byte
    // 10 is that feature's current flag.
    ReadConfiguration(device, kFeatureRestrictedOverwrite, std::span(block).first(12));
    return (block[10] & 1) == 1;
}

// Uses only the current profile from the header, unlike IsRestrictedOverwriteCurrent, which looks
// at a feature descriptor.
bool IsRestrictedOverwriteProfile(ScsiDevice& device) {
    std::array<std::uint8_t, 512> block{};
    ReadConfiguration(device, 0, std::span(block).first(256));
    return platform::ReadBe16(block, kConfigurationCurrentProfile) ==
           kProfileDvdRwRestrictedOverwrite;
}

int GetSessionCount(ScsiDevice& device) {
    Block256 block{};
    if (!ReadOwnDiscInformation(device, block)) {
        return 0;
    }
    // The count is split over two distant bytes: byte 9 is the high half, byte 4 the low half.
    // Values 1 and 3 give 259.
    return (block[9] << 8) | block[4];
}

int GetTrackCount(ScsiDevice& device) {
    Block256 block{};
    if (!ReadOwnDiscInformation(device, block)) {
        return 0;
    }
    // Last track number minus first, both ends counted: first 1 and last 12 give 12. The early
    // return above keeps a failed read from being counted as one track.
    return ((block[11] << 8) | block[6]) - block[3] + 1;
}

std::uint8_t GetSpeedLimitState(ScsiDevice& device) {
    return ReadSettingsBlock(device)[kSettingSpeedLimit];
}

std::uint32_t DiscTypeNameId(DiscTypeCode code) {
    // Only the low byte counts. kDiscTypeNone becomes 0xFF, which has no case and so gets the
    // unknown name.
    switch (code & 0xFF) {
        case 0x00:
            return IDS_DISC_CD_ROM;
        case 0x10:
            return IDS_DISC_CD_RW;
        case 0x20:
            return IDS_DISC_CD_R;
        case 0x40:
            return IDS_DISC_DVD_ROM_SINGLE;
        case 0x44:
        case 0x46:
            return IDS_DISC_DVD_ROM_DUAL;
        case 0x50:
            return IDS_DISC_DVD_RW;
        case 0x51:
            return IDS_DISC_DVD_PLUS_RW;
        case 0x60:
            return IDS_DISC_DVD_R_SINGLE;
        case 0x61:
            return IDS_DISC_DVD_PLUS_R_SINGLE;
        case 0x66:
            return IDS_DISC_DVD_R_DUAL;
        case 0x67:
            return IDS_DISC_DVD_PLUS_R_DUAL;
        case 0x68:
            return IDS_DISC_DVD_R_395GB_SINGLE;
        case 0x70:
            return IDS_DISC_DVD_RAM;
        case 0x80:
            return IDS_DISC_BD_ROM_SINGLE;
        case 0x86:
            return IDS_DISC_BD_ROM_DUAL;
        case 0x90:
            return IDS_DISC_BD_RE_SINGLE;
        case 0x96:
            return IDS_DISC_BD_RE_DUAL;
        case 0x9A:
            return IDS_DISC_BD_RE_TRIPLE;
        case 0xA0:
            return IDS_DISC_BD_R_SINGLE;
        case 0xA6:
            return IDS_DISC_BD_R_DUAL;
        case 0xAA:
            return IDS_DISC_BD_R_TRIPLE;
        case 0xAE:
            return IDS_DISC_BD_R_QUADRUPLE;
        default:
            return IDS_DISC_UNKNOWN;
    }
}

std::string DiscTypeName(DiscTypeCode code) {
    return resources::LoadString(DiscTypeNameId(code));
}

// Cheap answers come first: read-only media are settled without a command, then write protection
// is checked, and the recording status is asked last. A new medium code has to be placed in each
// of these steps that applies to it.
std::uint32_t DiscStatusTextId(ScsiDevice& device, DiscTypeCode code) {
    const auto c = static_cast<std::uint8_t>(code & 0xFF);
    if (IsIn(c, {0x00, 0x40, 0x44, 0x46, 0x80, 0x86})) {
        return IDS_DISC_READ_ONLY;
    }
    // For DVD-RAM the protection alone decides; its recording status is not asked.
    if (c == 0x70) {
        return IsDiscWriteProtected(device, c) ? IDS_DISC_CANNOT_WRITE : IDS_DISC_WRITABLE;
    }
    // The list is tested first, so other media skip the protection command.
    if (IsIn(c, {0x50, 0x90, 0x96, 0x9A, 0xA0, 0xA6, 0xAA, 0xAE}) &&
        IsDiscWriteProtected(device, c)) {
        return IDS_DISC_CANNOT_WRITE;
    }
    switch (GetDiscStatus(device)) {
        case 0:
            return IDS_DISC_BLANK;
        case 1:
            return IDS_DISC_WRITABLE;
        case 2:
            // A complete CD-RW can still be written if restricted overwrite is current. DVD-RW
            // below has the same exception but is recognised by its profile.
            if (c == 0x10) {
                return IsRestrictedOverwriteCurrent(device) ? IDS_DISC_WRITABLE
                                                            : IDS_DISC_FINALIZED;
            }
            if (c == 0x50) {
                return IsRestrictedOverwriteProfile(device) ? IDS_DISC_WRITABLE
                                                            : IDS_DISC_FINALIZED;
            }
            // DVD+RW and the BD-RE family are overwritten in place, so complete does not mean
            // closed for them.
            if (c == 0x51 || (c & 0xF0) == 0x90) {
                return IDS_DISC_WRITABLE;
            }
            return IDS_DISC_FINALIZED;
        // Takes status 3 and the -1 of a failed read.
        default:
            return IDS_DISC_CANNOT_WRITE;
    }
}

std::string DiscStatusText(ScsiDevice& device, DiscTypeCode code) {
    return resources::LoadString(DiscStatusTextId(device, code));
}

std::string FormatMediaIdentifier(ScsiDevice& device) {
    const DiscTypeCode code = GetDiscTypeCode(device);
    // Cleared and larger than the longest request below (2048 bytes), so every fixed offset is in
    // range and bytes that were not transferred read as zero.
    std::array<std::uint8_t, 4096> block{};
    std::string text;
    // Compares all 16 bits, not just the low byte as DiscTypeNameId does. kDiscTypeNone therefore
    // reaches the default branch, which still asks the drive.
    switch (code) {
        case 0x0000:
        case 0x0040:
        case 0x0044:
        case 0x0046:
        case 0x0080:
        case 0x0086:
            return "-----";
        case 0x0010:
        case 0x0020: {
            ReadAtip(device, std::span(block).first(2048));
            char formatted[64];
            // Two minute:second:frame times from the ATIP: the lead-in start and the last possible
            // lead-out start. Bytes 97, 26 and 65 print as 97:26:65. Even with three digits in
            // each field the text needs 25 characters, well within the array.
            std::snprintf(formatted, sizeof formatted, "%02d:%02d:%02d - %02d:%02d:%02d", block[8],
                          block[9], block[10], block[12], block[13], block[14]);
            return formatted;
        }
        case 0x0050:
        case 0x0060:
        case 0x0066:
        case 0x0068: {
            ReadDiscStructure(device, 0, 0x0E, std::span(block).first(256));
            std::array<std::uint8_t, 12> chars{};
            // The identifier lies in two six-byte pieces, at bytes 21 to 26 and 29 to 34; the two
            // bytes between them are skipped.
            for (std::size_t i = 0; i < 6; ++i) {
                chars[i] = ZeroAsUnderscore(block[21 + i]);
                chars[6 + i] = ZeroAsUnderscore(block[29 + i]);
            }
            // Blanks the padding from the end up to the first other character, so underscores
            // inside the text remain. Six characters followed by six zeros end in six spaces.
            // Stopping at i > 0 keeps the unsigned index from wrapping and leaves the first
            // character alone.
            for (std::size_t i = chars.size() - 1; i > 0 && chars[i] == '_'; --i) {
                chars[i] = ' ';
            }
            for (std::uint8_t ch : chars) {
                AppendDriveChar(text, ch);
            }
            return text;
        }
        case 0x0051:
        case 0x0061:
        case 0x0067:
            ReadDiscStructure(device, 0, 0x00, std::span(block).first(256));
            // Eight manufacturer bytes and three media type bytes, behind the 4-byte header. An
            // all-zero block gives eleven underscores.
            for (std::size_t i = 23; i <= 33; ++i) {
                AppendDriveChar(text, ZeroAsUnderscore(block[i]));
            }
            return text;
        case 0x0090:
        case 0x0096:
        case 0x009A:
        case 0x00A0:
        case 0x00A6:
        case 0x00AA:
        case 0x00AE:
            ReadDiscStructure(device, 1, 0x00, std::span(block).first(256));
            // Six manufacturer bytes and three media type bytes of the Blu-ray disc information,
            // again counted with the 4-byte header.
            for (std::size_t i = 104; i <= 112; ++i) {
                AppendDriveChar(text, ZeroAsUnderscore(block[i]));
            }
            return text;
        default:
            ReadDiscStructure(device, 0, 0x00, std::span(block).first(768));
            // At most 32 characters, ending early at a carriage return or a zero. The last index,
            // 632, lies within the 768 bytes requested.
            for (std::size_t i = 601; i < 601 + 32; ++i) {
                if (block[i] == 0x0D || block[i] == 0) {
                    break;
                }
                AppendDriveChar(text, block[i]);
            }
            return text;
    }
}
