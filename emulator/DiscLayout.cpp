// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/DiscLayout.h"

#include <algorithm>

#include "emulator/MediaTraits.h"

namespace emu {

namespace {
// Lead-out of one CD session and lead-in of the next (90 s + 60 s at 75 sectors a second).
constexpr std::uint32_t kCdSessionGap = 11400;
}  // namespace

// Repeats none of CheckDisc's tests. The 32-bit end addresses and 8-bit track numbers below rely
// on its limits: tracks end within the capacity and recorded numbers stop at 99.
S_DISC_LAYOUT BuildDiscLayout(const S_EMULATED_DISC& disc) {
    S_DISC_LAYOUT layout;
    const S_MEDIUM_TRAITS& traits = MediumTraits(disc.kind);
    layout.capacity = DiscCapacity(disc);
    layout.firstTrack = disc.firstTrack;

    std::vector<S_EMULATED_TRACK> recorded = disc.tracks;
    const bool recordsSomething =
        disc.status == ERecordingStatus::Complete || disc.status == ERecordingStatus::Other;
    // A complete disc without listed tracks appears as one data track filling it. An incomplete
    // one gets no such track, only the open track added further down.
    if (recorded.empty() && recordsSomething) {
        recorded.push_back({1, 0, layout.capacity, kControlDataTrack});
    }
    if (disc.status == ERecordingStatus::Blank) {
        recorded.clear();
    }

    std::uint8_t number = disc.firstTrack;
    std::uint16_t lastSession = 0;
    for (const S_EMULATED_TRACK& track : recorded) {
        layout.tracks.push_back(
            {number, track.session, track.start, track.length, track.control, false});
        layout.lastRecordedTrack = number;
        layout.recordedEnd = std::max(layout.recordedEnd, track.start + track.length);
        lastSession = std::max(lastSession, track.session);
        // Audio in later sessions is left out of the span. The start comes from the first audio
        // track found, so hasAudio must be set after that test, not before.
        if ((track.control & kControlDataTrack) == 0 && track.session == 1) {
            if (!layout.hasAudio) {
                layout.audioStart = track.start;
            }
            layout.hasAudio = true;
            layout.audioEnd = std::max(layout.audioEnd, track.start + track.length);
        }
        ++number;
    }

    const bool open =
        disc.status == ERecordingStatus::Blank || disc.status == ERecordingStatus::Incomplete;
    if (open) {
        S_LAYOUT_TRACK track;
        track.number = number;
        // The open track gets a session of its own. On a blank disc lastSession is still 0, which
        // gives session 1; after two recorded sessions it gives 3.
        track.session = static_cast<std::uint16_t>(lastSession + 1);
        track.start = layout.recordedEnd;
        // Only a CD with something recorded needs the gap: recorded tracks ending at 20000 put the
        // open track at 31400.
        if (lastSession != 0 && traits.family == EMediaFamily::Cd) {
            track.start += kCdSessionGap;
        }
        // Guards the unsigned subtraction: when the gap reaches past the capacity, the track is
        // still listed, with length 0.
        track.length = layout.capacity > track.start ? layout.capacity - track.start : 0;
        track.blank = true;
        layout.tracks.push_back(track);
        lastSession = track.session;
    }

    layout.sessions = std::max<std::uint16_t>(lastSession, 1);
    // These defaults are replaced by the numbers found in the last session. With tracks 1 to 3 in
    // session 1 and open track 4 in session 2, both become 4.
    layout.firstTrackLastSession = layout.firstTrack;
    layout.lastTrackLastSession = layout.firstTrack;
    bool seen = false;
    for (const S_LAYOUT_TRACK& track : layout.tracks) {
        if (track.session == layout.sessions) {
            if (!seen) {
                layout.firstTrackLastSession = track.number;
                seen = true;
            }
            layout.lastTrackLastSession = track.number;
        }
    }
    return layout;
}

// The pointer refers into layout.tracks, so it is valid only while that layout lives and its track
// list is unchanged. The number is 32 bits wide, so a value above 255 finds nothing instead of
// being narrowed to a real track.
const S_LAYOUT_TRACK* FindTrack(const S_DISC_LAYOUT& layout, std::uint32_t number) {
    for (const S_LAYOUT_TRACK& track : layout.tracks) {
        if (track.number == number) {
            return &track;
        }
    }
    return nullptr;
}

}  // namespace emu
