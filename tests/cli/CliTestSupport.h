#pragma once
// Runs the command line in-process on the built-in emulated drives, on a manual clock, with
// the drives' saved settings in a temporary state folder (kept for the whole test, so saved
// settings carry over from one run to the next).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "platform/clock/Clock.h"

namespace cli_testing {

struct S_RUN {
    int status;
    std::string out;
    std::string err;
};

class CCliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_stateDir = std::filesystem::temp_directory_path() /
                     ("halvern-cli-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_stateDir);
        std::filesystem::create_directories(m_stateDir);
        ::setenv("XDG_STATE_HOME", m_stateDir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_stateDir); }

    S_RUN Run(std::vector<std::string> args, const std::string& input = "") {
        std::ostringstream out, err;
        std::istringstream in(input);
        const int status = cli::RunCli(args, out, err, in);
        return {status, out.str(), err.str()};
    }

    // Lines of text that start with prefix.
    static std::vector<std::string> LinesStartingWith(const std::string& text,
                                                      const std::string& prefix) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path m_stateDir;
    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
};

}  // namespace cli_testing
