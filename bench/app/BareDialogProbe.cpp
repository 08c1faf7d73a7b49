// SPDX-License-Identifier: GPL-3.0-or-later
// A bare Qt dialog of a given size: writes one line to standard output after its first paint
// and ends. bare_dialog_probe WIDTH HEIGHT [TEXT]; with TEXT the dialog shows it in a label,
// so that its first paint includes the start of the fonts.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <cstdlib>

#include "bench/app/FirstPaint.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Halvern BD Drive Utility"));
    dialog.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    if (argc == 4) {
        auto* label = new QLabel(QString::fromLocal8Bit(argv[3]), &dialog);
        label->move(20, 20);
    }
    CFirstPaintWatcher watcher(dialog, [] {
        static const char kLine[] = "painted\n";
        [[maybe_unused]] const ssize_t written = ::write(1, kLine, sizeof kLine - 1);
        QApplication::quit();
    });
    dialog.show();
    return application.exec();
}
