// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A deadline for a CD check run by a test. A check that never ends by itself (a measurement
// loop that does not move on) must fail its test, not keep the test program running into
// ctest's time-out. The deadline counts the check's commands and watches the program's clock
// (which realistic emulated timing moves and instant timing does not); once either limit is
// passed the helper cancels the check as the user would, and the test fails.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock/Clock.h"

namespace testing_support {

// Far above any check of the tests: a Full check of the built-in disc sends some 1500
// commands and takes about 40 s of the program's clock.
inline constexpr std::size_t kCheckCommandLimit = 200000;
inline constexpr std::chrono::milliseconds kCheckClockLimit = std::chrono::hours(2);
// What a check may take in real time before the helper gives up on it.
inline constexpr std::chrono::milliseconds kCheckRealTimeLimit = std::chrono::seconds(60);

class CCheckDeadline {
public:
    explicit CCheckDeadline(std::size_t commandLimit = kCheckCommandLimit,
                            std::chrono::milliseconds clockLimit = kCheckClockLimit)
        : m_nCommandLimit(commandLimit),
          m_clockLimit(clockLimit),
          m_nStartMs(platform::Now().count()) {}

    // Counts one command of the check (on whatever thread sends it); true once the check has
    // run past its deadline, so the caller cancels it.
    bool CountCommand() {
        const std::size_t count = m_nCommands.fetch_add(1) + 1;
        const auto elapsed = std::chrono::milliseconds(platform::Now().count() - m_nStartMs);
        if (count > m_nCommandLimit || elapsed > m_clockLimit) {
            m_bPassed.store(true);
        }
        return m_bPassed.load();
    }
    bool HasPassed() const { return m_bPassed.load(); }
    // For the failure message.
    std::string Describe() const {
        return "the check did not end by itself within " + std::to_string(m_nCommandLimit) +
               " commands or " + std::to_string(m_clockLimit.count()) +
               " ms of the program's clock; it was cancelled after " +
               std::to_string(m_nCommands.load()) + " commands";
    }

private:
    std::size_t m_nCommandLimit;
    std::chrono::milliseconds m_clockLimit;
    std::int64_t m_nStartMs;
    std::atomic<std::size_t> m_nCommands{0};
    std::atomic<bool> m_bPassed{false};
};

}  // namespace testing_support
