// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the emulated drive knows about each kind of medium: its MMC profile, the vendor type
// code of buffer 0xE1, how many layers it can have, its usual capacity and its identifiers.
#include <array>
#include <cstdint>
#include <string_view>

#include "emulator/EmulatorProfile.h"

namespace emu {

enum class EMediaFamily : std::uint8_t { Cd, Dvd, Bd };

// Where a medium keeps its manufacturer identifier.
enum class EMediaIdPlace : std::uint8_t {
    None,             // pressed CD, CD-R/RW (the ATIP stands in)
    PreRecorded,      // DVD-R/-RW: format 0x0E bytes 21..26 and 29..34
    PhysicalAdip,     // DVD+R/+RW: format 0x00 bytes 23..33
    PhysicalText,     // DVD-ROM, DVD-RAM: format 0x00 text from byte 601 up to 0x0D
    DiscInformation,  // BD: media type 1 format 0x00 bytes 104..112
};

struct S_MEDIUM_TRAITS {
    EMediaKind kind;
    std::string_view name;
    EMediaFamily family;
    std::uint8_t maxLayers;
    std::array<std::uint8_t, 4> typeCodes;  // 0xE1 code by layer count
    std::uint16_t profile;                  // GET CONFIGURATION current profile, one layer
    std::uint16_t multiLayerProfile;        // the same with more than one layer
    bool recordable;                        // written by the user (not pressed)
    bool erasable;
    EMediaIdPlace mediaIdPlace;
    std::uint8_t mediaIdLength;
    std::array<std::uint32_t, 4> capacity;  // sectors by layer count
    std::uint8_t bookType;                  // DVD physical format byte 4 high nibble
    std::string_view bdDiscTypeId;          // BD disc information "BDO", "BDR", "BDW"
};

const S_MEDIUM_TRAITS& MediumTraits(EMediaKind kind);

inline constexpr std::uint16_t kProfileNone = 0x0000;
inline constexpr std::uint16_t kProfileDvdRwSequential = 0x0014;

// GET CONFIGURATION current profile of a disc.
std::uint16_t CurrentProfile(const S_EMULATED_DISC& disc);
// The 16-bit code of the 0xE1 medium type query.
std::uint16_t DiscTypeCode(const S_EMULATED_DISC& disc);
// Capacity in sectors (the disc's own or the medium's usual one).
std::uint32_t DiscCapacity(const S_EMULATED_DISC& disc);

// Absolute-time conversion of CD addresses (LBA 0 is 00:02:00).
std::int32_t MsfToLba(const S_MSF& msf);
S_MSF LbaToMsf(std::int32_t lba);

}  // namespace emu
