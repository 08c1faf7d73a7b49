// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated drive as tests and the user's hands reach it: discs in and out, the tray, power
// cycles, attachment, and the state queries and settings bytes they script.
#include <mutex>
#include <utility>

#include "emulator/EmulatedDrive.h"
#include "platform/clock/Clock.h"

namespace emu {

// --- Scripting --------------------------------------------------------------------------------

bool CEmulatedDrive::InsertDisc(const S_EMULATED_DISC& disc) {
    // CheckDisc returns an empty text for a usable disc. A refused one changes nothing, as neither
    // the lock nor the clock has been touched yet.
    if (!CheckDisc(disc).empty()) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    m_disc = disc;
    m_layout = BuildDiscLayout(disc);
    // Must follow the assignment of m_disc, from which it builds the defect map and failure
    // counts.
    LoadMeasurementLocked();
    // Marked open so that the close below starts from an open tray, even if the drive was shut
    // before.
    m_bTrayOpen = true;
    CloseTrayLocked(m_tNow);
    return true;
}

void CEmulatedDrive::RemoveDisc() {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    // The tray opens while the old disc is still in place; the disc, its layout and its
    // measurement data go afterwards.
    OpenTrayLocked();
    m_disc.reset();
    m_layout = {};
    LoadMeasurementLocked();
}

void CEmulatedDrive::CloseTray() {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    CloseTrayLocked(m_tNow);
}

void CEmulatedDrive::PowerCycle() {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    PowerCycleLocked();
}

// Needs m_mutex held. The disc, the tray position and the scripted overrides survive; session
// state goes back to its start.
void CEmulatedDrive::PowerCycleLocked() {
    // Must come before the copy below, so that values another process saved in the file also
    // become the current ones.
    SyncSavedSettingsLocked();
    m_current = m_saved;
    m_bPrevented = false;
    m_counters = {};
    m_nInspectionState = 0;
    m_nMediaQuery = 0;
    m_bMeasuring = false;
    m_bCalibrationAsked = false;
    m_bPowerOnAttention = true;
    m_bMediumAttention = false;
    // A tray that is still open counts its open time from this power-up.
    if (m_bTrayOpen) {
        m_tTrayOpened = m_tNow;
    }
    SpinUpLocked(m_tNow);
}

void CEmulatedDrive::ClearPendingAttention() {
    std::lock_guard lock(m_mutex);
    m_bPowerOnAttention = false;
    m_bMediumAttention = false;
}

void CEmulatedDrive::SetAttached(bool attached) {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    SetAttachedLocked(attached);
}

// Asking for the present state does nothing, so a repeated attach does not power-cycle the drive.
// Needs m_mutex held.
void CEmulatedDrive::SetAttachedLocked(bool attached) {
    if (attached == m_bAttached) {
        return;
    }
    m_bAttached = attached;
    if (!attached) {
        // Counted on unplugging, so handles opened earlier stay stale even after the drive is
        // back. If a handle was opened at generation 3, unplugging makes it 4, and a handle opened
        // after the replug carries 4.
        ++m_nAttachGeneration;
        return;
    }
    // Plugged back: the drive has been without power, and the kernel meets a new device.
    PowerCycleLocked();
}

// Applies the profile's unplug and replug, once each, at times counted from m_tMade. Needs m_mutex
// held, as it calls the Locked methods.
void CEmulatedDrive::FollowPlugTimes(Clock now) {
    const auto due = [&](const std::optional<std::uint32_t>& afterMs) {
        // A time the profile leaves out is never due.
        return afterMs && now >= m_tMade + Clock{*afterMs};
    };
    if (!m_bUnplugDone && due(m_profile.unplugAfterMs)) {
        m_bUnplugDone = true;
        SetAttachedLocked(false);
    }
    // Both events can happen in one late call. With unplug at 1000 ms, replug at 3000 ms and the
    // first call at 5000 ms, the drive is detached, then powered up as of 3000, so its spin-up
    // already has 2000 ms behind it.
    if (m_bUnplugDone && !m_bReplugDone && due(m_profile.replugAfterMs)) {
        m_bReplugDone = true;
        m_tNow = m_tMade + Clock{*m_profile.replugAfterMs};  // powered up then, not now
        SetAttachedLocked(true);
        // The power cycle took its start time from m_tNow, so the real time is put back only after
        // it.
        m_tNow = now;
    }
}

bool CEmulatedDrive::IsAttached() {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    return m_bAttached;
}

std::uint32_t CEmulatedDrive::AttachGeneration() {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    return m_nAttachGeneration;
}

void CEmulatedDrive::SetNotifyRefused(bool refused) {
    std::lock_guard lock(m_mutex);
    m_bNotifyRefused = refused;
}

bool CEmulatedDrive::IsNotifyRefused() const {
    std::lock_guard lock(m_mutex);
    return m_bNotifyRefused;
}

bool CEmulatedDrive::IsTrayOpen() {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    return m_bTrayOpen;
}

// Returns a copy, which the caller may keep after the lock is gone. Like the other const queries
// it does not advance the clock, so it shows the state as last updated.
std::optional<S_EMULATED_DISC> CEmulatedDrive::Disc() const {
    std::lock_guard lock(m_mutex);
    return m_disc;
}

bool CEmulatedDrive::IsRemovalPrevented() const {
    std::lock_guard lock(m_mutex);
    return m_bPrevented;
}

std::uint8_t CEmulatedDrive::InspectionState() const {
    std::lock_guard lock(m_mutex);
    return m_nInspectionState;
}

bool CEmulatedDrive::IsMeasuring() const {
    std::lock_guard lock(m_mutex);
    return m_bMeasuring;
}

// An absolute address, not a sector number counted from zero. It keeps its last value after a
// measurement ends.
std::uint32_t CEmulatedDrive::MeasuringAddress() const {
    std::lock_guard lock(m_mutex);
    return m_nMeasureNext;
}

SettingsBlock CEmulatedDrive::CurrentSettings() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

SettingsBlock CEmulatedDrive::SavedSettings() const {
    std::lock_guard lock(m_mutex);
    return m_saved;
}

void CEmulatedDrive::SetSettingsByte(std::size_t offset, std::uint8_t value, bool save) {
    if (offset >= wire::kSettingsBlockSize) {
        return;
    }
    std::lock_guard lock(m_mutex);
    ChangeSetting(offset, value, save);
    StoreSavedSettings();
}

S_AMBRISA_COUNTERS CEmulatedDrive::Counters() {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    return m_counters;
}

void CEmulatedDrive::SetCounters(const S_AMBRISA_COUNTERS& counters) {
    std::lock_guard lock(m_mutex);
    Advance(platform::Now());
    m_counters = counters;
}

void CEmulatedDrive::AddOverride(const S_REPLY_OVERRIDE& override) {
    std::lock_guard lock(m_mutex);
    m_overrides.push_back(override);
}

void CEmulatedDrive::ClearOverrides() {
    std::lock_guard lock(m_mutex);
    m_overrides.clear();
}

std::string CEmulatedDrive::SavedSettingsPath() const {
    std::lock_guard lock(m_mutex);
    return m_savedPath;
}

std::vector<S_SAVE_FAILURE> CEmulatedDrive::TakeSaveFailures() {
    std::lock_guard lock(m_mutex);
    // Flag and list are cleared under one lock; clearing the flag later could hide a failure added
    // in between.
    m_bSaveFailed.store(false, std::memory_order_relaxed);
    return std::exchange(m_saveFailures, {});
}

void CEmulatedDrive::SetSaveLockWait(S_SAVE_LOCK_WAIT wait) {
    std::lock_guard lock(m_mutex);
    m_saveLockWait = std::move(wait);
}

std::string CEmulatedDrive::LastSaveError() const {
    std::lock_guard lock(m_mutex);
    return m_lastSaveError;
}

}  // namespace emu
