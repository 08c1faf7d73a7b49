// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock/Clock.h"

#include <thread>

namespace platform {

Milliseconds CSteadyClock::Now() const {
    return std::chrono::duration_cast<Milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void CSteadyClock::Sleep(Milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

namespace {
CSteadyClock g_steadyClock;
std::atomic<IClock*> g_pClock{&g_steadyClock};
}  // namespace

IClock& GetClock() {
    return *g_pClock.load();
}

void SetClock(IClock* clock) {
    g_pClock.store(clock != nullptr ? clock : &g_steadyClock);
}

}  // namespace platform
