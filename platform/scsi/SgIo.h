// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SG_IO request building and outcome judging, kept free of any device so they can be checked
// on plain sg_io_hdr values.
#include <scsi/sg.h>

#include <cstdint>
#include <span>

#include "platform/scsi/ScsiTransport.h"

namespace platform {

// Time allowed for one command (the drive may take minutes for a format or a calibration).
inline constexpr unsigned int kSgIoTimeoutMs = 360U * 1000U;
// Room for the longest sense data the kernel hands back.
inline constexpr std::size_t kSgIoSenseCapacity = 252;

// Host adapter and driver codes of sg_io_hdr (the kernel's DID_* and DRIVER_* values).
inline constexpr unsigned short kHostOk = 0x00;
inline constexpr unsigned short kHostTimeOut = 0x03;  // DID_TIME_OUT
inline constexpr unsigned short kDriverMask = 0x0F;
inline constexpr unsigned short kDriverOk = 0x00;
inline constexpr unsigned short kDriverTimeOut = 0x06;  // DRIVER_TIMEOUT
inline constexpr unsigned short kDriverSense = 0x08;    // DRIVER_SENSE: sense is valid

// SG_DXFER_* for a SCSI_IOCTL_DATA_* direction; 0 for an unknown direction.
int MapSgDirection(int direction);

// Fills header for one 12-byte command. transfer is the data buffer (ignored for no data
// phase, where dxfer_len is 0); sense receives the sense bytes. False for an unknown
// direction or a transfer too long for the request, with header zeroed.
bool FillSgIoHeader(sg_io_hdr& header, const Cdb& cdb, int direction,
                    std::span<std::uint8_t> transfer, std::span<std::uint8_t> sense);

// Judges a finished SG_IO call: ioctlResult and ioctlErrno as the ioctl left them, header
// as the kernel filled it (its sbp/sb_len_wr name the sense bytes). Order: ioctl error, host
// or driver fault, then SCSI status.
ScsiOutcome JudgeSgIo(int ioctlResult, int ioctlErrno, const sg_io_hdr& header);

// Turns fixed (0x70/0x71) or descriptor (0x72/0x73) sense data into the 18-byte fixed
// layout. Anything unrecognised gives all zeros.
SenseData NormaliseSense(std::span<const std::uint8_t> raw);

// Short static text for a refusal with errno osError ("SG_IO: EPERM").
const char* DescribeSgIoError(int osError);

}  // namespace platform
