// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result picture as the windows paint it. The picture keeps its geometry in its own 311 x
// 173 pixels; on a screen with more device pixels than that (a device pixel ratio above 1) the
// dots and the marker are drawn at the screen's resolution, so they stay round and sharp
// instead of being pixel-doubled with the picture.
#include <QImage>
#include <QPainter>

#include "cdcheck/model/CdCheckResult.h"
#include "platform/image/PixelBuffer.h"

// Paints result over (0, 0) of painter's device. At a device pixel ratio of 1 this is exactly
// picture, the result drawn by the model (the caller passes it). Above 1 the disc picture is
// scaled smoothly and the visible dots of levels B, C and D (and, with showMarker, the
// marker) are drawn as vector ellipses. The caller holds the check's lock.
void PaintInspectionPicture(QPainter& painter, const platform::CPixelBuffer& picture,
                            const CInspectionResult& result, bool showMarker);
