// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD check's engine: the worker thread that owns the conversation with the drive during a
// check, and the animation thread that redraws the result picture while it measures. Both
// report to their window only by posted messages.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cdcheck/drive/CdCheckDrive.h"
#include "cdcheck/engine/CdCheckMessages.h"
#include "cdcheck/geometry/CdGeometry.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/DriveClaim.h"
#include "platform/clock/Clock.h"
#include "platform/image/PixelBuffer.h"

struct ScsiDevice;

// What the window shares with both threads. Held by shared ownership, so it stays valid until
// the window and both threads have let go of it, even after a wait gave up. Everything a run
// works on is its own: a worker that outlives its window can only ever act on the drive it
// started on, and touches nothing of the next check.
struct S_INSPECTION_CONTEXT {
    std::shared_ptr<IInspectionMessageSink> window;
    // The drive of the run, from its first command to its last. The window that started the
    // check sends nothing on it meanwhile; if it gives up on the worker it opens another session.
    std::shared_ptr<ScsiDevice> m_pDevice;
    // The drive's claim for the whole run (declared after the device it refers to); the worker
    // lets go of it just before its end message.
    std::unique_ptr<CDriveClaim> m_pClaim;
    std::atomic<std::uint8_t> m_bCancel{0};    // set by the window; the worker only reads it
    InspectionMode m_nMode = kInspectionFull;  // fixed before the worker starts
    std::mutex m_lock;                         // guards the result, the radius and m_dcGraph
    platform::CPixelBuffer m_dcGraph;          // off-screen result picture

    // State of the run, kept per check so a worker that outlived its window cannot disturb
    // the next check.
    double m_dCurrentRadius = 0.0;  // mm, of the last measured position; under m_lock
    std::atomic<std::uint8_t> m_bStopAnimation{0};  // set by the worker to end the animation
    CInspectionResult m_result;                     // the run's result; under m_lock
    // Taken from the program when the run is prepared, handed back when it ends.
    AudioTrackTable m_table;
    double m_dAreaPerSector = kDefaultAreaPerSector;
    // Low 16 bits of the address of the last calibration block sent (0 before any).
    std::uint16_t m_nCalibrationAddressLow16 = 0;
};

// Prepares a run on device (holding claim): the context takes the program's track table and
// geometry coefficient and starts from an empty result.
void BeginInspectionRun(S_INSPECTION_CONTEXT& context, std::shared_ptr<ScsiDevice> device,
                        std::unique_ptr<CDriveClaim> claim);
// Hands the run's track table, coefficient and result back to the program, once its worker has
// ended; never after a wait for the worker gave up (that worker's run is no longer the
// program's).
void HandBackInspectionRun(S_INSPECTION_CONTEXT& context);

// Thread bodies; both return 0.
int InspectionThreadProc(const std::shared_ptr<S_INSPECTION_CONTEXT>& context);
int DiscAnimationThreadProc(const std::shared_ptr<S_INSPECTION_CONTEXT>& context);

// The worker thread of one check.
class CInspectionWorker {
public:
    // Starts InspectionThreadProc on a new thread; nullptr when no thread could be started.
    static std::unique_ptr<CInspectionWorker> Start(std::shared_ptr<S_INSPECTION_CONTEXT> context);
    ~CInspectionWorker();  // lets a still running worker go on by itself
    CInspectionWorker(const CInspectionWorker&) = delete;
    CInspectionWorker& operator=(const CInspectionWorker&) = delete;

    // Waits up to timeout (real time) for the worker to end; true once it has ended.
    bool WaitFor(std::chrono::milliseconds timeout);
    bool HasEnded() const;

private:
    CInspectionWorker() = default;
    struct S_STATE;
    std::shared_ptr<S_STATE> m_pState;
};

// --- Timing of the engine ---------------------------------------------------------------------

// Pause between two ready-waits while no disc is ready (the tray is open), so the wait does
// not keep a processor busy; also what lets time pass for the wait on a manual clock.
inline constexpr std::chrono::milliseconds kNoDiscPause{100};
// One frame of the animation.
inline constexpr std::chrono::milliseconds kAnimationFrameInterval{10};
// Longest wait (real time) for a thread of the engine to end.
inline constexpr std::chrono::milliseconds kThreadEndTimeout{30000};

// The clock the animation paces its frames with: the program's clock unless another is set
// (nullptr restores it). The animation only draws, so its pace decides no outcome: a test that
// runs the check on a manual program clock gives it the real clock here, so the frames neither
// advance the manual time nor follow each other without pause. Whatever clock it uses, the
// animation yields the processor after every frame, so it can never starve the worker.
void SetAnimationClock(platform::IClock* clock);

// --- The worker's arithmetic ------------------------------------------------------------------

// Seconds left: (span - done) / 600 while done <= span, else 0; in Quick mode that divided by
// 3.6 and truncated. The first estimate is EstimateRemainingSeconds(span, 0, mode).
std::uint32_t EstimateRemainingSeconds(std::uint32_t span, std::uint32_t done, InspectionMode mode);
// Percent of the disc measured at an absolute address: (address - base) x 100 / span in
// unsigned 32-bit arithmetic; 100 for a span of 0 (a table whose first and last sectors meet).
std::uint32_t MeasuredPercent(std::uint32_t address, std::uint32_t base, std::uint32_t span);

// The worker's bookkeeping of the samples of one run: recording each reply under the check's
// lock (current radius, the sample's radius, track, level, the result and its maxTrack), and
// posting the percentage and the remaining time whenever they change. The worker uses it for
// every reply; it is public so its cost can be measured on its own.
class CInspectionRecorder {
public:
    // base: absolute address of the first track's start; span: sectors from base to the end
    // of the last track.
    CInspectionRecorder(S_INSPECTION_CONTEXT& context, CInspectionResult& result,
                        std::uint32_t base, std::uint32_t span);

    // Posts the first estimate of the remaining time and remembers it as the last posted.
    void PostFirstEstimate();
    // Starts a track: its first reply posts its percentage even when it did not change.
    void BeginTrack() { m_nLastPercent = 0; }
    // One reply of a track (isMeasured 1).
    void RecordReply(S_RAW_DATA& sample, std::uint8_t track);
    // The substitute for three failed exchanges in a row: a level-3 sample 38 sectors after
    // position (isMeasured 0, counts and metrics 0, both flags set).
    void RecordSubstitute(S_RAW_DATA& sample, std::uint32_t position, std::uint8_t track);
    // Radius in mm of the last recorded position (the worker's own copy).
    double CurrentRadius() const { return m_dCurrentRadius; }

private:
    void Post(int message, std::intptr_t wParam);
    void Record(S_RAW_DATA& sample, double radius, std::uint8_t track);

    S_INSPECTION_CONTEXT& m_context;
    CInspectionResult& m_result;
    std::uint32_t m_nBase;
    std::uint32_t m_nSpan;
    std::uint32_t m_nLastPercent = 0;
    std::uint32_t m_nLastTime = 0;
    double m_dCurrentRadius = 0.0;
};

// --- A sink that queues the messages ----------------------------------------------------------

struct S_INSPECTION_MESSAGE {
    int message = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    friend bool operator==(const S_INSPECTION_MESSAGE&, const S_INSPECTION_MESSAGE&) = default;
};

// Thread-safe queue of the engine's messages, for the command line and the tests. Like a
// window's paint requests, repaint requests are coalesced: at most one waits in the queue.
class CInspectionMessageQueue final : public IInspectionMessageSink {
public:
    void Post(int message, std::intptr_t wParam, std::intptr_t lParam) override;
    // The oldest message, or none when the queue is empty.
    std::optional<S_INSPECTION_MESSAGE> Pop();
    // The oldest message, waiting up to timeout (real time) for one to arrive.
    std::optional<S_INSPECTION_MESSAGE> WaitPop(std::chrono::milliseconds timeout);
    // Every queued message, oldest first; the queue is empty afterwards.
    std::vector<S_INSPECTION_MESSAGE> TakeAll();

private:
    std::optional<S_INSPECTION_MESSAGE> PopLocked();

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<S_INSPECTION_MESSAGE> m_messages;
    bool m_bPaintQueued = false;
};
