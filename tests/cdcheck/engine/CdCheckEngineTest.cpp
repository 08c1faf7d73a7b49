// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check engine end to end against the emulated drive on a manual clock: Full and Quick
// runs with their messages and commands, the three ways to end, cancel at every wait, failed
// exchanges, the track-table rejections and the time estimates.
#include <gtest/gtest.h>

#include <map>

#include "cdcheck/model/CdCheckGraph.h"
#include "emulator/DiscMeasurement.h"
#include "tests/cdcheck/engine/EngineTestSupport.h"

namespace {

using namespace engine_test;

class InspectionEngineTest : public CEngineFixture {};

// Absolute address of the last sector of the track holding an absolute address.
std::uint32_t TrackEndOf(const emu::S_EMULATED_DISC& disc, std::uint32_t address) {
    for (const emu::S_EMULATED_TRACK& track : disc.tracks) {
        if (address >= track.start + 150 && address < track.start + track.length + 150) {
            return track.start + track.length - 1 + 150;
        }
    }
    return 0;
}

constexpr std::uint32_t kDriveOffset = 0x6000;

// Checks the shape of a run that measured tracks first..last: reading disc information, the
// first estimate, one track message per track in order, percentages and times posted only
// when they change, and exactly one end message, last.
void ExpectWellFormed(const S_RUN& run, int first, int last, std::intptr_t firstEstimate) {
    ASSERT_GE(run.messages.size(), 3u);
    EXPECT_EQ(run.messages[0], Message(WM_INSPECTION_TRACK, 0, 0));
    EXPECT_EQ(run.messages[1], Message(WM_INSPECTION_TIME, firstEstimate));
    EXPECT_EQ(run.messages.back().message, WM_INSPECTION_END);
    EXPECT_EQ(run.Of(WM_INSPECTION_END).size(), 1u);

    std::vector<int> expectedTracks;
    for (int n = first; n <= last; ++n) {
        expectedTracks.push_back(n);
    }
    EXPECT_EQ(run.MeasuredTracks(), expectedTracks);
    std::intptr_t lastTime = firstEstimate;
    std::intptr_t lastPercent = 0;
    for (const S_INSPECTION_MESSAGE& m : run.messages) {
        if (m.message == WM_INSPECTION_TRACK && m.wParam != 0) {
            EXPECT_EQ((m.lParam >> 8) & 0xFF, last);
            lastPercent = 0;  // each track starts counting afresh
        } else if (m.message == WM_INSPECTION_PROGRESS) {
            EXPECT_NE(m.wParam, lastPercent);
            EXPECT_LE(m.wParam, 100);
            lastPercent = m.wParam;
        } else if (m.message == WM_INSPECTION_TIME && &m != &run.messages[1]) {
            EXPECT_NE(m.wParam, lastTime);
            lastTime = m.wParam;
        }
    }
}

// The drive after any way out: tray open and free, drive state 2, notification handle closed.
void ExpectFinishedDrive(emu::CEmulatedDrive& drive, emu::CEmulatorBackend& backend,
                         const ScsiDevice& device) {
    EXPECT_TRUE(drive.IsTrayOpen());
    EXPECT_FALSE(drive.IsRemovalPrevented());
    EXPECT_EQ(drive.InspectionState(), 2);
    EXPECT_FALSE(drive.IsMeasuring());
    EXPECT_EQ(backend.OpenHandleCount(), 1u);  // only the command handle
    EXPECT_EQ(device.notifyHandle, platform::INVALID_HANDLE_VALUE);
}

TEST_F(InspectionEngineTest, FullCheckOfTheBuiltInDiscMeasuresEveryTrackToItsEnd) {
    const emu::S_EMULATED_DISC disc = *emu::BuiltInProfile().drives[0].disc;
    StartDrive(disc);
    const S_RUN run = Run(kInspectionFull);

    EXPECT_EQ(run.EndCode(), 0);
    ExpectWellFormed(run, 1, 12, 209174 / 600);  // 348 s
    ASSERT_FALSE(run.Of(WM_INSPECTION_PROGRESS).empty());
    ASSERT_FALSE(run.Of(WM_INSPECTION_TIME).empty());
    EXPECT_EQ(run.Of(WM_INSPECTION_PROGRESS).back().wParam, 100);
    EXPECT_EQ(run.Of(WM_INSPECTION_TIME).back().wParam, 0);
    ExpectFinishedDrive(Drive(), *m_pBackend, *run.context->m_pDevice);

    // Preparing, then waiting for the ejected tray to close by itself, pausing between waits.
    ASSERT_FALSE(run.commands.empty());
    ASSERT_TRUE(run.commands.front().IsEject());
    const auto ready = std::find_if(run.commands.begin(), run.commands.end(),
                                    [](const auto& c) { return c.IsDiscInformation() && c.good; });
    ASSERT_NE(ready, run.commands.end());
    const auto waits = std::count_if(run.commands.begin(), ready,
                                     [](const auto& c) { return c.IsDiscInformation(); });
    EXPECT_GE(ready->atMs - run.startMs, 4000 + 1500);  // tray closing, then spin-up
    EXPECT_LE(waits, 4000 / 100 + 6);

    // Calibration: ten exchanges at the end of the last track; the drive's figures give the
    // geometry it measures with.
    const std::uint32_t lastEnd = 209174 + 150;
    EXPECT_EQ(run.Count([](const auto& c) { return c.IsCalibrationRead(); }), 10);
    for (const S_COMMAND& c : run.commands) {
        if (c.Is({0x3B, 0x02, 0xE0})) {
            EXPECT_EQ(platform::ReadBe32(c.data, 5), lastEnd + kDriveOffset);
        }
    }
    EXPECT_DOUBLE_EQ(GetAreaPerSector(), emu::MeasuredAreaPerSector(disc.measurement));

    // Full mode: one begin per track at its start, polls until the drive reports the track's
    // end, and one end block at that address.
    std::vector<std::uint32_t> begins;
    std::vector<std::uint32_t> ends;
    for (const S_COMMAND& c : run.commands) {
        if (c.IsBegin()) {
            begins.push_back(c.ControlAddress() - kDriveOffset);
        } else if (c.IsEnd()) {
            ends.push_back(c.ControlAddress() - kDriveOffset);
        }
    }
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> trackEnds;
    for (const emu::S_EMULATED_TRACK& track : disc.tracks) {
        starts.push_back(track.start + 150);
        trackEnds.push_back(track.start + track.length - 1 + 150);
    }
    EXPECT_EQ(begins, starts);
    EXPECT_EQ(ends, trackEnds);
    int replies = 0;  // 150 sectors each
    for (const emu::S_EMULATED_TRACK& track : disc.tracks) {
        replies += static_cast<int>((track.length + 149) / 150);
    }
    EXPECT_EQ(run.Count([](const auto& c) { return c.IsPoll(); }), replies);

    // The demo disc shows dots of all three colours; the picture ends with every dot shown.
    const CInspectionResult& result = GetInspectionResult();
    EXPECT_FALSE(result.levelB.empty());
    EXPECT_FALSE(result.levelC.empty());
    EXPECT_FALSE(result.levelD.empty());
    EXPECT_EQ(result.worstLevel, kLevelD);
    EXPECT_EQ(result.maxTrack, 12);
    EXPECT_EQ(result.revealPosition, kRevealAll);
    platform::CPixelBuffer expected;
    DrawInspectionGraph(expected, result, false);
    EXPECT_EQ(run.context->m_dcGraph, expected);
    EXPECT_GE(run.paintRequests, 1);

    // The emulated pace: a Full check of this disc takes well under a minute.
    EXPECT_LT(run.endMs - run.startMs, 60000);
}

TEST_F(InspectionEngineTest, QuickCheckJumpsOutwardsAndIsFaster) {
    emu::S_EMULATED_DISC disc = *emu::BuiltInProfile().drives[0].disc;
    // A stretch whose replies carry no position field: there the drive is polled again.
    emu::S_MEASUREMENT_DEFECT blind = emu::DefectAtLba(100000, 101500, 0);
    blind.position = false;
    disc.measurement.defects.push_back(blind);
    StartDrive(disc);
    const S_RUN quick = Run(kInspectionQuick);

    EXPECT_EQ(quick.EndCode(), 0);
    ExpectWellFormed(quick, 1, 12, static_cast<std::intptr_t>(348 / 3.6));  // 96 s
    ExpectFinishedDrive(Drive(), *m_pBackend, *quick.context->m_pDevice);

    // After a reply with position and metrics: an end block at its address and a new begin
    // 0.05 mm further out; after one without: another poll.
    int jumps = 0;
    int repolls = 0;
    for (std::size_t i = 0; i + 2 < quick.commands.size(); ++i) {
        const S_COMMAND& poll = quick.commands[i];
        if (!poll.IsPoll() || !poll.good) {
            continue;
        }
        const bool hasPosition = platform::ReadBe32(poll.data, 22) != 0xFFFFFFFF;
        const S_COMMAND& next = quick.commands[i + 1];
        if (!hasPosition) {
            EXPECT_TRUE(next.IsPoll()) << "after reply at " << poll.ReplyAddress();
            ++repolls;
            continue;
        }
        ASSERT_TRUE(next.IsEnd());
        EXPECT_EQ(next.ControlAddress(), poll.ReplyAddress() + kDriveOffset);
        // The jump lands in the same track, or past its end, when the next track begins.
        const std::uint32_t jump = RadiusToSector(SectorToRadius(poll.ReplyAddress()) + 0.05);
        const S_COMMAND& after = quick.commands[i + 2];
        ASSERT_TRUE(after.IsBegin() || after.IsUnlock());
        if (after.IsBegin() && after.ControlAddress() - kDriveOffset == jump) {
            ++jumps;
        } else {
            EXPECT_GE(jump, TrackEndOf(disc, poll.ReplyAddress()));
        }
    }
    EXPECT_GT(jumps, 300);
    EXPECT_GT(repolls, 5);
    const CInspectionResult& result = GetInspectionResult();
    EXPECT_FALSE(result.levelB.empty());
    EXPECT_FALSE(result.levelC.empty());
    EXPECT_FALSE(result.levelD.empty());

    // Measuring takes far less than a Full check of the same disc.
    auto measuring = [](const S_RUN& run) -> std::int64_t {
        const auto first = std::find_if(run.commands.begin(), run.commands.end(),
                                        [](const auto& c) { return c.IsBegin(); });
        EXPECT_NE(first, run.commands.end()) << "nothing was measured";
        return first == run.commands.end() ? 0 : run.commands.back().atMs - first->atMs;
    };
    GetInspectionResult().Reset();
    StartDrive(disc);
    const S_RUN full = Run(kInspectionFull);
    EXPECT_EQ(full.EndCode(), 0);
    EXPECT_LT(measuring(quick) * 2, measuring(full));
}

TEST_F(InspectionEngineTest, FirstEstimateOfA333000SectorSpan) {
    struct S_CASE {
        InspectionMode mode;
        std::intptr_t seconds;
    };
    for (const S_CASE c : {S_CASE{kInspectionFull, 555}, S_CASE{kInspectionQuick, 154}}) {
        SCOPED_TRACE(c.mode);
        StartDrive(AudioCd({166500, 166501}));  // span = 333001 - 1
        // Cancelled at the first begin block: the first track is left, the second not begun.
        const S_RUN run = Run(c.mode, [](const S_COMMAND& command, S_INSPECTION_CONTEXT& ctx) {
            if (command.IsBegin()) {
                ctx.m_bCancel = 1;
            }
        });
        EXPECT_EQ(
            run.messages,
            (std::vector<S_INSPECTION_MESSAGE>{
                Message(WM_INSPECTION_TRACK, 0, 0), Message(WM_INSPECTION_TIME, c.seconds),
                Message(WM_INSPECTION_TRACK, 1, 1 + 2 * 256), Message(WM_INSPECTION_END, 2)}));
        EXPECT_EQ(run.Count([](const auto& command) { return command.IsPoll(); }), 0);
    }
}

// --- Cancel at each wait ------------------------------------------------------------------------

TEST_F(InspectionEngineTest, CancelWhileWaitingForADiscEndsWithTheTrayEjected) {
    StartDrive(AudioCd({3000}), [](auto& drive) { drive.timing.trayCloseMs = 0; });  // stays open
    int waits = 0;
    const S_RUN run = Run(kInspectionFull, [&](const S_COMMAND& c, S_INSPECTION_CONTEXT& ctx) {
        if (c.IsDiscInformation() && ++waits == 5) {
            ctx.m_bCancel = 1;
        }
    });
    EXPECT_EQ(run.messages, (std::vector<S_INSPECTION_MESSAGE>{Message(WM_INSPECTION_END, 2)}));
    EXPECT_EQ(waits, 5);
    EXPECT_EQ(run.Count([](const auto& c) { return c.IsLock(); }), 0);  // never locked
    EXPECT_EQ(run.Count([](const auto& c) { return c.IsEject(); }), 2);
    EXPECT_EQ(run.endMs - run.startMs, 4 * 100);  // paused between the waits
    ExpectFinishedDrive(Drive(), *m_pBackend, *run.context->m_pDevice);
}

TEST_F(InspectionEngineTest, CancelDuringCalibrationSkipsTheRestAndMeasuresNothing) {
    StartDrive(AudioCd({3000, 3000}));
    int probes = 0;
    int settlePauses = 0;
    m_clock.m_onSleep = [&](Milliseconds duration) {
        settlePauses += probes > 0 && duration == Milliseconds{100} ? 1 : 0;
    };
    const S_RUN run = Run(kInspectionFull, [&](const S_COMMAND& c, S_INSPECTION_CONTEXT& ctx) {
        if (c.IsCalibrationRead() && ++probes == 3) {
            ctx.m_bCancel = 1;
        }
    });
    EXPECT_EQ(probes, 3);
    EXPECT_EQ(settlePauses, 0);
    EXPECT_DOUBLE_EQ(GetAreaPerSector(), kDefaultAreaPerSector);  // not calibrated
    EXPECT_EQ(run.messages,
              (std::vector<S_INSPECTION_MESSAGE>{Message(WM_INSPECTION_TRACK, 0, 0),
                                                 Message(WM_INSPECTION_TIME, 5999 / 600),
                                                 Message(WM_INSPECTION_END, 2)}));
    EXPECT_EQ(run.Count([](const auto& c) { return c.IsControl() || c.IsPoll(); }), 0);
    ExpectFinishedDrive(Drive(), *m_pBackend, *run.context->m_pDevice);
}

TEST_F(InspectionEngineTest, CancelWhileSettlingSkipsTheRemainingPauses) {
    StartDrive(AudioCd({3000, 3000}));
    int probes = 0;
    int settlePauses = 0;
    S_INSPECTION_CONTEXT* running = nullptr;
    m_clock.m_onSleep = [&](Milliseconds duration) {
        if (probes == 10 && duration == Milliseconds{100} && ++settlePauses == 5) {
            running->m_bCancel = 1;
        }
    };
    const S_RUN run = Run(kInspectionFull, [&](const S_COMMAND& c, S_INSPECTION_CONTEXT& ctx) {
        running = &ctx;
        probes += c.IsCalibrationRead() ? 1 : 0;
    });
    EXPECT_EQ(settlePauses, 5);
    EXPECT_EQ(run.EndCode(), 2);
    EXPECT_TRUE(run.MeasuredTracks().empty());
    EXPECT_EQ(run.Count([](const auto& c) { return c.IsControl() || c.IsPoll(); }), 0);
    EXPECT_NE(GetAreaPerSector(), kDefaultAreaPerSector);  // calibration had finished
}

TEST_F(InspectionEngineTest, CancelWhileMeasuringEndsAfterTheTrackUnlessItIsTheLast) {
    struct S_CASE {
        int cancelAtPoll;  // 20 polls per track
        int endCode;
        std::vector<int> tracks;
    };
    for (const S_CASE& c : {S_CASE{25, 2, {1, 2}}, S_CASE{45, 0, {1, 2, 3}}}) {
        SCOPED_TRACE(c.cancelAtPoll);
        GetInspectionResult().Reset();
        StartDrive(AudioCd({3000, 3000, 3000}));
        int polls = 0;
        const S_RUN run = Run(kInspectionFull, [&](const S_COMMAND& command, auto& ctx) {
            if (command.IsPoll() && ++polls == c.cancelAtPoll) {
                ctx.m_bCancel = 1;
            }
        });
        EXPECT_EQ(run.EndCode(), c.endCode);
        EXPECT_EQ(run.MeasuredTracks(), c.tracks);
        EXPECT_EQ(polls, c.cancelAtPoll);  // the track stops at once
        EXPECT_EQ(GetInspectionResult().maxTrack, c.tracks.back());
        ExpectFinishedDrive(Drive(), *m_pBackend, *run.context->m_pDevice);
    }
}

// A drive whose measurement replies never move on (one address, a heavy count, no delay)
// keeps the check waiting, as designed, but without growing the picture's dots.
TEST_F(InspectionEngineTest, RepliesThatNeverAdvanceAddNoDotsAfterTheFirst) {
    StartDrive(AudioCd({3000, 3000}), [](emu::S_EMULATED_DRIVE_PROFILE& drive) {
        drive.timing.measureReplyMs = 0;
        // Secondary count 40 at absolute address 0x400, inside track 1, in every reply.
        drive.overrides.push_back(emu::PatchReply(
            {0x3C, 0x02, 0xE6}, {{14, 0}, {15, 40}, {18, 0}, {19, 0}, {20, 0x04}, {21, 0x00}}));
    });
    constexpr int kPolls = 20000;
    int polls = 0;
    const S_RUN run = Run(kInspectionFull, [&](const S_COMMAND& command, auto& ctx) {
        if (command.IsPoll() && ++polls == kPolls) {
            ctx.m_bCancel = 1;
        }
    });
    EXPECT_EQ(polls, kPolls);
    EXPECT_EQ(run.EndCode(), 2);
    const CInspectionResult& result = GetInspectionResult();
    EXPECT_EQ(result.levelB.size() + result.levelC.size() + result.levelD.size(), 1u);
    EXPECT_EQ(result.worstLevel, kLevelD);
    EXPECT_LT(run.messages.size(), 10u);  // the time and percentage do not change either
}

// --- Failed exchanges
// -----------------------------------------------------------------------------

TEST_F(InspectionEngineTest, ThreeFailedExchangesGiveOneLevelDSampleAndTheNextTrackFollows) {
    struct S_CASE {
        int failures;
        std::size_t heavyDots;
    };
    for (const S_CASE c : {S_CASE{3, 1}, S_CASE{2, 0}}) {
        SCOPED_TRACE(c.failures);
        GetInspectionResult().Reset();
        emu::S_EMULATED_DISC disc = AudioCd({3000, 3000, 3000});
        disc.measurement.failures.push_back({4500, c.failures, {0x03, 0x11, 0x00}});
        StartDrive(disc);
        const S_RUN run = Run(kInspectionFull);

        EXPECT_EQ(run.EndCode(), 0);
        EXPECT_EQ(run.MeasuredTracks(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(run.Count([](const auto& cmd) { return cmd.IsPoll() && !cmd.good; }), c.failures);
        const CInspectionResult& result = GetInspectionResult();
        ASSERT_EQ(result.levelD.size(), c.heavyDots);
        EXPECT_TRUE(result.levelB.empty());
        EXPECT_TRUE(result.levelC.empty());
        if (c.heavyDots == 1) {
            // 38 sectors after the last good position (the reply before the failure).
            const std::uint32_t lastGood = 3150 + 1500 - 1;
            EXPECT_DOUBLE_EQ(result.levelD[0].position,
                             PictureRadius(SectorToRadius(lastGood + 38)));
            EXPECT_EQ(result.TrackWorstLevel(2), kLevelD);
            EXPECT_EQ(result.TrackWorstLevel(3), kLevelA);
        }
        // Each failed poll: an end block and a new begin at the last good position; after the
        // third, track 2 is left and track 3 begins at its start.
        for (std::size_t i = 0; i + 2 < run.commands.size(); ++i) {
            if (!run.commands[i].IsPoll() || run.commands[i].good) {
                continue;
            }
            EXPECT_TRUE(run.commands[i + 1].IsEnd());
            EXPECT_EQ(run.commands[i + 1].ControlAddress(), 3150 + 1499 + kDriveOffset);
            EXPECT_TRUE(run.commands[i + 2].IsBegin());
        }
        EXPECT_EQ(run.Count([](const auto& cmd) { return cmd.IsBegin(); }),
                  3 + std::min(c.failures, 2));
        EXPECT_EQ(result.worstLevel, c.heavyDots == 1 ? kLevelD : kLevelA);
    }
}

TEST_F(InspectionEngineTest, FailedCalibrationKeepsTheGeometryAndTheCheckGoesOn) {
    emu::S_EMULATED_DISC disc = AudioCd({3000});
    disc.measurement.calibrationFails = true;
    StartDrive(disc);
    ASSERT_TRUE(SetAreaPerSector(7300.0));
    const S_RUN run = Run(kInspectionFull);
    EXPECT_EQ(run.EndCode(), 0);
    EXPECT_EQ(run.Count([](const auto& c) { return c.IsCalibrationRead(); }), 1);
    EXPECT_DOUBLE_EQ(GetAreaPerSector(), 7300.0);
}

// --- A drive that goes away
// -------------------------------------------------------------------------

// Unplugged at any point of the check (and plugged back at once, so a session that looked for
// it would find it): the check ends as a disc that is not available, with no substitute dots,
// and after the refusal that found the drive gone nothing more is sent, the closing commands
// included: they fail on the gone session without reaching any drive.
TEST_F(InspectionEngineTest, DriveThatLeavesEndsTheCheckAsNotAvailable) {
    struct S_CASE {
        const char* name;
        std::function<bool(const S_COMMAND&)> at;  // the command after which the drive leaves
        int times;                                 // at its nth occurrence
    };
    const std::vector<S_CASE> cases = {
        {"waiting for the disc", [](const S_COMMAND& c) { return c.IsDiscInformation(); }, 3},
        {"reading the track table", [](const S_COMMAND& c) { return c.IsTrackInformation(); }, 1},
        {"calibrating", [](const S_COMMAND& c) { return c.IsCalibrationRead(); }, 4},
        {"measuring the first track", [](const S_COMMAND& c) { return c.IsPoll(); }, 5},
        {"measuring the last track", [](const S_COMMAND& c) { return c.IsPoll(); }, 45},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        GetInspectionResult().Reset();
        StartDrive(AudioCd({3000, 3000, 3000}));
        int seen = 0;
        std::size_t leftAfter = 0;
        std::size_t commands = 0;
        const S_RUN run = Run(
            kInspectionFull,
            [&](const S_COMMAND& command, S_INSPECTION_CONTEXT&) {
                ++commands;
                if (leftAfter == 0 && c.at(command) && ++seen == c.times) {
                    leftAfter = commands;
                    Drive().SetAttached(false);
                    Drive().SetAttached(true);
                }
            },
            true);
        ASSERT_NE(leftAfter, 0u);
        EXPECT_EQ(run.EndCode(), kInspectionEndNotAvailable);
        ASSERT_EQ(run.commands.size(), leftAfter + 1);  // the one that found the drive gone
        EXPECT_FALSE(run.commands.back().good);
        EXPECT_TRUE(IsDriveGone(*run.context->m_pDevice));
        EXPECT_TRUE(GetInspectionResult().levelD.empty());
        EXPECT_EQ(run.context->m_pDevice->notifyHandle, platform::INVALID_HANDLE_VALUE);
        EXPECT_EQ(run.context->m_pClaim, nullptr);
        EXPECT_EQ(m_pBackend->OpenHandleCount(), 0u);  // the gone session closed its handles
    }
}

// --- The track table
// ------------------------------------------------------------------------------

TEST_F(InspectionEngineTest, RejectedOrUnreadableTrackTablesEndWithDiscNotAvailable) {
    struct S_CASE {
        const char* name;
        emu::S_EMULATED_DISC disc;
        std::vector<emu::S_REPLY_OVERRIDE> overrides;
        CommandHook hook;
        int trackQueries;  // READ TRACK INFORMATION commands expected
    };
    emu::S_EMULATED_DISC cdr = AudioCd({3000});
    cdr.kind = emu::EMediaKind::CdR;
    emu::S_EMULATED_DISC data = AudioCd({3000, 3000});
    data.tracks[1].control = emu::kControlDataTrack;
    emu::S_EMULATED_DISC fourChannel = AudioCd({3000, 3000});
    fourChannel.tracks[1].control = emu::kControlFourChannel;
    const std::vector<S_CASE> cases = {
        {"DVD: profile is not CD-ROM", emu::MakeDisc(emu::EMediaKind::DvdR), {}, {}, 0},
        {"CD-R seen through its ATIP",
         cdr,
         {emu::PatchReply({0x46}, {{6, 0x00}, {7, 0x08}})},
         {},
         0},
        {"data track in session 1", data, {}, {}, 2},
        {"four-channel track", fourChannel, {}, {}, 2},
        {"last track above 99", AudioCd({3000}), {emu::PatchReply({0x51}, {{6, 120}})}, {}, 0},
        {"first track above 99",
         AudioCd({3000}),
         {emu::PatchReply({0x51}, {{3, 100}, {6, 100}})},
         {},
         0},
        // A first track 0 whose track information names session 2 once sent the worker past
        // the end of the table.
        {"first track 0, in session 2",
         AudioCd({3000}),
         {emu::PatchReply({0x51}, {{3, 0}}),
          emu::ReplyWith({0x52, 0x01, 0, 0, 0, 0x00},
                         {0x00, 0x22, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
         {},
         0},
        {"first track 0", AudioCd({3000}), {emu::PatchReply({0x51}, {{3, 0}})}, {}, 0},
        {"READ DISC INFORMATION fails",
         AudioCd({3000}),
         {},
         [this](const S_COMMAND& c, S_INSPECTION_CONTEXT&) {
             if (c.Is({0x43})) {  // right after the ATIP test
                 Drive().AddOverride(emu::FailWith({0x51}, {0x03, 0x11, 0x00}, 1));
             }
         },
         0},
        {"READ TRACK INFORMATION fails",
         AudioCd({3000}),
         {emu::FailWith({0x52}, {0x05, 0x24, 0x00})},
         {},
         1},
        {"cancelled between tracks",
         AudioCd({3000, 3000}),
         {},
         [](const S_COMMAND& c, S_INSPECTION_CONTEXT& ctx) {
             if (c.IsTrackInformation()) {
                 ctx.m_bCancel = 1;
             }
         },
         1},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A table left from an earlier disc must not be measured instead.
        AudioTrackTable& stale = GetAudioTrackTable();
        stale.firstTrack = 1;
        stale.lastTrack = 1;
        stale.entries[1] = {0, 2999, 0};
        StartDrive(c.disc, [&](auto& drive) { drive.overrides = c.overrides; });
        const S_RUN run = Run(kInspectionFull, c.hook);

        EXPECT_EQ(run.messages,
                  (std::vector<S_INSPECTION_MESSAGE>{Message(WM_INSPECTION_TRACK, 0, 0),
                                                     Message(WM_INSPECTION_END, 1)}));
        EXPECT_EQ(run.Count([](const auto& cmd) { return cmd.IsTrackInformation(); }),
                  c.trackQueries);
        EXPECT_EQ(run.Count([](const auto& cmd) { return cmd.IsCalibrationRead(); }), 0);
        // Locked for the reading, then unlocked, ejected and finished.
        const std::size_t n = run.commands.size();
        ASSERT_GE(n, 3u);
        EXPECT_TRUE(run.commands[n - 3].IsUnlock());
        EXPECT_TRUE(run.commands[n - 2].IsEject());
        EXPECT_EQ(run.commands[n - 1].State(), wire::kInspectionFinished);
        EXPECT_EQ(run.Count([](const auto& cmd) { return cmd.IsLock(); }), 1);
        ExpectFinishedDrive(Drive(), *m_pBackend, *run.context->m_pDevice);
    }
}

TEST_F(InspectionEngineTest, AcceptedTrackTables) {
    // Pre-emphasis and the copy bit are audio.
    emu::S_EMULATED_DISC flags = AudioCd({3000, 3000, 3000});
    flags.tracks[0].control = emu::kControlPreEmphasis;
    flags.tracks[1].control = emu::kControlCopyPermitted;
    flags.tracks[2].control = emu::kControlPreEmphasis | emu::kControlCopyPermitted;
    StartDrive(flags);
    S_RUN run = Run(kInspectionFull);
    EXPECT_EQ(run.EndCode(), 0);
    EXPECT_EQ(run.MeasuredTracks(), (std::vector<int>{1, 2, 3}));

    // Only session 1 of a multi-session disc is measured.
    emu::S_EMULATED_DISC sessions = AudioCd({3000, 3000, 3000});
    sessions.tracks[2] = {2, 6000 + 11400, 3000, emu::kControlDataTrack};
    GetInspectionResult().Reset();
    StartDrive(sessions);
    run = Run(kInspectionFull);
    EXPECT_EQ(run.EndCode(), 0);
    ExpectWellFormed(run, 1, 2, 5999 / 600);
    EXPECT_EQ(GetAudioTrackTable().lastTrack, 2);

    // A disc starting at track 3.
    emu::S_EMULATED_DISC later = AudioCd({3000, 3000});
    later.firstTrack = 3;
    GetInspectionResult().Reset();
    StartDrive(later);
    run = Run(kInspectionFull);
    EXPECT_EQ(run.EndCode(), 0);
    ExpectWellFormed(run, 3, 4, 5999 / 600);
    EXPECT_EQ(GetInspectionResult().maxTrack, 4);
}

TEST_F(InspectionEngineTest, MeasurementBlocksCarryTheLowBitsOfTheCalibrationAddress) {
    // The last track ends where the calibration address is 0x0000ABCD.
    StartDrive(AudioCd({19256}));
    const S_RUN run = Run(kInspectionFull);
    EXPECT_EQ(run.EndCode(), 0);
    int blocks = 0;
    for (const S_COMMAND& c : run.commands) {
        if (c.Is({0x3B, 0x02, 0xE0})) {
            EXPECT_EQ(platform::ReadBe32(c.data, 5), 0x0000ABCDu);
        }
        if (!c.IsControl()) {
            continue;
        }
        ++blocks;
        ASSERT_EQ(c.data.size(), 32u);
        EXPECT_EQ(c.data[0], 0xFF);
        EXPECT_EQ(c.data[1], 0x02);
        EXPECT_EQ(c.data[7], 0xAB);
        EXPECT_EQ(c.data[8], 0xCD);
        EXPECT_EQ(c.data[14], 0x26);
        for (std::size_t i : {9, 10, 11, 12, 13, 15, 31}) {
            EXPECT_EQ(c.data[i], 0) << "byte " << i;
        }
    }
    EXPECT_EQ(blocks, 2);  // begin at the start, end at the end
}

// A worker whose owner gave up waiting goes on by itself on the drive it started on, to the end
// a finished check has there, whatever drive the owner opens meanwhile; its result stays its
// own (the program's result is not touched).
TEST_F(InspectionEngineTest, WorkerOutlivesItsOwnerOnItsOwnDriveOnly) {
    StartDrive(AudioCd({3000}));
    emu::S_EMULATOR_PROFILE pair = emu::InstantBuiltInProfile();
    pair.drives[0] = m_pBackend->Drive('D')->Profile();
    m_pBackend = emu::CreateEmulatorBackend(pair);
    m_pBackend->Drive('D')->ClearPendingAttention();
    m_pBackend->Drive('E')->ClearPendingAttention();
    platform::SetScsiBackend(m_pBackend);
    m_clock.Advance(Milliseconds{pair.drives[0].timing.spinUpMs});

    std::mutex mutex;
    std::vector<char> letters;
    testing_support::CCheckDeadline deadline;
    std::weak_ptr<S_INSPECTION_CONTEXT> running;  // set before the worker starts
    platform::SetScsiObserver([&](const platform::ScsiAttempt& attempt) {
        {
            const std::lock_guard lock(mutex);
            letters.push_back(attempt.letter);
        }
        if (deadline.CountCommand()) {
            if (const std::shared_ptr<S_INSPECTION_CONTEXT> context = running.lock()) {
                context->m_bCancel = 1;
            }
        }
    });
    auto queue = std::make_shared<CInspectionMessageQueue>();
    auto started = std::make_shared<ScsiDevice>();
    ASSERT_TRUE(OpenDrive(*started, 'D'));
    {
        auto context = std::make_shared<S_INSPECTION_CONTEXT>();
        context->window = queue;
        running = context;
        BeginInspectionRun(*context, started, nullptr);
        std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(context);
        ASSERT_NE(worker, nullptr);
        EXPECT_FALSE(worker->WaitFor(Milliseconds{0}));  // gives up at once
    }  // the owner lets go of the worker and the context while the check runs
    started.reset();
    // The owner goes on with drive E, as the window does after a drive change.
    ScsiDevice other;
    ASSERT_TRUE(OpenDrive(other, 'E'));

    const S_INSPECTION_MESSAGE end = WaitForTheEndMessage(*queue, running);
    EXPECT_EQ(end.wParam, kInspectionEndFinished);
    EXPECT_FALSE(deadline.HasPassed()) << deadline.Describe();
    platform::SetScsiObserver(nullptr);
    {
        const std::lock_guard lock(mutex);
        ASSERT_FALSE(letters.empty());
        EXPECT_EQ(std::count(letters.begin(), letters.end(), 'E'), 0);
    }
    EXPECT_TRUE(m_pBackend->Drive('D')->IsTrayOpen());
    EXPECT_FALSE(m_pBackend->Drive('E')->IsTrayOpen());
    EXPECT_EQ(GetInspectionResult().maxTrack, 0);  // never handed back
}

// --- Pieces of the engine ---------------------------------------------------------------------

TEST(InspectionEngineArithmetic, PercentAndRemainingTime) {
    EXPECT_EQ(MeasuredPercent(150 + 1665, 150, 333000), 0u);
    EXPECT_EQ(MeasuredPercent(150 + 166500, 150, 333000), 50u);
    EXPECT_EQ(MeasuredPercent(150 + 333000, 150, 333000), 100u);
    EXPECT_EQ(MeasuredPercent(150, 150, 0), 100u);  // a span of 0 divides nothing
    EXPECT_EQ(EstimateRemainingSeconds(333000, 0, kInspectionFull), 555u);
    EXPECT_EQ(EstimateRemainingSeconds(333000, 0, kInspectionQuick), 154u);
    EXPECT_EQ(EstimateRemainingSeconds(333000, 332999, kInspectionFull), 0u);
    EXPECT_EQ(EstimateRemainingSeconds(333000, 400000, kInspectionFull), 0u);
    EXPECT_EQ(EstimateRemainingSeconds(0, 0, kInspectionFull), 0u);
}

TEST(InspectionMessageQueue, KeepsOrderAndCoalescesRepaintRequests) {
    CInspectionMessageQueue queue;
    EXPECT_FALSE(queue.Pop().has_value());
    EXPECT_FALSE(queue.WaitPop(Milliseconds{0}).has_value());
    queue.Post(WM_INSPECTION_TRACK, 0, 0);
    queue.Post(WM_INSPECTION_PAINT, 0, 0);
    queue.Post(WM_INSPECTION_PROGRESS, 5, 0);
    queue.Post(WM_INSPECTION_PAINT, 0, 0);  // one is already waiting
    EXPECT_EQ(queue.Pop(), Message(WM_INSPECTION_TRACK, 0));
    EXPECT_EQ(queue.Pop(), Message(WM_INSPECTION_PAINT, 0));
    queue.Post(WM_INSPECTION_PAINT, 0, 0);  // the earlier one was taken
    EXPECT_EQ(queue.TakeAll(),
              (std::vector<S_INSPECTION_MESSAGE>{Message(WM_INSPECTION_PROGRESS, 5),
                                                 Message(WM_INSPECTION_PAINT, 0)}));
    queue.Post(WM_INSPECTION_END, 1, 0);
    EXPECT_EQ(queue.WaitPop(Milliseconds{0}), Message(WM_INSPECTION_END, 1));
}

// --- Quick jumps and failure counts ------------------------------------------------------------

// Quick mode jumps only after a reply with both its position and its metrics; a reply that
// lacks either metric, or the position, is followed by another poll, as in Full mode.
TEST_F(InspectionEngineTest, QuickCheckJumpsOnlyAfterRepliesWithPositionAndMetrics) {
    emu::S_EMULATED_DISC disc = AudioCd({30000});
    emu::S_MEASUREMENT_DEFECT noMetrics = emu::DefectAtLba(3000, 6000, 0);
    noMetrics.metricX = 0xFFFF;
    noMetrics.metricY = 0xFFFF;
    emu::S_MEASUREMENT_DEFECT noMetricY = emu::DefectAtLba(12000, 15000, 0);
    noMetricY.metricY = 0xFFFF;
    emu::S_MEASUREMENT_DEFECT noMetricX = emu::DefectAtLba(21000, 24000, 0);
    noMetricX.metricX = 0xFFFF;
    disc.measurement.defects = {noMetrics, noMetricY, noMetricX};
    StartDrive(disc);
    const S_RUN run = Run(kInspectionQuick);
    EXPECT_EQ(run.EndCode(), 0);

    int jumps = 0;
    std::map<std::uint32_t, int> repollsIn;  // by the first LBA of the stretch
    for (std::size_t i = 0; i + 1 < run.commands.size(); ++i) {
        const S_COMMAND& poll = run.commands[i];
        if (!poll.IsPoll() || !poll.good) {
            continue;
        }
        ASSERT_EQ(poll.data.size(), 64u);
        const bool complete = platform::ReadBe32(poll.data, 22) != 0xFFFFFFFF &&
                              platform::ReadBe16(poll.data, 60) != 0xFFFF &&
                              platform::ReadBe16(poll.data, 62) != 0xFFFF;
        const S_COMMAND& next = run.commands[i + 1];
        const std::uint32_t lba = poll.ReplyAddress() - 150;
        if (complete) {
            EXPECT_TRUE(next.IsEnd()) << "after the reply at LBA " << lba;
            ++jumps;
        } else {
            EXPECT_TRUE(next.IsPoll()) << "after the reply at LBA " << lba;
            ++repollsIn[lba < 9000 ? 3000 : lba < 18000 ? 12000 : 21000];
        }
    }
    EXPECT_GT(jumps, 10);
    // Each stretch is polled through, 150 sectors a reply.
    EXPECT_GE(repollsIn[3000], 15);
    EXPECT_GE(repollsIn[12000], 15);
    EXPECT_GE(repollsIn[21000], 15);
}

// The count of failed exchanges starts again with every reply: failures that never come three
// in a row never give up the track, however many there are.
TEST_F(InspectionEngineTest, EveryReplyStartsTheFailureCountAgain) {
    struct S_CASE {
        std::vector<emu::S_MEASUREMENT_FAILURE> failures;
        std::size_t heavyDots;
    };
    const S_CASE cases[] = {
        {{{3600, 2}, {4500, 2}, {5400, 2}}, 0},
        {{{3300, 1}, {3600, 1}, {3900, 1}, {4200, 1}}, 0},
        {{{3600, 2}, {4500, 3}}, 1},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.failures.size());
        GetInspectionResult().Reset();
        emu::S_EMULATED_DISC disc = AudioCd({3000, 3000});
        disc.measurement.failures = c.failures;
        StartDrive(disc);
        const S_RUN run = Run(kInspectionFull);

        EXPECT_EQ(run.EndCode(), 0);
        const CInspectionResult& result = GetInspectionResult();
        ASSERT_EQ(result.levelD.size(), c.heavyDots);
        // A track that is not given up is measured to its last sector.
        const int endsOfTrack2 = run.Count([](const S_COMMAND& command) {
            return command.IsEnd() && command.ControlAddress() == 3150 + 2999 + kDriveOffset;
        });
        EXPECT_EQ(endsOfTrack2, c.heavyDots == 0 ? 1 : 0);
        EXPECT_EQ(result.TrackWorstLevel(2), c.heavyDots == 0 ? kLevelA : kLevelD);
    }
}

}  // namespace
