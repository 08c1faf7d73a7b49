// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the application icon as PNG files for the icon theme: halvern_app_icons FOLDER NAME
// SIZE... writes FOLDER/SIZExSIZE/apps/NAME.png for each size, drawn as the window draws it.
#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: halvern_app_icons FOLDER NAME SIZE...\n");
        return 2;
    }
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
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
