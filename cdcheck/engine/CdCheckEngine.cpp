// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/engine/CdCheckEngine.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <system_error>
#include <thread>

#include "cdcheck/drive/CdCheckDrive.h"
#include "cdcheck/geometry/CdGeometry.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "drive/DiscQueries.h"
#include "drive/ScsiDevice.h"

namespace {

using Milliseconds = std::chrono::milliseconds;

// Ten good probes in a row before the geometry is trusted: the last one's figures are used.
constexpr int kCalibrationProbes = 10;
// The drive gets two seconds after the probes before the measurement begins.
constexpr int kSettlePauses = 20;
constexpr Milliseconds kSettlePause{100};
// The time estimate takes the drive to measure 600 sectors a second (eight times playback
// speed) and a Quick check to take 3.6 times less.
constexpr std::uint32_t kSectorsPerEstimatedSecond = 600;
constexpr double kQuickSpeedUp = 3.6;
// Quick mode samples the disc: one measurement, then a jump this far outwards.
constexpr double kQuickJumpMm = 0.05;
constexpr int kFailuresPerTrack = 3;
// A track given up after failures gets one bad sample half a second (38 sectors) after its
// last good position, so the picture shows where the drive could not read.
constexpr std::uint32_t kSubstituteOffset = 38;
// The animation marker's step along the disc (Quick mode moves three times faster).
constexpr double kFullMarkerStep = 2.0;
constexpr double kQuickMarkerStep = 6.0;

std::atomic<platform::IClock*> g_pAnimationClock{nullptr};

// A thread that can be waited for with a time limit. An ended thread is joined; one that is
// still running when its owner lets go goes on by itself, holding whatever its body holds.
class CTimedThread {
public:
    CTimedThread() = default;
    CTimedThread(const CTimedThread&) = delete;
    CTimedThread& operator=(const CTimedThread&) = delete;
    ~CTimedThread() {
        if (!m_thread.joinable()) {
            return;
        }
        if (HasEnded()) {
            m_thread.join();
        } else {
            m_thread.detach();
        }
    }

    // False when no thread could be started.
    bool Start(std::function<void()> body) {
        auto done = std::make_shared<S_DONE>();
        try {
            m_thread = std::thread([done, body = std::move(body)] {
                body();
                const std::lock_guard lock(done->mutex);
                done->bEnded = true;
                done->ended.notify_all();
            });
        } catch (const std::system_error&) {
            return false;
        }
        m_pDone = std::move(done);
        return true;
    }

    bool WaitFor(Milliseconds timeout) {
        if (m_pDone == nullptr) {
            return true;
        }
        {
            std::unique_lock lock(m_pDone->mutex);
            if (!m_pDone->ended.wait_for(lock, timeout, [&] { return m_pDone->bEnded; })) {
                return false;
            }
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return true;
    }

    bool HasEnded() const {
        if (m_pDone == nullptr) {
            return true;
        }
        const std::lock_guard lock(m_pDone->mutex);
        return m_pDone->bEnded;
    }

private:
    struct S_DONE {
        std::mutex mutex;
        std::condition_variable ended;
        bool bEnded = false;
    };
    std::shared_ptr<S_DONE> m_pDone;
    std::thread m_thread;
};

void PostTo(S_INSPECTION_CONTEXT& context, int message, std::intptr_t wParam,
            std::intptr_t lParam) {
    if (context.window != nullptr) {
        context.window->Post(message, wParam, lParam);
    }
}

bool IsCancelled(const S_INSPECTION_CONTEXT& context) {
    return context.m_bCancel.load(std::memory_order_relaxed) != 0;
}

// The drive went away during the run (unplugged): the check cannot go on. The run's claim keeps
// the session from looking for it again, so nothing of the check reaches another drive.
bool IsDriveLost(const S_INSPECTION_CONTEXT& context) {
    return IsDriveGone(*context.m_pDevice);
}

bool ShouldStop(const S_INSPECTION_CONTEXT& context) {
    return IsCancelled(context) || IsDriveLost(context);
}

void WaitOneFrame() {
    platform::IClock* clock = g_pAnimationClock.load(std::memory_order_acquire);
    (clock != nullptr ? *clock : platform::GetClock()).Sleep(kAnimationFrameInterval);
    std::this_thread::yield();
}

// The last steps of every way out: tray, drive state, notification, the drive's claim, the one
// end message. On a drive that went away the commands fail at once without being sent.
void FinishRun(S_INSPECTION_CONTEXT& context, InspectionEndCode endCode) {
    ScsiDevice& device = *context.m_pDevice;
    EjectTray(device);
    SetInspectionState(device, wire::kInspectionFinished);
    RestoreMediaNotification(device);
    context.m_pClaim.reset();
    PostTo(context, WM_INSPECTION_END, endCode, 0);
}

bool WriteControl(S_INSPECTION_CONTEXT& context, wire::EMeasurementAction action,
                  std::uint32_t absoluteAddress) {
    return WriteMeasurementControl(*context.m_pDevice, action,
                                   absoluteAddress + wire::kDriveAddressOffset,
                                   context.m_nCalibrationAddressLow16);
}

// Measures one track until the drive reports its end, three exchanges in a row fail, a jump
// passes the end (Quick mode) or the check is cancelled.
// How one measurement, from its begin block on, ended.
enum class EMeasurement {
    Failed,    // the begin block or a poll failed
    Jumped,    // Quick mode: pos is where the next one begins
    TrackDone  // the track's end was reached, or the check was cancelled
};

// Begins measuring at pos, then polls until the track's end, a jump or a failure; pos follows
// the samples, and every good one resets failures.
EMeasurement MeasureFrom(S_INSPECTION_CONTEXT& context, CInspectionRecorder& recorder,
                         std::uint8_t track, std::uint32_t end, bool quick, std::uint32_t& pos,
                         int& failures, S_RAW_DATA& sample) {
    if (!WriteControl(context, wire::kMeasurementBegin, pos)) {
        return EMeasurement::Failed;
    }
    if (IsCancelled(context)) {
        return EMeasurement::TrackDone;
    }
    for (;;) {
        if (!ReadMeasurementSample(*context.m_pDevice, sample)) {
            WriteControl(context, wire::kMeasurementEnd, pos);
            return EMeasurement::Failed;
        }
        recorder.RecordReply(sample, track);
        failures = 0;
        pos = sample.address;
        if (quick && sample.hasPosition != 0 && sample.hasMetrics != 0) {
            WriteControl(context, wire::kMeasurementEnd, sample.address);
            pos = RadiusToSector(recorder.CurrentRadius() + kQuickJumpMm, context.m_dAreaPerSector);
            return EMeasurement::Jumped;
        }
        if (sample.address >= end) {
            WriteControl(context, wire::kMeasurementEnd, sample.address);
            return EMeasurement::TrackDone;
        }
        if (IsCancelled(context)) {
            return EMeasurement::TrackDone;
        }
    }
}

void MeasureTrack(S_INSPECTION_CONTEXT& context, CInspectionRecorder& recorder,
                  const AudioTrackEntry& entry, std::uint8_t track, S_RAW_DATA& sample) {
    const bool quick = context.m_nMode == kInspectionQuick;
    const std::uint32_t end = entry.end + wire::kAbsoluteAddressOffset;
    std::uint32_t pos = entry.start + wire::kAbsoluteAddressOffset;
    int failures = 0;
    recorder.BeginTrack();
    if (ShouldStop(context)) {
        return;
    }
    for (;;) {
        const EMeasurement measurement =
            MeasureFrom(context, recorder, track, end, quick, pos, failures, sample);
        if (measurement == EMeasurement::TrackDone) {
            return;
        }
        if (measurement == EMeasurement::Failed) {
            if (IsDriveLost(context)) {
                return;  // no substitute: the check ends as not available
            }
            if (++failures >= kFailuresPerTrack) {
                recorder.RecordSubstitute(sample, pos, track);
                return;  // the rest of the track is abandoned
            }
        }
        if (pos >= end || IsCancelled(context)) {
            return;
        }
    }
}

}  // namespace

// --- Arithmetic and bookkeeping -----------------------------------------------------------------

void SetAnimationClock(platform::IClock* clock) {
    g_pAnimationClock.store(clock, std::memory_order_release);
}

std::uint32_t EstimateRemainingSeconds(std::uint32_t span, std::uint32_t done,
                                       InspectionMode mode) {
    std::uint32_t seconds = done <= span ? (span - done) / kSectorsPerEstimatedSecond : 0;
    if (mode == kInspectionQuick) {
        seconds = static_cast<std::uint32_t>(static_cast<double>(seconds) / kQuickSpeedUp);
    }
    return seconds;
}

std::uint32_t MeasuredPercent(std::uint32_t address, std::uint32_t base, std::uint32_t span) {
    if (span == 0) {
        return 100;
    }
    return (address - base) * 100u / span;
}

CInspectionRecorder::CInspectionRecorder(S_INSPECTION_CONTEXT& context, CInspectionResult& result,
                                         std::uint32_t base, std::uint32_t span)
    : m_context(context), m_result(result), m_nBase(base), m_nSpan(span) {}

void CInspectionRecorder::Post(int message, std::intptr_t wParam) {
    PostTo(m_context, message, wParam, 0);
}

void CInspectionRecorder::PostFirstEstimate() {
    m_nLastTime = EstimateRemainingSeconds(m_nSpan, 0, m_context.m_nMode);
    Post(WM_INSPECTION_TIME, m_nLastTime);
}

void CInspectionRecorder::Record(S_RAW_DATA& sample, double radius, std::uint8_t track) {
    const std::lock_guard lock(m_context.m_lock);
    m_context.m_dCurrentRadius = radius;
    sample.radius = radius;
    sample.track = track;
    sample.level = ClassifySample(sample);
    if (sample.level != kLevelA) {
        m_result.AddSample(sample);
    }
    m_result.maxTrack = std::max<int>(m_result.maxTrack, track);
}

void CInspectionRecorder::RecordReply(S_RAW_DATA& sample, std::uint8_t track) {
    sample.isMeasured = 1;
    m_dCurrentRadius = SectorToRadius(sample.address, m_context.m_dAreaPerSector);
    Record(sample, m_dCurrentRadius, track);

    const std::uint32_t percent = MeasuredPercent(sample.address, m_nBase, m_nSpan);
    if (percent != m_nLastPercent) {
        Post(WM_INSPECTION_PROGRESS, percent);
        m_nLastPercent = percent;
    }
    const std::uint32_t remaining =
        EstimateRemainingSeconds(m_nSpan, sample.address - m_nBase, m_context.m_nMode);
    if (remaining != m_nLastTime) {
        Post(WM_INSPECTION_TIME, remaining);
        m_nLastTime = remaining;
    }
}

void CInspectionRecorder::RecordSubstitute(S_RAW_DATA& sample, std::uint32_t position,
                                           std::uint8_t track) {
    sample.isMeasured = 0;
    sample.primaryCount = 0;
    sample.secondaryCount = 0;
    sample.metricX = 0;
    sample.metricY = 0;
    sample.hasPosition = 1;
    sample.hasMetrics = 1;
    m_dCurrentRadius = SectorToRadius(position + kSubstituteOffset, m_context.m_dAreaPerSector);
    Record(sample, m_dCurrentRadius, track);
}

// --- The threads
// ----------------------------------------------------------------------------------

void BeginInspectionRun(S_INSPECTION_CONTEXT& context, std::shared_ptr<ScsiDevice> device,
                        std::unique_ptr<CDriveClaim> claim) {
    context.m_pClaim.reset();
    context.m_pDevice = std::move(device);
    context.m_pClaim = std::move(claim);
    context.m_table = GetAudioTrackTable();
    context.m_dAreaPerSector = GetAreaPerSector();
    context.m_nCalibrationAddressLow16 = 0;
    const std::lock_guard lock(context.m_lock);
    context.m_result.Reset();
}

void HandBackInspectionRun(S_INSPECTION_CONTEXT& context) {
    GetAudioTrackTable() = context.m_table;
    SetAreaPerSector(context.m_dAreaPerSector);
    const std::lock_guard lock(context.m_lock);
    GetInspectionResult() = std::move(context.m_result);
    context.m_result.Reset();
}

namespace {

// Preparing: the user is asked to insert the disc into the ejected tray. False when the run
// ended meanwhile (cancelled, or the drive went away). A lock that udev put on the tray at the
// last media change would hold it shut; with the node held exclusively first, udev's prober
// cannot lock it again before the eject.
bool PrepareDisc(S_INSPECTION_CONTEXT& context, ScsiDevice& device) {
    DisableMediaNotification(device);
    ReleaseLeftTrayLock(device);
    EjectTray(device);
    SetInspectionState(device, wire::kInspectionPrepare);
    while (!WaitForDiscReady(device)) {
        if (IsCancelled(context)) {
            FinishRun(context, kInspectionEndCancelled);
            return false;
        }
        if (IsDriveGone(device)) {
            FinishRun(context, kInspectionEndNotAvailable);
            return false;
        }
        platform::Sleep(kNoDiscPause);
    }
    return true;
}

// The figures of the tenth of ten good probes past the last track's end give the geometry.
void Calibrate(S_INSPECTION_CONTEXT& context, ScsiDevice& device, std::uint32_t lastEnd) {
    const std::uint32_t calibrationAddress =
        lastEnd + wire::kAbsoluteAddressOffset + wire::kDriveAddressOffset;
    double f1 = 0.0;
    double f2 = 0.0;
    int probes = 0;
    while (probes < kCalibrationProbes && !IsCancelled(context)) {
        context.m_nCalibrationAddressLow16 = static_cast<std::uint16_t>(calibrationAddress);
        if (!ProbeDiscGeometry(device, calibrationAddress, f1, f2)) {
            break;
        }
        ++probes;
    }
    if (probes == kCalibrationProbes) {
        const double calibrated = CalibratedAreaPerSector(f1, f2);
        if (IsUsableAreaPerSector(calibrated)) {  // a nonsensical figure is refused
            context.m_dAreaPerSector = calibrated;
        }
    }
}

void Settle(S_INSPECTION_CONTEXT& context) {
    for (int i = 0; i < kSettlePauses && !ShouldStop(context); ++i) {
        platform::Sleep(kSettlePause);
    }
}

// Every track from the first to the last; true when the last one was reached (a cancel request
// during the last track still completes the check).
bool MeasureTracks(S_INSPECTION_CONTEXT& context, CInspectionRecorder& recorder,
                   const AudioTrackTable& table) {
    const std::uint8_t last = table.lastTrack;
    bool completed = false;
    S_RAW_DATA sample{};
    for (int n = table.firstTrack; n <= last; ++n) {
        if (ShouldStop(context)) {
            break;
        }
        const auto track = static_cast<std::uint8_t>(n);
        PostTo(context, WM_INSPECTION_TRACK, 1, n + last * 256);
        MeasureTrack(context, recorder, table.entries[track], track, sample);
        if (n >= last) {
            completed = true;
        }
    }
    return completed;
}

}  // namespace

int InspectionThreadProc(const std::shared_ptr<S_INSPECTION_CONTEXT>& pContext) {
    S_INSPECTION_CONTEXT& context = *pContext;
    if (!context.m_pDevice) {
        context.m_pDevice = std::make_shared<ScsiDevice>();  // no drive: every command fails
    }
    ScsiDevice& device = *context.m_pDevice;

    if (!PrepareDisc(context, device)) {
        return 0;
    }

    PostTo(context, WM_INSPECTION_TRACK, 0, 0);
    LockTray(device);
    AudioTrackTable& table = context.m_table;
    if (!ReadAudioTrackTable(device, table, context.m_bCancel)) {
        UnlockTray(device);
        FinishRun(context, kInspectionEndNotAvailable);
        return 0;
    }
    SetInspectionState(device, wire::kInspectionMeasuring);

    const std::uint8_t first = table.firstTrack;
    const std::uint8_t last = table.lastTrack;
    const std::uint32_t base = table.entries[first].start + wire::kAbsoluteAddressOffset;
    // With nothing to measure (last < first) the span is empty, not a wrapped-around one.
    const std::uint32_t span =
        last >= first ? table.entries[last].end + wire::kAbsoluteAddressOffset - base : 0;

    Calibrate(context, device, table.entries[last].end);
    Settle(context);

    CInspectionRecorder recorder(context, context.m_result, base, span);
    recorder.PostFirstEstimate();

    {
        const std::lock_guard lock(context.m_lock);
        context.m_dCurrentRadius = SectorToRadius(base, context.m_dAreaPerSector);
    }
    context.m_bStopAnimation.store(0);
    CTimedThread animation;
    const bool animated = animation.Start([pContext] { DiscAnimationThreadProc(pContext); });

    const bool completed = MeasureTracks(context, recorder, table);

    UnlockTray(device);
    if (animated) {
        context.m_bStopAnimation.store(1);
        animation.WaitFor(kThreadEndTimeout);
    }
    // A drive that left during the measurement gives no result, however far the check got.
    FinishRun(context, IsDriveGone(device) ? kInspectionEndNotAvailable
                       : completed         ? kInspectionEndFinished
                                           : kInspectionEndCancelled);
    return 0;
}

int DiscAnimationThreadProc(const std::shared_ptr<S_INSPECTION_CONTEXT>& pContext) {
    S_INSPECTION_CONTEXT& context = *pContext;
    CInspectionResult& result = context.m_result;
    const double step = context.m_nMode == kInspectionQuick ? kQuickMarkerStep : kFullMarkerStep;
    {
        const std::lock_guard lock(context.m_lock);
        result.revealPosition = PictureRadius(0.0);  // no dot before the first full turn
    }
    double theta = 0.0;
    while (context.m_bStopAnimation.load() == 0) {
        {
            const std::lock_guard lock(context.m_lock);
            const double radius = context.m_dCurrentRadius;
            const S_PICTURE_POINT marker = PicturePoint(PictureRadius(radius), theta);
            result.markerX = marker.x;
            result.markerY = marker.y;
            // The marker turns slower on the outer part of the disc.
            theta += step / radius * 25.0;
            if (theta >= 360.0) {
                theta = 0.0;
                result.revealPosition = PictureRadius(radius);
            }
            DrawInspectionGraph(context.m_dcGraph, result, true);
        }
        PostTo(context, WM_INSPECTION_PAINT, 0, 0);
        WaitOneFrame();
    }
    {
        const std::lock_guard lock(context.m_lock);
        result.revealPosition = kRevealAll;
        DrawInspectionGraph(context.m_dcGraph, result, false);
    }
    PostTo(context, WM_INSPECTION_PAINT, 0, 0);
    WaitOneFrame();
    return 0;
}

// --- The worker object ------------------------------------------------------------------------

struct CInspectionWorker::S_STATE {
    CTimedThread thread;
};

std::unique_ptr<CInspectionWorker> CInspectionWorker::Start(
    std::shared_ptr<S_INSPECTION_CONTEXT> context) {
    if (context == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CInspectionWorker> worker(new CInspectionWorker());
    worker->m_pState = std::make_shared<S_STATE>();
    if (!worker->m_pState->thread.Start(
            [context = std::move(context)] { InspectionThreadProc(context); })) {
        return nullptr;
    }
    return worker;
}

CInspectionWorker::~CInspectionWorker() = default;

bool CInspectionWorker::WaitFor(std::chrono::milliseconds timeout) {
    return m_pState->thread.WaitFor(timeout);
}

bool CInspectionWorker::HasEnded() const {
    return m_pState->thread.HasEnded();
}

// --- Message queue ------------------------------------------------------------------------------

void CInspectionMessageQueue::Post(int message, std::intptr_t wParam, std::intptr_t lParam) {
    {
        const std::lock_guard lock(m_mutex);
        if (message == WM_INSPECTION_PAINT) {
            if (m_bPaintQueued) {
                return;
            }
            m_bPaintQueued = true;
        }
        m_messages.push_back({message, wParam, lParam});
    }
    m_arrived.notify_all();
}

std::optional<S_INSPECTION_MESSAGE> CInspectionMessageQueue::PopLocked() {
    if (m_messages.empty()) {
        return std::nullopt;
    }
    const S_INSPECTION_MESSAGE message = m_messages.front();
    m_messages.pop_front();
    if (message.message == WM_INSPECTION_PAINT) {
        m_bPaintQueued = false;
    }
    return message;
}

std::optional<S_INSPECTION_MESSAGE> CInspectionMessageQueue::Pop() {
    const std::lock_guard lock(m_mutex);
    return PopLocked();
}

std::optional<S_INSPECTION_MESSAGE> CInspectionMessageQueue::WaitPop(
    std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_arrived.wait_for(lock, timeout, [&] { return !m_messages.empty(); });
    return PopLocked();
}

std::vector<S_INSPECTION_MESSAGE> CInspectionMessageQueue::TakeAll() {
    const std::lock_guard lock(m_mutex);
    std::vector<S_INSPECTION_MESSAGE> messages(m_messages.begin(), m_messages.end());
    m_messages.clear();
    m_bPaintQueued = false;
    return messages;
}
