// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/MediaTraits.h"

#include <algorithm>

namespace emu {

namespace {

using F = EMediaFamily;
using P = EMediaIdPlace;

// MsfToLba gives this same number for 79:59:74: 79 * 4500 + 59 * 75 + 74 is 359999 frames, less
// 150.
constexpr std::uint32_t kCdCapacity = 359849;  // 80 minutes
// The CD rows allow one layer, so LayerIndex stays at 0 for them and the zero slots are not
// reached.
constexpr std::array<std::uint32_t, 4> kCd{kCdCapacity, 0, 0, 0};
constexpr std::array<std::uint32_t, 4> kDvd{2295104, 4173824, 0, 0};
// One slot per layer count. maxLayers stops BD-ROM at the second slot and BD-RE at the third.
constexpr std::array<std::uint32_t, 4> kBd{12219392, 24438784, 48878592, 62500864};

// Indexed by EMediaKind. Fields: kind, name, family, max layers, 0xE1 codes, profile, profile
// with more layers, recordable, erasable, identifier place, identifier length, capacities, DVD
// book type, BD disc type.
// clang-format off
constexpr std::array<S_MEDIUM_TRAITS, 12> kTraits{{
    {EMediaKind::CdRom,     "CD-ROM",  F::Cd,  1, {0x00},                   0x0008, 0x0008, false, false, P::None,            0,  kCd,  0x0, ""},
    {EMediaKind::CdR,       "CD-R",    F::Cd,  1, {0x20},                   0x0009, 0x0009, true,  false, P::None,            0,  kCd,  0x0, ""},
    {EMediaKind::CdRw,      "CD-RW",   F::Cd,  1, {0x10},                   0x000A, 0x000A, true,  true,  P::None,            0,  kCd,  0x0, ""},
    {EMediaKind::DvdRom,    "DVD-ROM", F::Dvd, 2, {0x40, 0x44},             0x0010, 0x0010, false, false, P::PhysicalText,    32, kDvd, 0x0, ""},
    {EMediaKind::DvdR,      "DVD-R",   F::Dvd, 2, {0x60, 0x66},             0x0011, 0x0015, true,  false, P::PreRecorded,     12, kDvd, 0x2, ""},
    {EMediaKind::DvdRw,     "DVD-RW",  F::Dvd, 1, {0x50},                   0x0014, 0x0014, true,  true,  P::PreRecorded,     12, kDvd, 0x3, ""},
    {EMediaKind::DvdPlusR,  "DVD+R",   F::Dvd, 2, {0x61, 0x67},             0x001B, 0x002B, true,  false, P::PhysicalAdip,    11, kDvd, 0xA, ""},
    {EMediaKind::DvdPlusRw, "DVD+RW",  F::Dvd, 1, {0x51},                   0x001A, 0x001A, true,  true,  P::PhysicalAdip,    11, kDvd, 0x9, ""},
    {EMediaKind::DvdRam,    "DVD-RAM", F::Dvd, 1, {0x70},                   0x0012, 0x0012, true,  true,  P::PhysicalText,    32, kDvd, 0x1, ""},
    {EMediaKind::BdRom,     "BD-ROM",  F::Bd,  2, {0x80, 0x86},             0x0040, 0x0040, false, false, P::DiscInformation, 9,  kBd,  0x0, "BDO"},
    {EMediaKind::BdR,       "BD-R",    F::Bd,  4, {0xA0, 0xA6, 0xAA, 0xAE}, 0x0041, 0x0041, true,  false, P::DiscInformation, 9,  kBd,  0x0, "BDR"},
    {EMediaKind::BdRe,      "BD-RE",   F::Bd,  3, {0x90, 0x96, 0x9A},       0x0043, 0x0043, true,  true,  P::DiscInformation, 9,  kBd,  0x0, "BDW"},
}};
// clang-format on

}  // namespace

// The lookup goes by position alone, so the rows of kTraits must stay in the order of EMediaKind.
// A value past the table falls back to row 0, CD-ROM. The reference is to static data and stays
// valid.
const S_MEDIUM_TRAITS& MediumTraits(EMediaKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return kTraits[index < kTraits.size() ? index : 0];
}

std::string_view MediaKindName(EMediaKind kind) {
    return MediumTraits(kind).name;
}

std::optional<EMediaKind> MediaKindFromName(std::string_view name) {
    for (const S_MEDIUM_TRAITS& traits : kTraits) {
        // The match is exact: "BD-R" is found, while "bd-r" ends in nullopt.
        if (traits.name == name) {
            return traits.kind;
        }
    }
    return std::nullopt;
}

namespace {
// Turns a layer count into an index for typeCodes and capacity, clamped to what the medium can
// have. A DVD-R with 4 layers gives 1, and a count of 0 gives 0.
std::uint8_t LayerIndex(const S_EMULATED_DISC& disc) {
    const std::uint8_t maxLayers = MediumTraits(disc.kind).maxLayers;
    return static_cast<std::uint8_t>(std::clamp<int>(disc.layers, 1, maxLayers) - 1);
}
}  // namespace

std::uint16_t CurrentProfile(const S_EMULATED_DISC& disc) {
    const S_MEDIUM_TRAITS& traits = MediumTraits(disc.kind);
    // The profile of a DVD-RW follows its write format and not its layers, so it is settled before
    // the table is used.
    if (disc.kind == EMediaKind::DvdRw) {
        return disc.restrictedOverwrite ? wire::kProfileDvdRwRestrictedOverwrite
                                        : kProfileDvdRwSequential;
    }
    return LayerIndex(disc) == 0 ? traits.profile : traits.multiLayerProfile;
}

std::uint16_t DiscTypeCode(const S_EMULATED_DISC& disc) {
    // An explicit code wins even when it is 0, because presence is tested and not the value.
    if (disc.typeCode) {
        return *disc.typeCode;
    }
    return MediumTraits(disc.kind).typeCodes[LayerIndex(disc)];
}

std::uint32_t DiscCapacity(const S_EMULATED_DISC& disc) {
    // 0 means that the disc names no capacity of its own.
    if (disc.capacity != 0) {
        return disc.capacity;
    }
    const S_MEDIUM_TRAITS& traits = MediumTraits(disc.kind);
    if (traits.family == EMediaFamily::Cd) {
        if (traits.recordable) {
            // A lead-out of 00:00:00 gives -150, and one from 90 minutes on is negative too. Both
            // fall back to the usual capacity.
            const std::int32_t leadOut = MsfToLba(disc.atipLeadOut);
            return leadOut > 0 ? static_cast<std::uint32_t>(leadOut) : kCdCapacity;
        }
        std::uint32_t end = 0;
        // The highest end counts, so the result does not depend on the order of the tracks.
        for (const S_EMULATED_TRACK& track : disc.tracks) {
            end = std::max(end, track.start + track.length);
        }
        return end != 0 ? end : kCdCapacity;
    }
    return traits.capacity[LayerIndex(disc)];
}

// 00:02:00 is 150 frames and gives 0; 97:00:00 is 436500 frames and gives -13650.
std::int32_t MsfToLba(const S_MSF& msf) {
    const std::int32_t frames = msf.minutes * 4500 + msf.seconds * 75 + msf.frames;
    // Times from 90 minutes on stand for the lead-in (negative addresses).
    return msf.minutes >= 90 ? frames - 450150 : frames - 150;
}

S_MSF LbaToMsf(std::int32_t lba) {
    // The reverse of MsfToLba: -150 gives 00:00:00, and -151 moves to the lead-in range as 449999
    // frames, 99:59:74.
    const std::int32_t frames = lba >= -150 ? lba + 150 : lba + 450150;
    // Addresses below -450150 would stay negative here and wrap in the unsigned division, so they
    // end as 00:00:00.
    const auto value = static_cast<std::uint32_t>(std::max(frames, 0));
    return {static_cast<std::uint8_t>(value / 4500 % 256),
            static_cast<std::uint8_t>(value % 4500 / 75), static_cast<std::uint8_t>(value % 75)};
}

}  // namespace emu
