// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check on a terminal against the emulated drive: progress lines or one updating line,
// the coloured report, the picture file and the exit codes.
#include "cdcheck/terminal/CdCheckTerminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include "cdcheck/model/CdCheckGraph.h"
#include "platform/image/PngCodec.h"
#include "tests/cdcheck/engine/EngineTestSupport.h"
#include "tests/support/CheckDeadline.h"

namespace {

using namespace engine_test;

class CdCheckTerminalTest : public CEngineFixture {
protected:
    int Check(S_TERMINAL_CDCHECK_OPTIONS options) {
        m_out.str({});
        m_err.str({});
        // Past its deadline the check is cancelled, as Ctrl-C would cancel it.
        std::atomic<bool> ownCancel{false};
        std::atomic<bool>* cancel = options.cancel != nullptr ? options.cancel : &ownCancel;
        options.cancel = cancel;
        testing_support::CCheckDeadline deadline;
        platform::SetScsiObserver([&](const platform::ScsiAttempt&) {
            if (deadline.CountCommand()) {
                cancel->store(true);
            }
        });
        auto device = std::make_shared<ScsiDevice>();  // opened after the observer, its own
        EXPECT_TRUE(OpenDrive(*device, 'D'));
        CDriveClaim claim(*device, EClaimPurpose::Change);
        const S_TERMINAL_CDCHECK_RESULT result =
            RunTerminalCdCheck(options, std::move(device), std::move(claim), m_out, m_err);
        platform::SetScsiObserver(nullptr);
        EXPECT_FALSE(deadline.HasPassed()) << deadline.Describe();
        m_reason = result.reason;
        return result.exitCode;
    }
    std::string m_reason;
    std::filesystem::path TempFile(const std::string& name) {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("halvern-cdcheck-" + std::to_string(::getpid()) + "-" + name);
        m_files.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::filesystem::path& path : m_files) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        CEngineFixture::TearDown();
    }

    std::ostringstream m_out;
    std::ostringstream m_err;
    std::vector<std::filesystem::path> m_files;
};

std::size_t Find(const std::string& text, const std::string& part, std::size_t from = 0) {
    const std::size_t at = text.find(part, from);
    EXPECT_NE(at, std::string::npos) << "missing \"" << part << "\" in:\n" << text;
    return at == std::string::npos ? from : at;
}

TEST_F(CdCheckTerminalTest, PlainLinesThenTheReport) {
    StartDrive(*emu::BuiltInProfile().drives[0].disc);
    const std::filesystem::path picture = TempFile("full.png");
    S_TERMINAL_CDCHECK_OPTIONS options;
    options.imagePath = picture;
    EXPECT_EQ(Check(options), kCdCheckExitFinished);
    const std::string out = m_out.str();
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);

    std::size_t at = Find(out, "Insert audio CD.\n");
    at = Find(out, "Reading disc information...\n", at);
    at = Find(out, "(Remaining time 05:48 ...)\n", at);
    for (int track = 1; track <= 12; ++track) {
        at = Find(out, "Track No. " + std::to_string(track) + " / 12\n", at);
    }
    Find(out, "  50% (Remaining time ");
    at = Find(out, "  100% (Remaining time 00:00 ...)\n");
    at = Find(out, "Checking was finished.\n", at);
    at = Find(out, "Result : Level D\nBad condition.", at);
    at = Find(out, "\n  Track 01 \t: ", at);
    Find(out, "\n  Track 12 \t: ", at);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_TRUE(m_err.str().empty()) << m_err.str();

    // The picture is the page's: every dot shown, no marker.
    platform::CPixelBuffer saved;
    std::string error;
    ASSERT_TRUE(platform::ReadPngFile(picture, saved, error)) << error;
    platform::CPixelBuffer expected;
    DrawInspectionGraph(expected, GetInspectionResult(), false);
    EXPECT_EQ(saved, expected);
}

TEST_F(CdCheckTerminalTest, ColourUpdatesOneLineAndColoursTheLevels) {
    StartDrive(*emu::BuiltInProfile().drives[0].disc);
    S_TERMINAL_CDCHECK_OPTIONS options;
    options.quick = true;
    options.style = {true, platform::ColourDepth::TrueColour};
    EXPECT_EQ(Check(options), kCdCheckExitFinished);
    const std::string out = m_out.str();
    // One line redrawn in place: no line feed before the outcome.
    const std::size_t outcome = Find(out, "\r\x1b[2KChecking was finished.\n");
    EXPECT_EQ(out.find('\n'), outcome + std::string("\r\x1b[2KChecking was finished.").size());
    Find(out, "\r\x1b[2KTrack No. 12 / 12  [");
    Find(out, "(Remaining time 01:36 ...)");  // 348 / 3.6 s
    // The colour ends before the line break.
    Find(out, "Result : \x1b[1;38;2;255;0;0mLevel D\x1b[0m\nBad condition.");
    // Level A is the terminal's own colour; B, C and D letters are coloured.
    const std::string report = out.substr(outcome);
    EXPECT_NE(report.find("\t: A"), std::string::npos);
    EXPECT_EQ(report.find("\x1b[1;38;2;0;0;0m"), std::string::npos);
}

// Every redraw of the progress line fits the terminal's width less one column, so the terminal
// never wraps it, and the outcome clears it; a terminal without colour gets no colour escapes,
// one with 16 colours the nearest of them.
TEST_F(CdCheckTerminalTest, ProgressLineFitsTheTerminal) {
    StartDrive(*emu::BuiltInProfile().drives[0].disc);
    for (const int columns : {40, 80, 24, 18, 17, 12}) {
        S_TERMINAL_CDCHECK_OPTIONS options;
        options.quick = true;
        options.style = {
            true, columns == 80 ? platform::ColourDepth::Basic : platform::ColourDepth::None};
        options.columns = [columns] { return columns; };
        EXPECT_EQ(Check(options), kCdCheckExitFinished);
        const std::string out = m_out.str();
        // The redraws, up to the outcome that replaces them.
        const std::string progress = out.substr(0, out.rfind("\r\x1b[2K", out.find('\n')));
        std::size_t redraws = 0;
        for (std::size_t at = progress.find("\r\x1b[2K"); at != std::string::npos;
             at = progress.find("\r\x1b[2K", at + 1)) {
            const std::size_t start = at + 5;
            const std::size_t end = std::min(progress.find('\r', start), progress.size());
            const std::string line = progress.substr(start, end - start);
            EXPECT_LT(platform::TextColumns(line), columns) << columns << ": " << line;
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
            // The bar and the percentage go before the track total does: "Track No. 12 / 12"
            // needs 17 columns and the one that stays free.
            if (line.starts_with("Track No. 1") && line.size() >= 12 &&
                line.substr(0, 13) == "Track No. 12 ") {
                EXPECT_EQ(line.find("Track No. 12 / 12") == 0, columns >= 18) << columns << line;
            }
            if (line.starts_with("Track No. ") && columns >= 18) {
                EXPECT_NE(line.find(" / 12"), std::string::npos) << columns << ": " << line;
            }
            ++redraws;
        }
        EXPECT_GT(redraws, 10u) << columns;
        EXPECT_NE(out.find("\r\x1b[2KChecking was finished.\n"), std::string::npos);
        if (columns == 80) {
            EXPECT_NE(out.find("Result : \x1b[1;91mLevel D\x1b[0m\n"), std::string::npos);
            EXPECT_NE(progress.find("  (Remaining time "), std::string::npos);
        } else {
            EXPECT_EQ(out.find("\x1b[1;"), std::string::npos);
        }
    }
}

TEST_F(CdCheckTerminalTest, DiscNotAvailableWritesNoPicture) {
    StartDrive(emu::MakeDisc(emu::EMediaKind::BdR));
    S_TERMINAL_CDCHECK_OPTIONS options;
    options.imagePath = TempFile("none.png");
    EXPECT_EQ(Check(options), kCdCheckExitNotAvailable);
    EXPECT_NE(m_out.str().find("This disc is not available.\n"), std::string::npos);
    EXPECT_EQ(m_out.str().find("Result"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(*options.imagePath));
}

// Unplugged in the middle of the measurement, as the profile keys do it: the check ends as a
// disc that is not available, says why, and writes no picture.
TEST_F(CdCheckTerminalTest, DriveThatLeavesMidCheckEndsAsDiscNotAvailable) {
    StartDrive(AudioCd({30000, 30000}), [](emu::S_EMULATED_DRIVE_PROFILE& drive) {
        drive.unplugAfterMs = 10000;
        drive.replugAfterMs = 10500;
    });
    S_TERMINAL_CDCHECK_OPTIONS options;
    options.imagePath = TempFile("gone.png");
    EXPECT_EQ(Check(options), kCdCheckExitNotAvailable);
    EXPECT_NE(m_out.str().find("Track No. 1 / 2\n"), std::string::npos);  // it was measuring
    EXPECT_NE(m_out.str().find("This disc is not available.\n"), std::string::npos);
    EXPECT_EQ(m_out.str().find("Result"), std::string::npos);
    EXPECT_EQ(m_reason, "the disc is not available: the drive went away during the check");
    EXPECT_FALSE(std::filesystem::exists(*options.imagePath));
}

TEST_F(CdCheckTerminalTest, CancelFlagCancelsTheCheck) {
    StartDrive(AudioCd({3000}), [](auto& drive) { drive.timing.trayCloseMs = 0; });
    std::atomic<bool> cancel{true};
    S_TERMINAL_CDCHECK_OPTIONS options;
    options.cancel = &cancel;
    options.imagePath = TempFile("cancelled.png");
    EXPECT_EQ(Check(options), kCdCheckExitCancelled);
    EXPECT_NE(m_out.str().find("Checking was canceled.\n"), std::string::npos);
    EXPECT_EQ(m_out.str().find("Result"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(*options.imagePath));  // what the page would show
    EXPECT_EQ(Drive().InspectionState(), 2);
}

TEST_F(CdCheckTerminalTest, UnwritablePictureIsAnErrorAfterTheReport) {
    StartDrive(AudioCd({3000}));
    S_TERMINAL_CDCHECK_OPTIONS options;
    options.imagePath = "/nonexistent-folder/x.png";
    EXPECT_EQ(Check(options), kCdCheckExitImageFailed);
    EXPECT_NE(m_out.str().find("Result : Level A"), std::string::npos);
    EXPECT_EQ(m_reason,
              "cannot write the picture to /nonexistent-folder/x.png: cannot create a temporary "
              "file in /nonexistent-folder (No such file or directory)");
}

// Into a pipe the progress is a line at each tenth of the disc, each tenth once and in order.
TEST_F(CdCheckTerminalTest, PipedProgressHasALineForEachTenthPercent) {
    StartDrive(AudioCd({30000}));
    S_TERMINAL_CDCHECK_OPTIONS options;
    EXPECT_EQ(Check(options), kCdCheckExitFinished);
    std::vector<int> percents;
    std::istringstream lines(m_out.str());
    for (std::string line; std::getline(lines, line);) {
        const std::size_t sign = line.find("% ");
        if (line.starts_with("  ") && sign != std::string::npos) {
            percents.push_back(std::stoi(line.substr(2, sign - 2)));
            EXPECT_NE(line.find("(Remaining time "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(percents, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

// The remaining time is shown while the whole line fits one column short of the terminal's
// width, and left out from one column less; the bar then takes the room.
TEST(TerminalProgressLineTest, TimeShownWhileTheLineJustFits) {
    const std::string step = "Track No. 3 / 12";            // 16 columns
    const std::string time = "(Remaining time 01:36 ...)";  // 26 columns
    // step, "  [", ten bar columns, "]", " 50%", "  ", time: 62 columns.
    const std::string fits = TerminalProgressLine(step, 50, time, 63);
    EXPECT_EQ(fits, step + "  [#####.....] 50%  " + time);
    EXPECT_EQ(platform::TextColumns(fits), 62);

    const std::string without = TerminalProgressLine(step, 50, time, 62);
    EXPECT_EQ(without, step + "  [" + std::string(18, '#') + std::string(19, '.') + "] 50%");
    EXPECT_EQ(platform::TextColumns(without), 61);

    // Wider terminals give the bar up to 40 columns; without a time the line ends at the
    // percentage.
    EXPECT_EQ(TerminalProgressLine(step, 100, time, 200),
              step + "  [" + std::string(40, '#') + "] 100%  " + time);
    EXPECT_EQ(TerminalProgressLine(step, 0, "", 40), step + "  [" + std::string(16, '.') + "] 0%");
}

}  // namespace
