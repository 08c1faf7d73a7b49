// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the CD check's engine tells its window, without the engine itself (no Qt): the modes,
// the messages it posts and how a check ended.
#include <cstdint>

enum InspectionMode : int { kInspectionFull = 0, kInspectionQuick = 1 };

// How a check ended, as WM_INSPECTION_END carries it.
enum InspectionEndCode : int {
    kInspectionEndFinished = 0,
    kInspectionEndNotAvailable = 1,  // not an audio CD, a data or four-channel track, ...
    kInspectionEndCancelled = 2,     // cancelled before every track was measured
};

// Messages posted by the engine (wParam and lParam as named in each).
inline constexpr int WM_INSPECTION_END = 0x8100;  // wParam: an InspectionEndCode
inline constexpr int WM_INSPECTION_TRACK =
    0x8101;  // 0: reading disc information; 1: track, lParam = n | last << 8
inline constexpr int WM_INSPECTION_TIME = 0x8102;      // remaining seconds
inline constexpr int WM_INSPECTION_PROGRESS = 0x8103;  // percent measured
// The animation's request to repaint the picture after a frame.
inline constexpr int WM_INSPECTION_PAINT = 0x000F;

// Where the engine posts its messages. Post is called from the engine's threads and must not
// wait for the receiver.
class IInspectionMessageSink {
public:
    virtual ~IInspectionMessageSink() = default;
    virtual void Post(int message, std::intptr_t wParam, std::intptr_t lParam) = 0;
};
