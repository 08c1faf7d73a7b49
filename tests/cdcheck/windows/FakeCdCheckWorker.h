// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for the worker of a check: the dialog starts it and waits for it, and the test
// posts the worker's messages through the context's sink itself.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "cdcheck/windows/CdCheckProgressDialog.h"

namespace cdcheck_test {

struct S_FAKE_WORKER_STATE {
    std::shared_ptr<S_INSPECTION_CONTEXT> context;  // the last context started on
    int starts = 0;
    InspectionMode modeAtStart = kInspectionFull;
    bool hadSinkAtStart = false;
    bool refuseToStart = false;  // the thread could not be started
    bool endsInTime = true;      // WaitFor's answer
    // Per WaitFor call: the timeout and m_bCancel at that moment.
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::uint8_t> cancelAtWait;
};

class CFakeWorker final : public IInspectionWorkerHandle {
public:
    explicit CFakeWorker(std::shared_ptr<S_FAKE_WORKER_STATE> state) : m_pState(std::move(state)) {}
    bool WaitFor(std::chrono::milliseconds timeout) override {
        m_pState->waits.push_back(timeout);
        m_pState->cancelAtWait.push_back(m_pState->context->m_bCancel.load());
        return m_pState->endsInTime;
    }

private:
    std::shared_ptr<S_FAKE_WORKER_STATE> m_pState;
};

inline InspectionWorkerStarter FakeStarter(std::shared_ptr<S_FAKE_WORKER_STATE> state) {
    return [state = std::move(state)](const std::shared_ptr<S_INSPECTION_CONTEXT>& context)
               -> std::unique_ptr<IInspectionWorkerHandle> {
        state->context = context;
        state->modeAtStart = context->m_nMode;
        state->hadSinkAtStart = context->window != nullptr;
        if (state->refuseToStart) {
            return nullptr;
        }
        ++state->starts;
        return std::make_unique<CFakeWorker>(state);
    };
}

// Posts one of the worker's messages the way the worker does.
inline void PostFromWorker(const S_FAKE_WORKER_STATE& state, int message, std::intptr_t wParam,
                           std::intptr_t lParam = 0) {
    state.context->window->Post(message, wParam, lParam);
}

}  // namespace cdcheck_test
