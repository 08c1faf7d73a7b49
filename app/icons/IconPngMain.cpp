// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the application icon as PNG files for the icon theme: halvern_app_icons FOLDER NAME
// SIZE... writes FOLDER/SIZExSIZE/apps/NAME.png for each size, drawn as the window draws it.
// halvern_app_icons --compare FILE.png compares a picture of the same design (the theme's SVG
// drawn by another renderer) with the window's drawing at its size, and fails where they part.
#include "app/AppIcon.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Largest root-mean-square difference of the colour channels (0 to 255) that still counts as
// the same picture: renderers differ in antialiasing and gradient steps only.
constexpr double kSameDesignLimit = 2.5;

int CompareWithDrawing(const char* file) {
    const QImage other =
        QImage(QString::fromLocal8Bit(file)).convertToFormat(QImage::Format_ARGB32);
    if (other.isNull() || other.width() != other.height()) {
        std::fprintf(stderr, "halvern_app_icons: %s is no square picture\n", file);
        return 2;
    }
    const QImage drawn =
        app::ApplicationIconPixmap(other.width()).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < other.height(); ++y) {
        for (int x = 0; x < other.width(); ++x) {
            // Premultiplied, so that colours under transparent pixels do not count.
            const QRgb a = qPremultiply(other.pixel(x, y));
            const QRgb b = qPremultiply(drawn.pixel(x, y));
            for (const int shift : {0, 8, 16, 24}) {
                const double d = ((a >> shift) & 0xFF) - static_cast<double>((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    }
    const double rms = std::sqrt(sum / (4.0 * other.width() * other.height()));
    std::printf("%s: differs from the drawing by %.2f (limit %.1f)\n", file, rms, kSameDesignLimit);
    return rms <= kSameDesignLimit ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool compare = argc == 3 && std::string(argv[1]) == "--compare";
    if (argc < 4 && !compare) {
        std::fprintf(stderr,
                     "usage: halvern_app_icons FOLDER NAME SIZE...\n"
                     "       halvern_app_icons --compare FILE.png\n");
        return 2;
    }
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    if (compare) {
        return CompareWithDrawing(argv[2]);
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "halvern_app_icons: bad size '%s'\n", argv[i]);
            return 2;
        }
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = sizeFolder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(sizeFolder) || !app::ApplicationIconPixmap(size).save(file, "PNG")) {
            std::fprintf(stderr, "halvern_app_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
