// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program as it starts, writing one line to standard output once its main
// window has been painted for the first time, then closing the window.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/HalvernDriveUtilityApp.h"
#include "app/MainWindow.h"
#include "bench/app/FirstPaint.h"

namespace {

class CFirstPaintProbe final : public CHalvernDriveUtilityApp {
protected:
    void RunMainWindow(CHalvernDriveUtilityWindow& window) override {
        CFirstPaintWatcher watcher(window, [&window] {
            static const char kLine[] = "painted\n";
            [[maybe_unused]] const ssize_t written = ::write(1, kLine, sizeof kLine - 1);
            window.EndDialog(ui::IDOK);
        });
        window.DoModal(nullptr);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CFirstPaintProbe application;
    return application.InitInstance(args, std::cout, std::cerr);
}
