// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the CD check engine against an emulated drive on a manual clock: the drive's tray,
// spin-up and measurement pace move only with the check's own sleeps, every command is traced,
// and the animation paces its frames on the real clock so it never moves the manual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cdcheck/drive/CdCheckDrive.h"
#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/geometry/CdGeometry.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/BigEndian.h"
#include "platform/scsi/ScsiTransport.h"
#include "tests/support/CheckDeadline.h"

namespace engine_test {

using Milliseconds = std::chrono::milliseconds;

// One command as the drive saw it.
struct S_COMMAND {
    platform::Cdb cdb{};
    int direction = 0;
    std::vector<std::uint8_t> data;  // sent (data-out) or received (data-in)
    bool good = false;
    std::int64_t atMs = 0;  // manual time when it ended

    bool Is(std::initializer_list<std::uint8_t> prefix) const {
        return std::equal(prefix.begin(), prefix.end(), cdb.begin());
    }
    bool IsEject() const { return Is({0x1B}) && cdb[4] == 0x02; }
    bool IsLock() const { return Is({0x1E}) && cdb[4] == 0x01; }
    bool IsUnlock() const { return Is({0x1E}) && cdb[4] == 0x00; }
    bool IsDiscInformation() const { return Is({0x51}); }
    bool IsTrackInformation() const { return Is({0x52}); }
    bool IsCalibrationRead() const { return Is({0x3C, 0x02, 0xE0}); }
    bool IsControl() const { return Is({0x3B, 0x02, 0xE6}); }
    bool IsBegin() const { return IsControl() && data.size() > 2 && data[2] == 0; }
    bool IsEnd() const { return IsControl() && data.size() > 2 && data[2] == 1; }
    bool IsPoll() const { return Is({0x3C, 0x02, 0xE6}); }
    // Drive address of a control block.
    std::uint32_t ControlAddress() const { return platform::ReadBe32(data, 3); }
    // Absolute address of a good poll's reply.
    std::uint32_t ReplyAddress() const { return platform::ReadBe32(data, 18); }
    std::uint8_t State() const { return data.size() > 2 ? data[2] : 0xFF; }
};

// The manual program clock, with a hook that sees every sleep (the check's and the drive's).
class CHookedClock final : public platform::IClock {
public:
    explicit CHookedClock(Milliseconds start) : m_clock(start) {}
    platform::Milliseconds Now() const override { return m_clock.Now(); }
    void Sleep(platform::Milliseconds duration) override {
        m_clock.Sleep(duration);
        if (m_onSleep) {
            m_onSleep(duration);
        }
    }
    void Advance(Milliseconds duration) { m_clock.Advance(duration); }
    // Set while no check runs.
    std::function<void(Milliseconds)> m_onSleep;

private:
    platform::CManualClock m_clock;
};

// The messages of a run without the repaint requests, and its commands.
struct S_RUN {
    std::vector<S_INSPECTION_MESSAGE> messages;
    std::vector<S_COMMAND> commands;
    int paintRequests = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::shared_ptr<S_INSPECTION_CONTEXT> context;

    std::vector<S_INSPECTION_MESSAGE> Of(int message) const {
        std::vector<S_INSPECTION_MESSAGE> found;
        std::copy_if(messages.begin(), messages.end(), std::back_inserter(found),
                     [&](const S_INSPECTION_MESSAGE& m) { return m.message == message; });
        return found;
    }
    int EndCode() const {
        const auto ends = Of(WM_INSPECTION_END);
        return ends.size() == 1 ? static_cast<int>(ends.front().wParam) : -1;
    }
    template <typename Predicate>
    int Count(Predicate predicate) const {
        return static_cast<int>(std::count_if(commands.begin(), commands.end(), predicate));
    }
    // The TRACK messages of measured tracks, as track numbers.
    std::vector<int> MeasuredTracks() const {
        std::vector<int> tracks;
        for (const S_INSPECTION_MESSAGE& m : Of(WM_INSPECTION_TRACK)) {
            if (m.wParam != 0) {
                tracks.push_back(static_cast<int>(m.lParam & 0xFF));
            }
        }
        return tracks;
    }
};

// Called in the worker for every command, with the run's context (to cancel, for instance).
using CommandHook = std::function<void(const S_COMMAND&, S_INSPECTION_CONTEXT&)>;

// Waits for a worker that has been started on context; one that is still running after the
// real-time limit is cancelled, and one that does not end then either ends the test program:
// it still refers to the test's objects, so the test cannot go on without it.
inline void WaitForTheWorker(CInspectionWorker& worker, S_INSPECTION_CONTEXT& context) {
    if (worker.WaitFor(testing_support::kCheckRealTimeLimit)) {
        return;
    }
    ADD_FAILURE() << "the check's worker did not end within "
                  << testing_support::kCheckRealTimeLimit.count() << " ms; cancelled";
    context.m_bCancel = 1;
    if (!worker.WaitFor(kThreadEndTimeout)) {
        std::fprintf(stderr, "the check's worker does not end even when cancelled\n");
        std::abort();
    }
}

class CEngineFixture : public ::testing::Test {
protected:
    CHookedClock m_clock{Milliseconds{1000000}};
    platform::CScopedClock m_useClock{m_clock};
    platform::CSteadyClock m_realClock;
    std::shared_ptr<emu::CEmulatorBackend> m_pBackend;

    void SetUp() override {
        SetAnimationClock(&m_realClock);
        SetAreaPerSector(kDefaultAreaPerSector);
        GetInspectionResult().Reset();
        GetAudioTrackTable() = {};
    }
    void TearDown() override {
        platform::SetScsiObserver(nullptr);
        platform::SetScsiBackend(nullptr);
        SetAnimationClock(nullptr);
        SetAreaPerSector(kDefaultAreaPerSector);
        m_clock.m_onSleep = nullptr;
    }

    // Drive D of the built-in profile with this disc (realistic timing), opened and ready.
    emu::CEmulatedDrive& StartDrive(
        const emu::S_EMULATED_DISC& disc,
        const std::function<void(emu::S_EMULATED_DRIVE_PROFILE&)>& adjust = {}) {
        emu::S_EMULATED_DRIVE_PROFILE drive = emu::BuiltInProfile().drives[0];
        drive.savedSettingsFile.clear();
        drive.disc = disc;
        drive.timing.mode = emu::ETimingMode::Realistic;
        if (adjust) {
            adjust(drive);
        }
        emu::S_EMULATOR_PROFILE profile;
        profile.drives.push_back(drive);
        m_pBackend = emu::CreateEmulatorBackend(profile);
        platform::SetScsiBackend(m_pBackend);
        emu::CEmulatedDrive& d = *m_pBackend->Drive('D');
        d.ClearPendingAttention();
        m_clock.Advance(Milliseconds{drive.timing.spinUpMs});
        return d;
    }
    emu::CEmulatedDrive& Drive() { return *m_pBackend->Drive('D'); }

    // claimed: the run holds its drive's claim, as the front ends' runs do.
    S_RUN Run(InspectionMode mode, CommandHook hook = {}, bool claimed = false) {
        S_RUN run;
        auto queue = std::make_shared<CInspectionMessageQueue>();
        run.context = std::make_shared<S_INSPECTION_CONTEXT>();
        run.context->window = queue;
        run.context->m_nMode = mode;
        S_INSPECTION_CONTEXT* context = run.context.get();
        std::mutex traceMutex;
        testing_support::CCheckDeadline deadline;
        platform::SetScsiObserver([&, context](const platform::ScsiAttempt& attempt) {
            if (deadline.CountCommand()) {
                context->m_bCancel = 1;
            }
            S_COMMAND command;
            command.cdb = attempt.cdb;
            command.direction = attempt.direction;
            command.data.assign(attempt.data.begin(), attempt.data.end());
            command.good = attempt.outcome.IsGood();
            command.atMs = platform::Now().count();
            {
                const std::lock_guard lock(traceMutex);
                run.commands.push_back(command);
            }
            if (hook) {
                hook(command, *context);
            }
        });
        // Opened after the observer is in place: a drive reports to the one it was opened with.
        auto device = std::make_shared<ScsiDevice>();
        EXPECT_TRUE(OpenDrive(*device, 'D'));
        BeginInspectionRun(
            *run.context, device,
            claimed ? std::make_unique<CDriveClaim>(*device, EClaimPurpose::Change) : nullptr);
        run.startMs = platform::Now().count();
        std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(run.context);
        EXPECT_NE(worker, nullptr);
        // As the front ends do: the program gets the run's result and table once it has ended.
        if (worker != nullptr) {
            WaitForTheWorker(*worker, *run.context);
            HandBackInspectionRun(*run.context);
        }
        EXPECT_FALSE(deadline.HasPassed()) << deadline.Describe();
        run.endMs = platform::Now().count();
        platform::SetScsiObserver(nullptr);
        for (const S_INSPECTION_MESSAGE& message : queue->TakeAll()) {
            if (message.message == WM_INSPECTION_PAINT) {
                ++run.paintRequests;
            } else {
                run.messages.push_back(message);
            }
        }
        return run;
    }
};

// Waits for the end message of a worker whose owner let go of it; running is its context
// (still held by the worker). Past the real-time limit the check is cancelled, and a worker
// that does not end then either ends the test program, as in WaitForTheWorker.
inline S_INSPECTION_MESSAGE WaitForTheEndMessage(
    CInspectionMessageQueue& queue, const std::weak_ptr<S_INSPECTION_CONTEXT>& running) {
    const auto limit = std::chrono::steady_clock::now() + testing_support::kCheckRealTimeLimit;
    bool cancelled = false;
    for (;;) {
        if (const std::optional<S_INSPECTION_MESSAGE> message = queue.WaitPop(Milliseconds{100});
            message && message->message == WM_INSPECTION_END) {
            return *message;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!cancelled && now > limit) {
            ADD_FAILURE() << "the check's worker did not end within "
                          << testing_support::kCheckRealTimeLimit.count() << " ms; cancelled";
            if (const std::shared_ptr<S_INSPECTION_CONTEXT> context = running.lock()) {
                context->m_bCancel = 1;
            }
            cancelled = true;
        } else if (cancelled && now > limit + kThreadEndTimeout) {
            std::fprintf(stderr, "the check's worker does not end even when cancelled\n");
            std::abort();
        }
    }
}

// A one-session audio CD of tracks of the given lengths, with the default measurement.
inline emu::S_EMULATED_DISC AudioCd(const std::vector<std::uint32_t>& lengths) {
    return emu::MakeAudioCd(lengths);
}

inline S_INSPECTION_MESSAGE Message(int message, std::intptr_t wParam, std::intptr_t lParam = 0) {
    return {message, wParam, lParam};
}

}  // namespace engine_test
