// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every widget test program: one QApplication for the whole run, named as the
// program names itself. ctest selects the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Halvern BD Drive Utility"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
