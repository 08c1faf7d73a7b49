// SPDX-License-Identifier: GPL-3.0-or-later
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
std::shared_ptr<IScsiBackend> g_pBackend;  // owns the backend in use
ScsiObserver g_observer;
std::optional<AccessProblem> g_accessProblem;

}  // namespace

namespace detail {

std::atomic<IScsiBackend*> g_pActiveBackend{nullptr};
std::atomic<bool> g_bObserved{false};

IScsiBackend& CreateDefaultBackend() {
    std::lock_guard lock(g_backendMutex);
    if (!g_pBackend) {
        g_pBackend = CreateLinuxScsiBackend();
        g_pActiveBackend.store(g_pBackend.get(), std::memory_order_release);
    }
    return *g_pBackend;
}

void NotifyObserver(const ScsiAttempt& attempt) {
    if (g_observer) {
        g_observer(attempt);
    }
}

}  // namespace detail

IScsiBackend& GetScsiBackend() {
    if (IScsiBackend* backend = detail::g_pActiveBackend.load(std::memory_order_acquire)) {
        return *backend;
    }
    return detail::CreateDefaultBackend();
}

std::shared_ptr<IScsiBackend> GetSharedScsiBackend() {
    detail::CreateDefaultBackend();
    std::lock_guard lock(g_backendMutex);
    return g_pBackend;
}

void SetScsiBackend(std::shared_ptr<IScsiBackend> backend) {
    std::lock_guard lock(g_backendMutex);
    g_pBackend = std::move(backend);
    detail::g_pActiveBackend.store(g_pBackend.get(), std::memory_order_release);
}

void SetScsiObserver(ScsiObserver observer) {
    detail::g_bObserved.store(false);
    g_observer = std::move(observer);
    detail::g_bObserved.store(static_cast<bool>(g_observer));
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
