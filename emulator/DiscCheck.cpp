// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a disc record, shared by the profile reader and the drive's disc changes.
#include "emulator/EmulatorProfile.h"
#include "emulator/JsonFieldReader.h"
#include "emulator/MediaTraits.h"

namespace emu {
namespace {

// CheckDisc calls this only for a non-empty identifier, so leaving it out is accepted on every
// medium, CDs included. An empty result means no error, as in the other checks here.
std::string CheckMediaId(const S_EMULATED_DISC& disc, const S_MEDIUM_TRAITS& traits) {
    const std::string kind(traits.name);
    if (traits.mediaIdPlace == EMediaIdPlace::None) {
        return "mediaId: a " + kind + " has no medium identifier (CDs show their ATIP)";
    }
    if (disc.mediaId.size() > traits.mediaIdLength) {
        return "mediaId: at most " + Str(traits.mediaIdLength) + " characters on a " + kind;
    }
    if (!IsPrintable(disc.mediaId)) {
        return "mediaId: must hold printable ASCII characters only";
    }
    return {};
}

// Track i of the disc, after a track that ended at previousEnd in previousSession.
std::string CheckTrack(const S_EMULATED_DISC& disc, const S_MEDIUM_TRAITS& traits, std::size_t i,
                       std::uint64_t previousEnd, std::uint16_t previousSession) {
    const S_EMULATED_TRACK& track = disc.tracks[i];
    const std::string key = "tracks[" + Str(i) + "].";
    // Tested explicitly because an empty track placed right at previousEnd would pass the overlap
    // test and add nothing to the end address.
    if (track.length == 0) {
        return key + "length: must be at least 1";
    }
    if (track.control > 0x0F) {
        return key + "control: must be 0 to 15";
    }
    if (traits.family != EMediaFamily::Cd && (track.control & kControlDataTrack) == 0) {
        return key + "control: only CDs carry audio tracks";
    }
    // Sessions 1, 1, 2 pass; 1, 3 and 2, 1 fail. The first track needs its own condition: the
    // caller passes 1 as its previous session, so a disc starting in session 2 would otherwise
    // count as a normal step up.
    if ((i == 0 && track.session != 1) ||
        (i > 0 && track.session != previousSession && track.session != previousSession + 1)) {
        return key + "session: sessions count up from 1 without gaps";
    }
    // Only overlap is refused. A track may start exactly at previousEnd or leave a gap after it.
    if (track.start < previousEnd) {
        return key + "start: LBA " + Str(track.start) + " overlaps the track before";
    }
    // Added in 64 bits because a start near the 32-bit limit would wrap to a small end and slip
    // past the capacity test. The end is exclusive, so a track ending exactly at the capacity
    // fits.
    const std::uint64_t end = std::uint64_t{track.start} + track.length;
    const std::uint32_t capacity = DiscCapacity(disc);
    if (end > capacity) {
        return key + "length: the track ends at LBA " + Str(end) +
               ", beyond the disc's capacity of " + Str(capacity) + " sectors";
    }
    return {};
}

}  // namespace

// Stops at the first problem and returns it as "field: reason", or an empty string when the disc
// is acceptable. Layers are tested before the tracks, so CheckTrack asks for the capacity only
// with a layer count the medium allows.
std::string CheckDisc(const S_EMULATED_DISC& disc) {
    const S_MEDIUM_TRAITS& traits = MediumTraits(disc.kind);
    const std::string kind(traits.name);
    if (disc.layers < 1 || disc.layers > traits.maxLayers) {
        return traits.maxLayers == 1
                   ? "layers: a " + kind + " has 1 layer"
                   : "layers: must be 1 to " + Str(traits.maxLayers) + " for a " + kind;
    }
    if (disc.restrictedOverwrite && disc.kind != EMediaKind::CdRw &&
        disc.kind != EMediaKind::DvdRw) {
        return "restrictedOverwrite: only CD-RW and DVD-RW discs have a restricted overwrite mode";
    }
    if (!disc.mediaId.empty()) {
        if (std::string error = CheckMediaId(disc, traits); !error.empty()) {
            return error;
        }
    }
    if (!traits.recordable && disc.status != ERecordingStatus::Complete) {
        return "status: a pressed " + kind + " is always complete";
    }
    // BuildDiscLayout drops the tracks of a blank disc, so listing some here would have no effect
    // on what the drive reports.
    if (disc.status == ERecordingStatus::Blank && !disc.tracks.empty()) {
        return "tracks: a blank disc has no recorded tracks";
    }
    if (disc.firstTrack < 1 || disc.firstTrack > 99) {
        return "firstTrack: must be 1 to 99";
    }
    // Keeps the last track number at 99 or below. From track 90, ten tracks give 100 and pass,
    // while eleven give 101 and fail. The range test above keeps the limit in the message between
    // 1 and 99.
    if (disc.firstTrack + disc.tracks.size() > 100) {
        return "tracks: at most " + Str(100 - disc.firstTrack) + " tracks from track " +
               Str(disc.firstTrack);
    }
    // With these starting values the first track may begin at any LBA.
    std::uint64_t previousEnd = 0;
    std::uint16_t previousSession = 1;
    for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
        if (std::string error = CheckTrack(disc, traits, i, previousEnd, previousSession);
            !error.empty()) {
            return error;
        }
        // Moves on only after track i has passed, so each track is compared with an accepted
        // neighbour.
        previousEnd = std::uint64_t{disc.tracks[i].start} + disc.tracks[i].length;
        previousSession = disc.tracks[i].session;
    }
    return {};
}

}  // namespace emu
