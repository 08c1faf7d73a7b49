// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/ScsiTransport.h"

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
std::shared_ptr<const ScsiObserver> g_pObserver;
std::optional<AccessProblem> g_accessProblem;

}  // namespace

IScsiBackend& GetScsiBackend() {
    return *GetSharedScsiBackend();
}

std::shared_ptr<IScsiBackend> GetSharedScsiBackend() {
    std::lock_guard lock(g_backendMutex);
    if (!g_pBackend) {
        g_pBackend = CreateLinuxScsiBackend();
    }
    return g_pBackend;
}

void SetScsiBackend(std::shared_ptr<IScsiBackend> backend) {
    std::lock_guard lock(g_backendMutex);
    g_pBackend = std::move(backend);
}

void SetScsiObserver(ScsiObserver observer) {
    std::lock_guard lock(g_backendMutex);
    g_pObserver = observer ? std::make_shared<const ScsiObserver>(std::move(observer)) : nullptr;
}

std::shared_ptr<const ScsiObserver> GetSharedScsiObserver() {
    std::lock_guard lock(g_backendMutex);
    return g_pObserver;
}

ScsiOutcome ExecuteScsi(char letter, DeviceHandle handle, const Cdb& cdb, int direction,
                        std::span<std::uint8_t> data) {
    const std::shared_ptr<IScsiBackend> backend = GetSharedScsiBackend();
    const std::shared_ptr<const ScsiObserver> observer = GetSharedScsiObserver();
    return ExecuteScsi(*backend, observer.get(), letter, handle, cdb, direction, data);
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
