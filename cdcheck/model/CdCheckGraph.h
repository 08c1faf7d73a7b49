// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result picture of a CD check: the disc picture with the defect dots and the pickup
// marker. The engine's animation, the progress dialog, the page and the command line all draw
// with DrawInspectionGraph.
#include "platform/image/PixelBuffer.h"

#include "cdcheck/model/CdCheckResult.h"

// Size of the disc picture.
inline constexpr int kDiscPictureWidth = 311;
inline constexpr int kDiscPictureHeight = 173;
// Colour of the pickup marker, ARGB.
inline constexpr std::uint32_t kMarkerColour = 0x60FF0000;

// The disc picture (bitmap 141), opaque, decoded once with libpng.
const platform::CPixelBuffer& GetDiscPicture();

// Replaces target with a copy of the disc picture (311 x 173; the buffer's memory is reused
// when target already has that size) and draws the visible dots of levelB, levelC and levelD
// in that order, then, with showMarker, the semi-transparent marker. The window shows the
// same pixels through a QImage that wraps them.
// Not safe against concurrent changes of result: the caller holds the check's lock.
void DrawInspectionGraph(platform::CPixelBuffer& target, const CInspectionResult& result,
                         bool showMarker);
