// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/model/CdCheckGraph.h"

#include <string>
#include <vector>

#include "cdcheck/model/CdCheckGrade.h"
#include "platform/image/PngCodec.h"
#include "resources/images/Images.h"

namespace {

constexpr platform::Pixel kFallbackBackground = 0xFFE0E0E0;

platform::CPixelBuffer LoadDiscPicture() {
    platform::CPixelBuffer picture;
    std::string error;
    if (!platform::DecodePng(resources::DiscPicturePng(), picture, error) ||
        picture.Width() != kDiscPictureWidth || picture.Height() != kDiscPictureHeight) {
        // A broken build resource still leaves a surface of the right size to draw on.
        picture =
            platform::CPixelBuffer(kDiscPictureWidth, kDiscPictureHeight, kFallbackBackground);
    }
    return picture;
}

// Dots are opaque and all dots of one list share one colour, so painting a list is the union of
// its ellipses: an ellipse that was already painted for the same list, or one that lies wholly
// off the picture, leaves the pixels as they are and is not painted again. Only standard-size
// dots near the picture are tracked; anything else is painted as it is.
class CDotPainter {
public:
    CDotPainter(platform::CPixelBuffer& target, int width, int height)
        : m_target(target),
          m_nWidth(width),
          m_nHeight(height),
          m_nGridWidth(width + 2 * kMargin),
          m_nGridHeight(height + 2 * kMargin) {
        Grid().resize(static_cast<std::size_t>(m_nGridWidth) * m_nGridHeight);
    }

    void PaintList(const std::vector<CInspectionResult::CNgData>& dots, double revealPosition,
                   platform::Pixel colour) {
        auto& grid = Grid();
        std::fill(grid.begin(), grid.end(), std::uint8_t{0});
        const CInspectionResult::CNgData* previous = nullptr;
        for (const CInspectionResult::CNgData& dot : dots) {
            // A dot at the same point as the one before it is skipped, drawn or not.
            const bool repeated =
                previous != nullptr && previous->x == dot.x && previous->y == dot.y;
            previous = &dot;
            if (revealPosition < dot.position || repeated || !TakeCell(dot, grid)) {
                continue;
            }
            m_target.FillEllipse(dot.x, dot.y, dot.width, dot.height, colour);
        }
    }

private:
    // False for a dot wholly outside the picture, and for a dot of the standard size on a cell
    // that one already covers; such a dot takes its cell.
    bool TakeCell(const CInspectionResult::CNgData& dot, std::vector<std::uint8_t>& grid) const {
        if (dot.width <= 0 || dot.height <= 0) {
            return true;
        }
        if (dot.x > m_nWidth || dot.y > m_nHeight || dot.x + dot.width < -1 ||
            dot.y + dot.height < -1) {
            return false;
        }
        if (dot.width != kDotSize || dot.height != kDotSize) {
            return true;
        }
        const int column = dot.x + kMargin;
        const int row = dot.y + kMargin;
        if (column < 0 || column >= m_nGridWidth || row < 0 || row >= m_nGridHeight) {
            return true;
        }
        std::uint8_t& cell = grid[static_cast<std::size_t>(row) * m_nGridWidth + column];
        if (cell != 0) {
            return false;
        }
        cell = 1;
        return true;
    }

    static constexpr int kMargin = kDotSize + 2;

    // One grid per thread: the animation thread and the UI thread may both draw.
    static std::vector<std::uint8_t>& Grid() {
        thread_local std::vector<std::uint8_t> t_grid;
        return t_grid;
    }

    platform::CPixelBuffer& m_target;
    int m_nWidth;
    int m_nHeight;
    int m_nGridWidth;
    int m_nGridHeight;
};

}  // namespace

const platform::CPixelBuffer& GetDiscPicture() {
    static const platform::CPixelBuffer s_picture = LoadDiscPicture();
    return s_picture;
}

void DrawInspectionGraph(platform::CPixelBuffer& target, const CInspectionResult& result,
                         bool showMarker) {
    target.CopyFrom(GetDiscPicture());
    CDotPainter dots(target, target.Width(), target.Height());
    for (int level : {kLevelB, kLevelC, kLevelD}) {
        const std::vector<CInspectionResult::CNgData>& list = *result.DotsOfLevel(level);
        if (!list.empty()) {
            dots.PaintList(list, result.revealPosition, LevelDotColour(level));
        }
    }
    if (showMarker) {
        target.FillEllipse(result.markerX, result.markerY, result.markerSize.width,
                           result.markerSize.height, kMarkerColour);
    }
}
