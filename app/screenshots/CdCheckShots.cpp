// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screenshots/CdCheckShots.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/MainWindow.h"
#include "cdcheck/drive/CdCheckDrive.h"
#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/windows/CdCheckPage.h"
#include "cdcheck/windows/CdCheckProgressDialog.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/BigEndian.h"
#include "platform/scsi/ScsiTransport.h"
#include "resources/dialogs/ControlIds.h"

namespace shots {
namespace {

using Milliseconds = std::chrono::milliseconds;

// The progress picture is taken once the dialog's progress bar reaches this.
constexpr std::uint32_t kProgressShotPercent = 60;
// Where the pickup marker stands in the progress picture (degrees, as the animation counts).
constexpr double kProgressMarkerAngle = 210.0;
// Real-time limits, so a fault in the check cannot hang the program.
constexpr Milliseconds kHoldTimeout{10000};
constexpr Milliseconds kAnimationHoldTimeout{1000};
constexpr Milliseconds kCheckDeadline{10000};
constexpr Milliseconds kPollInterval{2};

// Real time for the animation, whose frames can be held: a held animation waits before its
// next frame, so the picture stays as the shooter leaves it.
class CHoldableAnimationClock final : public platform::IClock {
public:
    platform::Milliseconds Now() const override { return m_real.Now(); }

    void Sleep(platform::Milliseconds duration) override {
        {
            std::unique_lock lock(m_mutex);
            if (m_bHold) {
                m_bParked = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_bHold; });
                m_bParked = false;
            }
        }
        m_real.Sleep(duration);
    }

    // True once the animation waits before its next frame.
    bool Hold(Milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        m_bHold = true;
        return m_changed.wait_for(lock, timeout, [this] { return m_bParked; });
    }

    void Release() {
        {
            const std::lock_guard lock(m_mutex);
            m_bHold = false;
        }
        m_changed.notify_all();
    }

private:
    platform::CSteadyClock m_real;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHold = false;
    bool m_bParked = false;
};

// Stops the check's worker at its first command after the measurement reply that takes the
// progress to the given percentage. Every message up to that reply has then been posted and
// none after it, so the dialog's texts do not depend on how fast the threads ran.
class CProgressHold {
public:
    explicit CProgressHold(std::uint32_t percent)
        : m_nPercent(percent), m_uiThread(std::this_thread::get_id()) {}

    // The SCSI observer; the worker is held inside it.
    void OnAttempt(const platform::ScsiAttempt& attempt) {
        if (std::this_thread::get_id() == m_uiThread) {
            return;  // only the worker may wait here
        }
        if (m_bPassed) {
            std::unique_lock lock(m_mutex);
            if (m_bDone) {
                return;
            }
            m_bHeld = true;
            m_changed.wait_for(lock, kHoldTimeout, [this] { return m_bReleased; });
            m_bDone = true;
            return;
        }
        NoteTrack(attempt);
        m_bPassed = IsMeasurementReply(attempt) && MeasuredPercentOf(attempt) >= m_nPercent;
    }

    bool IsHeld() {
        const std::lock_guard lock(m_mutex);
        return m_bHeld && !m_bDone;
    }

    void Release() {
        {
            const std::lock_guard lock(m_mutex);
            m_bReleased = true;
        }
        m_changed.notify_all();
    }

private:
    // A good READ BUFFER of the measurement buffer 0xE6.
    static bool IsMeasurementReply(const platform::ScsiAttempt& attempt) {
        return attempt.cdb[0] == 0x3C && attempt.cdb[2] == 0xE6 && attempt.outcome.IsGood() &&
               attempt.data.size() >= 22;
    }

    // The worker's track table as its READ TRACK INFORMATION replies of the first session give
    // it: the first track's start and the last one's end.
    void NoteTrack(const platform::ScsiAttempt& attempt) {
        if (attempt.cdb[0] != wire::kOpReadTrackInformation || !attempt.outcome.IsGood() ||
            attempt.data.size() < 28 || attempt.data[3] != 1) {
            return;
        }
        const std::uint32_t start = platform::ReadBe32(attempt.data, 8);
        if (!m_bTrackSeen) {
            m_nBase = start + wire::kAbsoluteAddressOffset;
            m_bTrackSeen = true;
        }
        m_nEnd = start + platform::ReadBe32(attempt.data, 24) - 1 + wire::kAbsoluteAddressOffset;
    }

    // The percentage the worker computes for this reply, from the table it read.
    std::uint32_t MeasuredPercentOf(const platform::ScsiAttempt& attempt) const {
        if (!m_bTrackSeen || m_nEnd < m_nBase) {
            return 0;
        }
        return MeasuredPercent(platform::ReadBe32(attempt.data, 18), m_nBase, m_nEnd - m_nBase);
    }

    const std::uint32_t m_nPercent;
    const std::thread::id m_uiThread;
    bool m_bPassed = false;  // worker thread only
    bool m_bTrackSeen = false;
    std::uint32_t m_nBase = 0;
    std::uint32_t m_nEnd = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bReleased = false;
    bool m_bDone = false;
};

// The open progress dialog, or nullptr.
CDialogInspectionInp* FindProgressDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = dynamic_cast<CDialogInspectionInp*>(widget);
            dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Draws the animation's frame once more with every dot found so far and the marker at a fixed
// place, so the picture does not depend on where the real-time animation happened to be.
void DrawSteadyFrame(S_INSPECTION_CONTEXT& context) {
    const std::lock_guard lock(context.m_lock);
    CInspectionResult& result = context.m_result;
    const double position = PictureRadius(context.m_dCurrentRadius);
    result.revealPosition = position;
    const S_PICTURE_POINT marker = PicturePoint(position, kProgressMarkerAngle);
    result.markerX = marker.x;
    result.markerY = marker.y;
    DrawInspectionGraph(context.m_dcGraph, result, true);
}

// Works the progress dialog from inside its modal loop: the picture when the worker is held,
// then OK once the check has finished.
class CCheckDriver {
public:
    CCheckDriver(IPictureSaver& saver, CProgressHold& hold, CHoldableAnimationClock& animation)
        : m_saver(saver), m_hold(hold), m_animation(animation) {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { OnTick(); });
    }

    void Start() {
        m_tStarted = std::chrono::steady_clock::now();
        m_timer.start(kPollInterval);
    }

    bool Succeeded() const { return m_bProgressSaved && m_bFinished; }

private:
    void OnTick() {
        CDialogInspectionInp* dialog = FindProgressDialog();
        if (std::chrono::steady_clock::now() - m_tStarted > kCheckDeadline) {
            std::fprintf(stderr, "the CD check did not %s in time\n",
                         m_bProgressSaved ? "finish" : "reach the progress picture");
            Stop(dialog);
            return;
        }
        if (dialog == nullptr) {
            return;
        }
        if (!m_bProgressSaved) {
            if (m_hold.IsHeld()) {
                ShootProgress(*dialog);
            } else if (dialog->IsFinished()) {
                std::fprintf(stderr, "the CD check ended before it passed %u %%\n",
                             kProgressShotPercent);
                Stop(dialog);
            }
            return;
        }
        if (dialog->IsFinished()) {
            m_bFinished = true;
            Stop(dialog);
        }
    }

    void ShootProgress(CDialogInspectionInp& dialog) {
        QApplication::processEvents();  // the messages posted before the hold
        m_animation.Hold(kAnimationHoldTimeout);
        DrawSteadyFrame(*dialog.Context());
        m_bProgressSaved = m_saver.Save(dialog, "d-cdcheck-progress");
        m_animation.Release();
        m_hold.Release();
    }

    // OK after a finished check, Cancel otherwise.
    void Stop(CDialogInspectionInp* dialog) {
        m_timer.stop();
        m_animation.Release();
        m_hold.Release();
        if (dialog != nullptr) {
            dialog->Controls().Click(IDC_INSPECTION_BUTTON);
        }
    }

    IPictureSaver& m_saver;
    CProgressHold& m_hold;
    CHoldableAnimationClock& m_animation;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_tStarted;
    bool m_bProgressSaved = false;
    bool m_bFinished = false;
};

// The built-in drives without saved settings. Drive D keeps its realistic timing, which on the
// manual program clock costs no real time: the ejected tray closes by itself, as if the user
// put the disc back, and the drive spins up.
emu::S_EMULATOR_PROFILE CdCheckProfile() {
    emu::S_EMULATOR_PROFILE profile = emu::BuiltInProfile();
    for (auto& drive : profile.drives) {
        drive.savedSettingsFile.clear();
        drive.timing.mode = emu::ETimingMode::Realistic;
        drive.timing.playback = false;
    }
    return profile;
}

}  // namespace

bool ShootCdCheck(IPictureSaver& saver) {
    platform::CManualClock programClock;
    const platform::CScopedClock scopedClock(programClock);
    CHoldableAnimationClock animationClock;
    SetAnimationClock(&animationClock);

    const auto backend = emu::CreateEmulatorBackend(CdCheckProfile());
    for (std::size_t i = 0; i < backend->DriveCount(); ++i) {
        backend->DriveAt(i).ClearPendingAttention();
    }
    platform::SetScsiBackend(backend);
    CProgressHold hold(kProgressShotPercent);
    platform::SetScsiObserver(
        [&hold](const platform::ScsiAttempt& attempt) { hold.OnAttempt(attempt); });

    bool succeeded = false;
    {
        CHalvernDriveUtilityWindow window;
        window.Create(nullptr);
        window.show();
        window.Controls().Choose(IDC_PAGE_TABS, app::kPageCdCheck);
        pages::CPageWindow* page = window.PageWindow(app::kPageCdCheck);
        if (page != nullptr) {
            CCheckDriver driver(saver, hold, animationClock);
            driver.Start();
            page->Controls().Click(IDC_CDCHECK_START);  // returns when the dialog has closed
            succeeded = driver.Succeeded() && saver.Save(window, "d-cdcheck-result");
        } else {
            std::fprintf(stderr, "drive D has no CD Check page\n");
        }
        window.hide();
    }

    platform::SetScsiObserver(nullptr);
    SetAnimationClock(nullptr);
    platform::SetScsiBackend(nullptr);
    GetInspectionResult().Reset();
    return succeeded;
}

}  // namespace shots
