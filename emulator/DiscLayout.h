// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track and session table of a disc as the drive reports it: the recorded tracks, plus the
// open track that a blank or incomplete disc offers for writing.
#include <cstdint>
#include <vector>

#include "emulator/EmulatorProfile.h"

namespace emu {

struct S_LAYOUT_TRACK {
    std::uint8_t number = 1;
    std::uint16_t session = 1;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint8_t control = 0;
    bool blank = false;  // the open track of a blank or incomplete disc
};

struct S_DISC_LAYOUT {
    std::vector<S_LAYOUT_TRACK> tracks;  // in number order; an open track comes last
    std::uint16_t sessions = 1;          // an open session counts
    std::uint8_t firstTrack = 1;
    std::uint8_t firstTrackLastSession = 1;
    std::uint8_t lastTrackLastSession = 1;
    std::uint8_t lastRecordedTrack = 0;  // 0: nothing recorded
    std::uint32_t capacity = 0;
    std::uint32_t recordedEnd = 0;  // first LBA after the recorded tracks
    bool hasAudio = false;          // session 1 holds an audio track
    std::uint32_t audioStart = 0;   // audio tracks of the first session, start and end LBA
    std::uint32_t audioEnd = 0;
};

S_DISC_LAYOUT BuildDiscLayout(const S_EMULATED_DISC& disc);

// The track holding a track number, or nullptr.
const S_LAYOUT_TRACK* FindTrack(const S_DISC_LAYOUT& layout, std::uint32_t number);

}  // namespace emu
