// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building blocks of the drive's replies, shared by the command handlers.
#include <cstdint>
#include <span>
#include <string_view>

#include "emulator/EmulatedDrive.h"
#include "emulator/MediaTraits.h"
#include "platform/scsi/BigEndian.h"
#include "platform/scsi/ScsiTransport.h"

namespace emu {

// Refusals here all come back as ILLEGAL REQUEST check conditions that differ just in their
// additional sense codes, while the Put helpers write fields into a reply block the caller has
// already sized.
inline platform::ScsiOutcome IllegalRequest(std::uint8_t asc, std::uint8_t ascq = 0) {
    return platform::ScsiOutcome::Check(kSenseIllegalRequest, asc, ascq);
}
inline platform::ScsiOutcome InvalidCommand() {
    return IllegalRequest(0x20);
}
inline platform::ScsiOutcome InvalidField() {
    return IllegalRequest(0x24);
}
inline platform::ScsiOutcome InvalidParameter() {
    return IllegalRequest(0x26);
}
inline platform::ScsiOutcome IncompatibleMedium() {
    return IllegalRequest(0x30, 0x02);
}

inline void PutText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width,
                    std::string_view text, std::uint8_t pad) {
    // Longer text is cut at width, and both text and padding stop at the end of the block. Text
    // "AB" with width 4 and a space as pad gives 'A', 'B' and two spaces.
    for (std::size_t i = 0; i < width && offset + i < bytes.size(); ++i) {
        bytes[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
    }
}

inline void PutMsf(std::span<std::uint8_t> bytes, std::size_t offset, const S_MSF& msf) {
    bytes[offset] = 0;
    bytes[offset + 1] = msf.minutes;
    bytes[offset + 2] = msf.seconds;
    bytes[offset + 3] = msf.frames;
}

// Either form takes four bytes, so a caller can lay out its reply before knowing which one was
// asked for.
inline void PutAddress(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t lba,
                       bool msf) {
    if (msf) {
        PutMsf(bytes, offset, LbaToMsf(static_cast<std::int32_t>(lba)));
    } else {
        platform::WriteBe32(bytes, offset, lba);
    }
}

inline std::uint8_t Flag(bool on) {
    return on ? 1 : 0;
}

}  // namespace emu
