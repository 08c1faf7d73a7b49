// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/SgIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {
namespace {

constexpr std::uint8_t kStatusMaskedShift = 1;

// Fixed-format layout.
constexpr std::size_t kFixedInformation = 3;
constexpr std::size_t kFixedAdditionalLength = 7;
constexpr std::size_t kFixedCommandInfo = 8;
constexpr std::size_t kFixedAsc = 12;
constexpr std::size_t kFixedAscq = 13;
constexpr std::size_t kFixedFru = 14;
constexpr std::size_t kFixedKeySpecific = 15;
constexpr std::uint8_t kFixedAdditionalBytes = kSenseLength - 8;
constexpr std::uint8_t kValidBit = 0x80;

// Descriptor-format layout.
constexpr std::size_t kDescriptorHeader = 8;
constexpr std::uint8_t kDescInformation = 0x00;
constexpr std::uint8_t kDescCommandInfo = 0x01;
constexpr std::uint8_t kDescKeySpecific = 0x02;
constexpr std::uint8_t kDescFru = 0x03;
constexpr std::uint8_t kDescStream = 0x04;
constexpr std::uint8_t kDescBlock = 0x05;
constexpr std::uint8_t kStreamFlagsMask = 0xE0;  // FILEMARK, EOM, ILI
constexpr std::uint8_t kIliFlag = 0x20;

// Copies the low four bytes of an eight-byte big-endian field into a four-byte field;
// false when the value needs more than four bytes.
bool CopyLow32(std::span<const std::uint8_t> field8, std::span<std::uint8_t> out4) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (field8[i] != 0) {
            return false;
        }
    }
    std::memcpy(out4.data(), field8.data() + 4, 4);
    return true;
}

// Puts what one sense descriptor (type, length, fields) says where fixed-format sense has it.
void CopyDescriptor(std::span<const std::uint8_t> desc, SenseData& fixed) {
    const std::size_t length = desc.size();
    std::span<std::uint8_t> out(fixed);
    switch (desc[0]) {
        case kDescInformation:
            if (length >= 12 && (desc[2] & kValidBit) &&
                CopyLow32(desc.subspan(4, 8), out.subspan(kFixedInformation, 4))) {
                fixed[0] |= kValidBit;
            }
            break;
        case kDescCommandInfo:
            if (length >= 12) {
                CopyLow32(desc.subspan(4, 8), out.subspan(kFixedCommandInfo, 4));
            }
            break;
        case kDescKeySpecific:
            if (length >= 7) {
                std::memcpy(&fixed[kFixedKeySpecific], &desc[4], 3);
            }
            break;
        case kDescFru:
            if (length >= 4) {
                fixed[kFixedFru] = desc[3];
            }
            break;
        case kDescStream:
            if (length >= 4) {
                fixed[2] |= desc[3] & kStreamFlagsMask;
            }
            break;
        case kDescBlock:
            if (length >= 4) {
                fixed[2] |= desc[3] & kIliFlag;
            }
            break;
        default:
            break;
    }
}

SenseData ConvertDescriptorSense(std::span<const std::uint8_t> raw) {
    SenseData fixed{};
    const bool deferred = (raw[0] & 0x7F) == 0x73;
    fixed[0] = deferred ? 0x71 : 0x70;
    fixed[2] = raw.size() > 1 ? (raw[1] & 0x0F) : 0;
    fixed[kFixedAdditionalLength] = kFixedAdditionalBytes;
    fixed[kFixedAsc] = raw.size() > 2 ? raw[2] : 0;
    fixed[kFixedAscq] = raw.size() > 3 ? raw[3] : 0;
    if (raw.size() <= kDescriptorHeader) {
        return fixed;
    }
    const std::size_t end = std::min(raw.size(), kDescriptorHeader + raw[7]);
    std::size_t pos = kDescriptorHeader;
    while (pos + 2 <= end) {
        const std::size_t length = 2 + std::size_t{raw[pos + 1]};
        if (pos + length > end) {
            break;
        }
        CopyDescriptor(raw.subspan(pos, length), fixed);
        pos += length;
    }
    return fixed;
}

}  // namespace

int MapSgDirection(int direction) {
    switch (direction) {
        case SCSI_IOCTL_DATA_OUT:
            return SG_DXFER_TO_DEV;
        case SCSI_IOCTL_DATA_IN:
            return SG_DXFER_FROM_DEV;
        case SCSI_IOCTL_DATA_UNSPECIFIED:
            return SG_DXFER_NONE;
        default:
            return 0;
    }
}

bool FillSgIoHeader(sg_io_hdr& header, const Cdb& cdb, int direction,
                    std::span<std::uint8_t> transfer, std::span<std::uint8_t> sense) {
    header = sg_io_hdr{};
    const int sgDirection = MapSgDirection(direction);
    if (sgDirection == 0) {
        return false;
    }
    const std::size_t length = sgDirection == SG_DXFER_NONE ? 0 : transfer.size();
    if (length > UINT_MAX) {
        return false;
    }
    header.interface_id = 'S';
    header.dxfer_direction = sgDirection;
    header.cmd_len = static_cast<unsigned char>(cdb.size());
    header.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(sense.size(), UCHAR_MAX));
    header.dxfer_len = static_cast<unsigned int>(length);
    header.dxferp = length != 0 ? transfer.data() : nullptr;
    // The kernel only reads the command block.
    header.cmdp = const_cast<unsigned char*>(cdb.data());
    header.sbp = sense.data();
    header.timeout = kSgIoTimeoutMs;
    return true;
}

namespace {
// The verdict alone: refusal, status and normalised sense.
ScsiOutcome JudgeSgIoStatus(int ioctlResult, int ioctlErrno, const sg_io_hdr& header);
}  // namespace

ScsiOutcome JudgeSgIo(int ioctlResult, int ioctlErrno, const sg_io_hdr& header) {
    ScsiOutcome outcome = JudgeSgIoStatus(ioctlResult, ioctlErrno, header);
    if (ioctlResult >= 0) {
        outcome.residual = header.resid > 0 ? static_cast<std::uint32_t>(header.resid) : 0;
        outcome.hostStatus = header.host_status;
        outcome.driverStatus = header.driver_status;
        if (header.sbp != nullptr && header.sb_len_wr > 0) {
            const std::size_t written = std::min<std::size_t>(
                {header.sb_len_wr, header.mx_sb_len, outcome.rawSense.size()});
            std::memcpy(outcome.rawSense.data(), header.sbp, written);
            outcome.rawSenseLength = static_cast<std::uint8_t>(written);
        }
    }
    return outcome;
}

namespace {
ScsiOutcome JudgeSgIoStatus(int ioctlResult, int ioctlErrno, const sg_io_hdr& header) {
    if (ioctlResult < 0) {
        return ScsiOutcome::Refuse(ioctlErrno, DescribeSgIoError(ioctlErrno));
    }
    if (header.host_status != kHostOk) {
        if (header.host_status == kHostTimeOut) {
            return ScsiOutcome::Refuse(ETIMEDOUT, "SG_IO: host time-out");
        }
        return ScsiOutcome::Refuse(EIO, "SG_IO: host adapter fault");
    }
    const unsigned short driver = header.driver_status & kDriverMask;
    if (driver != kDriverOk && driver != kDriverSense) {
        if (driver == kDriverTimeOut) {
            return ScsiOutcome::Refuse(ETIMEDOUT, "SG_IO: driver time-out");
        }
        return ScsiOutcome::Refuse(EIO, "SG_IO: driver fault");
    }
    std::uint8_t status = header.status;
    if (status == 0 && header.masked_status != 0) {
        status = static_cast<std::uint8_t>(header.masked_status << kStatusMaskedShift);
    }
    if (status == kScsiStatusGood) {
        return ScsiOutcome::Good();
    }
    ScsiOutcome outcome{ScsiOutcome::Kind::Completed, status, {}, 0, ""};
    if (header.sbp != nullptr && header.sb_len_wr > 0) {
        const std::size_t written = std::min(header.sb_len_wr, header.mx_sb_len);
        outcome.sense = NormaliseSense(std::span<const std::uint8_t>(header.sbp, written));
    }
    return outcome;
}
}  // namespace

SenseData NormaliseSense(std::span<const std::uint8_t> raw) {
    if (raw.empty()) {
        return {};
    }
    switch (raw[0] & 0x7F) {
        case 0x70:
        case 0x71: {
            SenseData fixed{};
            std::memcpy(fixed.data(), raw.data(), std::min(raw.size(), fixed.size()));
            fixed[kFixedAdditionalLength] =
                std::min(fixed[kFixedAdditionalLength], kFixedAdditionalBytes);
            return fixed;
        }
        case 0x72:
        case 0x73:
            return ConvertDescriptorSense(raw);
        default:
            return {};
    }
}

const char* DescribeSgIoError(int osError) {
    switch (osError) {
        case EPERM:
            return "SG_IO: EPERM";
        case EACCES:
            return "SG_IO: EACCES";
        case EBADF:
            return "SG_IO: EBADF";
        case EINVAL:
            return "SG_IO: EINVAL";
        case ENOTTY:
            return "SG_IO: ENOTTY";
        case EIO:
            return "SG_IO: EIO";
        case ENODEV:
            return "SG_IO: ENODEV";
        case ENXIO:
            return "SG_IO: ENXIO";
        case ENOMEM:
            return "SG_IO: ENOMEM";
        case EBUSY:
            return "SG_IO: EBUSY";
        case EINTR:
            return "SG_IO: EINTR";
        case EFAULT:
            return "SG_IO: EFAULT";
        case EAGAIN:
            return "SG_IO: EAGAIN";
        case ETIMEDOUT:
            return "SG_IO: ETIMEDOUT";
        default:
            return "SG_IO: failed";
    }
}

}  // namespace platform
