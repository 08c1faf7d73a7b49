// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process-wide clock behind every sleep and every timed decision, so tests can run on a
// manual clock instead of real time.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

using Milliseconds = std::chrono::milliseconds;

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic time since an arbitrary origin.
    virtual Milliseconds Now() const = 0;
    virtual void Sleep(Milliseconds duration) = 0;
};

// The real monotonic clock.
class CSteadyClock final : public IClock {
public:
    Milliseconds Now() const override;
    void Sleep(Milliseconds duration) override;
};

// A clock that only moves when slept on or advanced; Sleep returns at once.
class CManualClock final : public IClock {
public:
    explicit CManualClock(Milliseconds start = Milliseconds{0}) : m_nNow(start.count()) {}
    Milliseconds Now() const override { return Milliseconds{m_nNow.load()}; }
    void Sleep(Milliseconds duration) override { Advance(duration); }
    void Advance(Milliseconds duration) { m_nNow += duration.count(); }
    // Total time spent in Sleep calls and advances since construction.
    std::int64_t SleptMs() const { return m_nNow.load() - m_nStart; }

private:
    std::atomic<std::int64_t> m_nNow;
    std::int64_t m_nStart = m_nNow.load();
};

IClock& GetClock();
// Installs a clock for the whole process; nullptr restores the real one.
void SetClock(IClock* clock);

inline void Sleep(Milliseconds duration) {
    GetClock().Sleep(duration);
}
inline Milliseconds Now() {
    return GetClock().Now();
}

// Installs a clock for the lifetime of the guard (tests).
class CScopedClock {
public:
    explicit CScopedClock(IClock& clock) { SetClock(&clock); }
    ~CScopedClock() { SetClock(nullptr); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;
};

}  // namespace platform
