#pragma once
// The CD check's engine: the worker thread that owns the conversation with the drive during a
// check, and the animation thread that redraws the result picture while it measures. Both
// report to their window only by posted messages.
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

enum InspectionMode : int { INSPECTION_FULL = 0, INSPECTION_QUICK = 1 };

// Messages posted by the engine (wParam and lParam as named in each).
inline constexpr int WM_INSPECTION_END = 0x8100;       // 0 finished, 1 disc not available, 2 cancelled
inline constexpr int WM_INSPECTION_TRACK = 0x8101;     // 0: reading disc information; 1: track, lParam = n | last << 8
inline constexpr int WM_INSPECTION_TIME = 0x8102;      // remaining seconds
inline constexpr int WM_INSPECTION_PROGRESS = 0x8103;  // percent measured
// The animation's request to repaint the picture after a frame.
inline constexpr int WM_INSPECTION_PAINT = 0x000F;

// Where the engine posts its messages. Post is called from the engine's threads and must not
// wait for the receiver.
class IInspectionMessageSink {
public:
    virtual ~IInspectionMessageSink() = default;
    virtual void Post(int message, std::intptr_t wParam, std::intptr_t lParam) = 0;
};

// What the window shares with both threads. Held by shared ownership, so it stays valid until
// the window and both threads have let go of it, even after a wait gave up.
struct S_INSPECTION_CONTEXT {
    std::shared_ptr<IInspectionMessageSink> window;
    std::atomic<std::uint8_t> m_bCancel{0};   // set by the window; the worker only reads it
    InspectionMode m_nMode = INSPECTION_FULL;  // fixed before the worker starts
    std::mutex m_lock;                         // guards the result, the radius and m_dcGraph
    QImage m_dcGraph;                          // off-screen result picture
};

// Thread bodies; both return 0.
int InspectionThreadProc(std::shared_ptr<S_INSPECTION_CONTEXT> context);
int DiscAnimationThreadProc(std::shared_ptr<S_INSPECTION_CONTEXT> context);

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
