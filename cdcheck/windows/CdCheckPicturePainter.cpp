// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/windows/CdCheckPicturePainter.h"

#include <QColor>

#include "cdcheck/model/CdCheckGrade.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "platform/image/QtPixelImage.h"

// Paints a check's result in one of two ways, chosen by the device pixel ratio. Up to 1 it copies
// the ready picture, or paints nothing if that is empty; showMarker has no effect there, so a
// marker must already be in the picture. Above 1 it ignores picture and builds the view from the
// disc image and the result's dots.
void PaintInspectionPicture(QPainter& painter, const platform::CPixelBuffer& picture,
                            const CInspectionResult& result, bool showMarker) {
    const QRect area(0, 0, kDiscPictureWidth, kDiscPictureHeight);
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    if (ratio <= 1.0) {
        if (!picture.IsEmpty()) {
            painter.drawImage(QPoint(0, 0), platform::WrapPixelBuffer(picture), area);
        }
        return;
    }
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(area, platform::WrapPixelBuffer(GetDiscPicture()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Worse levels come later, so a D dot lies over a C or B dot it overlaps.
    for (const int level : {kLevelB, kLevelC, kLevelD}) {
        painter.setBrush(QColor::fromRgba(LevelDotColour(level)));
        for (const CInspectionResult::CNgData& dot : *result.DotsOfLevel(level)) {
            // With revealPosition at 500, a dot at 500 is drawn and one at 501 is not yet.
            if (result.revealPosition >= dot.position) {
                painter.drawEllipse(QRectF(dot.x, dot.y, dot.width, dot.height));
            }
        }
    }
    if (showMarker) {
        painter.setBrush(QColor::fromRgba(kMarkerColour));
        painter.drawEllipse(QRectF(result.markerX, result.markerY, result.markerSize.width,
                                   result.markerSize.height));
    }
    painter.restore();
}
