// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/ScsiTransport.h"

#include <mutex>
#include <utility>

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
// One entry per node and operation, the most recent refusal last; a run meets a few drives.
constexpr std::size_t kMaxAccessProblems = 32;
std::vector<AccessProblem> g_accessProblems;
thread_local std::optional<AccessProblem> t_openRefusal;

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
    if (problem.operation == "open" && problem.osError != 0) {
        t_openRefusal = problem;
    }
    std::lock_guard lock(g_backendMutex);
    std::erase_if(g_accessProblems, [&](const AccessProblem& known) {
        return known.node == problem.node && known.operation == problem.operation;
    });
    if (g_accessProblems.size() >= kMaxAccessProblems) {
        g_accessProblems.erase(g_accessProblems.begin());
    }
    g_accessProblems.push_back(std::move(problem));
}

std::optional<AccessProblem> TakeOpenRefusal() {
    return std::exchange(t_openRefusal, std::nullopt);
}

std::optional<AccessProblem> GetAccessProblem() {
    std::lock_guard lock(g_backendMutex);
    if (g_accessProblems.empty()) {
        return std::nullopt;
    }
    return g_accessProblems.back();
}

std::vector<AccessProblem> GetAccessProblems() {
    std::lock_guard lock(g_backendMutex);
    return g_accessProblems;
}

void ClearAccessProblem() {
    std::lock_guard lock(g_backendMutex);
    g_accessProblems.clear();
}

}  // namespace platform
