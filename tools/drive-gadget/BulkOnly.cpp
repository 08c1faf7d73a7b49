// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/drive-gadget/BulkOnly.h"

#include <algorithm>

namespace gadget {

namespace {

// The caller must make sure that four bytes exist at offset. Each byte is widened before its
// shift, so 55 53 42 43 gives 0x43425355 with no sign trouble.
std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

// Writes the low byte first and needs four bytes of room at offset: 0x130 becomes 30 01 00 00.
void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Offsets in the CBW.
constexpr std::size_t kCbwTag = 4;
constexpr std::size_t kCbwTransferLength = 8;
constexpr std::size_t kCbwFlags = 12;
constexpr std::size_t kCbwLun = 13;
constexpr std::size_t kCbwCdbLength = 14;
constexpr std::size_t kCbwCdb = 15;
constexpr std::uint8_t kFlagDataIn = 0x80;

}  // namespace

// The size is tested first, so the signature and the fields below are read only from a packet of
// exactly 31 bytes.
std::optional<S_COMMAND_BLOCK> ParseCommandBlock(std::span<const std::uint8_t> packet) {
    if (packet.size() != kCbwLength || ReadLe32(packet, 0) != kCbwSignature) {
        return std::nullopt;
    }
    // Bits 0-5 of the flags, the top nibble of the LUN and the top three bits of the length
    // are reserved.
    const std::uint8_t flags = packet[kCbwFlags];
    const std::uint8_t lun = packet[kCbwLun];
    const std::uint8_t cdbLength = packet[kCbwCdbLength];
    // The mask 0x7F covers bit 6 as well, so the flags can only be 0x00 or 0x80. The limit on
    // cdbLength also bounds the copy below.
    if ((flags & 0x7F) != 0 || (lun & 0xF0) != 0 || cdbLength == 0 || cdbLength > kMaxCdbLength) {
        return std::nullopt;
    }
    S_COMMAND_BLOCK block;
    block.tag = ReadLe32(packet, kCbwTag);
    block.transferLength = ReadLe32(packet, kCbwTransferLength);
    block.dataIn = (flags & kFlagDataIn) != 0;
    block.lun = lun;
    block.cdbLength = cdbLength;
    // The longest command ends at 15 + 16 = 31, the packet's last byte. A shorter one leaves the
    // rest of cdb zero, and the command server relies on that when it checks the tail.
    std::copy_n(packet.begin() + kCbwCdb, cdbLength, block.cdb.begin());
    return block;
}

StatusWrapper BuildStatus(std::uint32_t tag, std::uint32_t residue, ECswStatus status) {
    StatusWrapper csw{};
    WriteLe32(csw, 0, kCswSignature);
    WriteLe32(csw, 4, tag);
    WriteLe32(csw, 8, residue);
    csw[12] = static_cast<std::uint8_t>(status);
    return csw;
}

}  // namespace gadget
