// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Big-endian reads and writes of drive data: command blocks and replies carry multi-byte
// fields most significant byte first. Out-of-range offsets read as 0 and are not written.
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// Converts 16-, 24- and 32-bit fields between integers and big-endian bytes at an offset in a
// span. Each function tests that the whole field fits before it touches a byte, so a field cut off
// by the end is neither read nor written in part. A reader's 0 can therefore mean a stored zero or
// a missing field; callers that care must check the length themselves.
inline std::uint16_t ReadBe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) {
        return 0;
    }
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

inline std::uint32_t ReadBe24(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 3 > bytes.size()) {
        return 0;
    }
    return (std::uint32_t{bytes[offset]} << 16) | (std::uint32_t{bytes[offset + 1]} << 8) |
           std::uint32_t{bytes[offset + 2]};
}

inline std::uint32_t ReadBe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) {
        return 0;
    }
    // Each byte is widened to 32 bits unsigned before the shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

inline void WriteBe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    if (offset + 2 > bytes.size()) {
        return;
    }
    // The casts keep the low 8 bits of each shifted value, so 0x1234 is stored as 12 34.
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

inline void WriteBe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    if (offset + 4 > bytes.size()) {
        return;
    }
    bytes[offset] = static_cast<std::uint8_t>(value >> 24);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[offset + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 3] = static_cast<std::uint8_t>(value);
}

}  // namespace platform
