// SPDX-License-Identifier: GPL-3.0-or-later
// The result picture as the windows paint it: the model's picture itself at a device pixel
// ratio of 1; at 2 the dots drawn at the device's resolution rather than pixel-doubled.
#include "cdcheck/windows/CdCheckPicturePainter.h"

#include <gtest/gtest.h>

#include "cdcheck/model/CdCheckGraph.h"
#include "platform/image/QtPixelImage.h"

namespace {

CInspectionResult OneDot() {
    CInspectionResult result;
    result.Reset();
    result.levelD.push_back({100, 50, kDotSize, kDotSize, 80.0});
    result.revealPosition = kRevealAll;
    return result;
}

QImage Paint(qreal ratio, const CInspectionResult& result, const platform::CPixelBuffer& picture) {
    QImage surface(qRound(kDiscPictureWidth * ratio), qRound(kDiscPictureHeight * ratio),
                   QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    surface.fill(Qt::black);
    QPainter painter(&surface);
    PaintInspectionPicture(painter, picture, result, false);
    return surface;
}

TEST(CdCheckPicturePainter, AtRatioOneItIsTheModelsPicture) {
    const CInspectionResult result = OneDot();
    platform::CPixelBuffer picture;
    DrawInspectionGraph(picture, result, false);
    EXPECT_EQ(Paint(1.0, result, picture),
              platform::WrapPixelBuffer(picture).convertToFormat(QImage::Format_RGB32));
}

TEST(CdCheckPicturePainter, AtRatioTwoTheDotIsDrawnAtDeviceResolution) {
    const CInspectionResult result = OneDot();
    platform::CPixelBuffer picture;
    DrawInspectionGraph(picture, result, false);
    const QImage doubled = Paint(2.0, result, picture);
    ASSERT_EQ(doubled.size(), QSize(2 * kDiscPictureWidth, 2 * kDiscPictureHeight));
    // Pixel-doubling leaves every aligned 2 x 2 block of one colour; a dot drawn at the
    // device's resolution has edge pixels of its own.
    int nMixedBlocks = 0;
    for (int y = 2 * 50 - 2; y < 2 * (50 + kDotSize) + 2; y += 2) {
        for (int x = 2 * 100 - 2; x < 2 * (100 + kDotSize) + 2; x += 2) {
            const QRgb corner = doubled.pixel(x, y);
            if (doubled.pixel(x + 1, y) != corner || doubled.pixel(x, y + 1) != corner ||
                doubled.pixel(x + 1, y + 1) != corner) {
                ++nMixedBlocks;
            }
        }
    }
    EXPECT_GT(nMixedBlocks, 4);
    // The dot's centre has the dot's colour, in logical coordinates as at ratio 1.
    EXPECT_EQ(doubled.pixel(2 * 103, 2 * 53), picture.At(103, 53));
}

}  // namespace
