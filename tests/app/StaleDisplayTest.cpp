// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program started with a display variable that leads to no server: one line that
// says so and exit status 1, never Qt's abort with its plug-in list.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct S_RUN {
    int nStatus = -1;  // exit status, or 128 + signal
    std::string output;
};

S_RUN RunProgram(const std::string& environment) {
    const std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " +
                                environment + " '" + APP_BINARY + "' --emulate 2>&1 </dev/null";
    S_RUN run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.output += buffer;
    }
    const int status = pclose(pipe);
    run.nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// A display number whose server socket does not exist.
std::string UnusedDisplay() {
    for (int number = 937; number < 1000; ++number) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
            std::string display = ":";
            display += std::to_string(number);
            return display;
        }
    }
    return ":999";
}

TEST(StaleDisplay, SaysThereIsNoUsableDisplayAndExitsWithOne) {
    const std::string cases[] = {
        "DISPLAY=" + UnusedDisplay(),
        "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=halvern-no-such-socket "
        "XDG_RUNTIME_DIR=" +
            std::filesystem::temp_directory_path().string(),
        "QT_QPA_PLATFORM=no-such-platform",
    };
    for (const std::string& environment : cases) {
        SCOPED_TRACE(environment);
        const S_RUN run = RunProgram(environment);
        EXPECT_EQ(run.nStatus, 1);
        EXPECT_THAT(run.output, ::testing::HasSubstr("no usable display"));
        EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("Available platform plugins")));
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
}

}  // namespace
