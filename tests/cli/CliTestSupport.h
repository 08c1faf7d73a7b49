// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "tests/support/ScriptedBackend.h"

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
        // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the test starts a thread
        ::setenv("XDG_STATE_HOME", m_stateDir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_stateDir); }

    S_RUN Run(std::vector<std::string> args, const std::string& input = "") {
        std::ostringstream out, err;
        std::istringstream in(input);
        const int status = cli::RunCli(args, out, err, in);
        return {status, out.str(), err.str()};
    }

    // Every case is a usage error (status 2, "halvern-drive: ..." on standard error) that
    // neither opens a device nor sends a command.
    void ExpectUsageErrorsSendNothing(const std::vector<std::vector<std::string>>& cases) {
        testing_support::CScopedScriptedBackend backend;
        for (const auto& args : cases) {
            const S_RUN run = Run(args);
            EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
            EXPECT_NE(run.err.find("halvern-drive: "), std::string::npos);
        }
        EXPECT_TRUE(backend->sent.empty());
        EXPECT_EQ(backend->opens, 0);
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
