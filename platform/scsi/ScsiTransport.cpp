#include "platform/scsi/ScsiTransport.h"

#include <atomic>
#include <mutex>

#include "platform/scsi/LinuxScsiBackend.h"

namespace platform {

ScsiOutcome ScsiOutcome::Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    ScsiOutcome outcome{Kind::Completed, kScsiStatusCheckCondition, {}, 0, ""};
    outcome.sense[0] = 0x70;
    outcome.sense[2] = key;
    outcome.sense[7] = 10;
    outcome.sense[12] = asc;
    outcome.sense[13] = ascq;
    return outcome;
}

namespace {

std::mutex g_backendMutex;
std::shared_ptr<IScsiBackend> g_pBackend;            // owns the backend in use
std::atomic<IScsiBackend*> g_pFastBackend{nullptr};  // lock-free view for every command
ScsiObserver g_observer;
std::optional<AccessProblem> g_accessProblem;

}  // namespace

IScsiBackend& GetScsiBackend() {
    if (IScsiBackend* backend = g_pFastBackend.load(std::memory_order_acquire)) {
        return *backend;
    }
    std::lock_guard lock(g_backendMutex);
    if (!g_pBackend) {
        g_pBackend = CreateLinuxScsiBackend();
        g_pFastBackend.store(g_pBackend.get(), std::memory_order_release);
    }
    return *g_pBackend;
}

void SetScsiBackend(std::shared_ptr<IScsiBackend> backend) {
    std::lock_guard lock(g_backendMutex);
    g_pBackend = std::move(backend);
    g_pFastBackend.store(g_pBackend.get(), std::memory_order_release);
}

void SetScsiObserver(ScsiObserver observer) {
    g_observer = std::move(observer);
}

ScsiOutcome ExecuteScsi(char letter, DeviceHandle handle, const Cdb& cdb, int direction,
                        std::span<std::uint8_t> data) {
    ScsiOutcome outcome = GetScsiBackend().Execute(handle, cdb, direction, data);
    if (g_observer) {
        g_observer(ScsiAttempt{letter, cdb, direction, data, outcome});
    }
    return outcome;
}

void RecordAccessProblem(AccessProblem problem) {
    std::lock_guard lock(g_backendMutex);
    g_accessProblem = std::move(problem);
}

std::optional<AccessProblem> GetAccessProblem() {
    std::lock_guard lock(g_backendMutex);
    return g_accessProblem;
}

void ClearAccessProblem() {
    std::lock_guard lock(g_backendMutex);
    g_accessProblem.reset();
}

}  // namespace platform
