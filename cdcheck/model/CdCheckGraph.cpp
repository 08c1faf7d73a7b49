#include "cdcheck/model/CdCheckGraph.h"

#include <QColor>
#include <QPainter>
#include <cstring>
#include <vector>

#include "cdcheck/model/CdCheckGrade.h"
#include "resources/images/Images.h"

namespace {

constexpr QRgb kFallbackBackground = 0xFFE0E0E0;

QImage LoadDiscPicture() {
    const std::span<const std::uint8_t> png = resources::DiscPicturePng();
    QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    if (image.isNull() || image.width() != kDiscPictureWidth ||
        image.height() != kDiscPictureHeight) {
        // A broken build resource still leaves a surface of the right size to draw on.
        image = QImage(kDiscPictureWidth, kDiscPictureHeight, QImage::Format_RGB32);
        image.fill(kFallbackBackground);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

void CopyPicture(QImage& target, const QImage& picture) {
    if (target.size() != picture.size() || target.format() != picture.format()) {
        target = QImage(picture.size(), picture.format());
    }
    uchar* destination = target.bits();  // detaches a target shared with another image
    if (destination == nullptr) {
        target = picture.copy();
        return;
    }
    if (target.bytesPerLine() == picture.bytesPerLine()) {
        std::memcpy(destination, picture.constBits(),
                    static_cast<std::size_t>(picture.sizeInBytes()));
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(picture.width()) * 4;
    for (int row = 0; row < picture.height(); ++row) {
        std::memcpy(target.scanLine(row), picture.constScanLine(row), rowBytes);
    }
}

// Dots are opaque and all dots of one list share one colour, so painting a list is the union of
// its ellipses: an ellipse that was already painted for the same list, or one that lies wholly
// off the picture, leaves the pixels as they are and is not painted again. Only standard-size
// dots near the picture are tracked; anything else is painted as it is.
class CDotPainter {
public:
    CDotPainter(QPainter& painter, int width, int height)
        : m_painter(painter),
          m_nWidth(width),
          m_nHeight(height),
          m_nGridWidth(width + 2 * kMargin),
          m_nGridHeight(height + 2 * kMargin) {
        Grid().resize(static_cast<std::size_t>(m_nGridWidth) * m_nGridHeight);
    }

    void PaintList(const std::vector<CInspectionResult::CNgData>& dots, double revealPosition) {
        auto& grid = Grid();
        std::fill(grid.begin(), grid.end(), std::uint8_t{0});
        const CInspectionResult::CNgData* previous = nullptr;
        for (const CInspectionResult::CNgData& dot : dots) {
            // A dot at the same point as the one before it is skipped, drawn or not.
            const bool repeated =
                previous != nullptr && previous->x == dot.x && previous->y == dot.y;
            previous = &dot;
            if (revealPosition < dot.position || repeated) {
                continue;
            }
            if (dot.width > 0 && dot.height > 0) {
                if (dot.x > m_nWidth || dot.y > m_nHeight || dot.x + dot.width < -1 ||
                    dot.y + dot.height < -1) {
                    continue;
                }
                if (dot.width == kDotSize && dot.height == kDotSize) {
                    const int column = dot.x + kMargin;
                    const int row = dot.y + kMargin;
                    if (column >= 0 && column < m_nGridWidth && row >= 0 && row < m_nGridHeight) {
                        std::uint8_t& cell =
                            grid[static_cast<std::size_t>(row) * m_nGridWidth + column];
                        if (cell != 0) {
                            continue;
                        }
                        cell = 1;
                    }
                }
            }
            m_painter.drawEllipse(QRect(dot.x, dot.y, dot.width, dot.height));
        }
    }

private:
    static constexpr int kMargin = kDotSize + 2;

    // One grid per thread: the animation thread and the UI thread may both draw.
    static std::vector<std::uint8_t>& Grid() {
        thread_local std::vector<std::uint8_t> t_grid;
        return t_grid;
    }

    QPainter& m_painter;
    int m_nWidth;
    int m_nHeight;
    int m_nGridWidth;
    int m_nGridHeight;
};

}  // namespace

const QImage& GetDiscPicture() {
    static const QImage s_picture = LoadDiscPicture();
    return s_picture;
}

void DrawInspectionGraph(QImage& target, const CInspectionResult& result, bool showMarker) {
    const QImage& picture = GetDiscPicture();
    CopyPicture(target, picture);

    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);

    CDotPainter dots(painter, target.width(), target.height());
    for (int level : {kLevelB, kLevelC, kLevelD}) {
        const std::vector<CInspectionResult::CNgData>& list = *result.DotsOfLevel(level);
        if (list.empty()) {
            continue;
        }
        painter.setBrush(QColor::fromRgba(LevelDotColour(level)));
        dots.PaintList(list, result.revealPosition);
    }

    if (showMarker) {
        painter.setBrush(QColor::fromRgba(kMarkerColour));
        painter.drawEllipse(QRect(result.markerX, result.markerY, result.markerSize.width,
                                  result.markerSize.height));
    }
}
