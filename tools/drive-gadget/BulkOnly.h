// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The USB mass-storage Bulk-Only Transport as a device sees it: the 31-byte command block
// wrapper (CBW) the host sends before each command and the 13-byte status wrapper (CSW) the
// device answers with. Both are little-endian, unlike the SCSI command inside.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace gadget {

inline constexpr std::size_t kCbwLength = 31;
inline constexpr std::size_t kCswLength = 13;
inline constexpr std::uint32_t kCbwSignature = 0x43425355;  // "USBC"
inline constexpr std::uint32_t kCswSignature = 0x53425355;  // "USBS"
inline constexpr std::size_t kMaxCdbLength = 16;

// bCSWStatus.
enum class ECswStatus : std::uint8_t { Passed = 0, Failed = 1, PhaseError = 2 };

struct S_COMMAND_BLOCK {
    std::uint32_t tag = 0;             // echoed in the status
    std::uint32_t transferLength = 0;  // bytes the host expects to move
    bool dataIn = false;               // direction of those bytes (device to host)
    std::uint8_t lun = 0;
    std::uint8_t cdbLength = 0;  // 1 to 16
    std::array<std::uint8_t, kMaxCdbLength> cdb{};
};

using StatusWrapper = std::array<std::uint8_t, kCswLength>;

// The command block of a packet, or nothing when the packet is not a valid and meaningful CBW
// (wrong length or signature, reserved bits set, a command length outside 1 to 16): the device
// then takes no command from it.
std::optional<S_COMMAND_BLOCK> ParseCommandBlock(std::span<const std::uint8_t> packet);

StatusWrapper BuildStatus(std::uint32_t tag, std::uint32_t residue, ECswStatus status);

}  // namespace gadget
