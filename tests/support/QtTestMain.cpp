// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every widget test program: one QApplication for the whole run, named as the
// program titles its prompts. ctest selects the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/QtPrompt.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::SetApplicationTitle(QStringLiteral("Halvern BD Drive Utility"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
