// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built-in emulated drives with instant timing, drive D open, and every command the page
// sends recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "drive/ScsiDevice.h"
#include "drive/SelectedDrive.h"
#include "emulator/EmulatorBackend.h"
#include "pages/status/DialogStatusM07R.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/ScsiTransport.h"

namespace status_test {

struct S_SENT_COMMAND {
    platform::Cdb cdb;
    int direction;
    std::size_t length;
};

class CStatusDrives {
public:
    CStatusDrives() {
        platform::SetScsiBackend(m_pBackend);
        for (std::size_t i = 0; i < m_pBackend->DriveCount(); ++i) {
            m_pBackend->DriveAt(i).ClearPendingAttention();
        }
        platform::SetScsiObserver([this](const platform::ScsiAttempt& attempt) {
            m_sent.push_back({attempt.cdb, attempt.direction, attempt.data.size()});
        });
        m_drive.Select('D');  // after the observer: a drive keeps the one it was opened with
        g_bStatusPageActive = false;
    }
    ~CStatusDrives() {
        platform::SetScsiObserver(nullptr);
        m_drive.Select(0);
        platform::SetScsiBackend(nullptr);
        g_bStatusPageActive = false;
    }
    CStatusDrives(const CStatusDrives&) = delete;
    CStatusDrives& operator=(const CStatusDrives&) = delete;

    emu::CEmulatedDrive& Drive(char letter) { return *m_pBackend->Drive(letter); }
    // Puts disc into drive letter, ready at once.
    void Insert(char letter, const emu::S_EMULATED_DISC& disc) {
        ASSERT_TRUE(Drive(letter).InsertDisc(disc));
        Drive(letter).ClearPendingAttention();
    }
    void SetCounters(char letter, std::uint32_t errors, std::uint32_t transferred,
                     std::uint32_t lastAddress) {
        Drive(letter).SetCounters({errors, transferred, lastAddress});
    }
    // The recorded BD-R of the built-in drive E.
    emu::S_EMULATED_DISC RecordedBdR() const { return *m_pBackend->Drive('E')->Disc(); }

    std::vector<S_SENT_COMMAND>& Sent() { return m_sent; }
    // The drive the page works on (D unless a test selects another).
    CSelectedDrive& SelectedDrive() { return m_drive; }
    platform::CManualClock& Clock() { return m_clock; }

private:
    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
    std::shared_ptr<emu::CEmulatorBackend> m_pBackend =
        emu::CreateEmulatorBackend(emu::InstantBuiltInProfile());
    std::vector<S_SENT_COMMAND> m_sent;
    CSelectedDrive m_drive;
};

}  // namespace status_test
