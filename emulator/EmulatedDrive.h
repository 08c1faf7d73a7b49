// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One emulated drive of the VKD-M07 / VKD-M09 families: answers the SCSI commands the utility
// sends (standard MMC plus the vendor buffers and the vendor speed-mode command) from a profile,
// and can be scripted by tests (discs, tray, power cycles, settings bytes, scripted failures).
#include <sys/types.h>
#include <array>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "emulator/DiscLayout.h"
#include "emulator/DiscMeasurement.h"
#include "emulator/EmulatorProfile.h"
#include "emulator/SavedSettingsFile.h"
#include "platform/scsi/ScsiTransport.h"

namespace emu {

// Sense codes the drive reports (fixed format).
inline constexpr std::uint8_t kSenseNotReady = 0x02;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;
inline constexpr std::uint8_t kSenseUnitAttention = 0x06;
// NOT READY 3A/xx as SPC defines them.
inline constexpr std::uint8_t kAscqNoMediumTrayClosed = 0x01;
inline constexpr std::uint8_t kAscqNoMediumTrayOpen = 0x02;

// Largest reply the drive builds (BD disc information: 4 + 4096 bytes).
inline constexpr std::size_t kMaxReplyLength = 8192;

// Identity and time of a file as stat tells them, to see cheaply whether it was replaced.
// A save of a drive's settings that its file could not keep.
struct S_SAVE_FAILURE {
    char letter = 0;
    std::string message;  // the path and the system's reason
    // Set when the file stayed locked by another process for the whole wait: who holds it,
    // where the system tells. The program then treats the drive as busy.
    std::optional<S_SAVE_BUSY> busy;
};

struct S_FILE_STAMP {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    off_t size = 0;
    bool operator==(const S_FILE_STAMP&) const = default;
};

// The stamp of the file at path (exists false when there is none).
S_FILE_STAMP StampOf(const std::string& path);

class CEmulatedDrive {
public:
    // Reads the saved-settings file of the profile when it has one; powers on. A profile disc
    // that CheckDisc finds fault with is left out (profile files are checked when read).
    explicit CEmulatedDrive(S_EMULATED_DRIVE_PROFILE profile);
    CEmulatedDrive(const CEmulatedDrive&) = delete;
    CEmulatedDrive& operator=(const CEmulatedDrive&) = delete;

    // One command. data.size() is the transfer length; a data-in reply fills at most that many
    // bytes (and at most the CDB's allocation length); a CHECK CONDITION writes no data. With
    // attachment, the command comes through a handle opened while the drive was attached that
    // time (AttachGeneration): one from before an unplug finds the device gone.
    platform::ScsiOutcome Execute(const platform::Cdb& cdb, int direction,
                                  std::span<std::uint8_t> data,
                                  std::optional<std::uint32_t> attachment = std::nullopt);

    char Letter() const { return m_profile.letter; }
    // The profile the drive was built from (its disc then, not the one in it now).
    const S_EMULATED_DRIVE_PROFILE& Profile() const { return m_profile; }
    std::string Description() const;

    // --- The user's hands -------------------------------------------------------------------
    // Puts a disc in and closes the tray: UNIT ATTENTION 28/00, then becoming ready.
    // False (and nothing changes) when CheckDisc finds fault with the disc.
    bool InsertDisc(const S_EMULATED_DISC& disc);
    // Opens the tray (whatever PREVENT says) and takes the disc out; the tray stays open.
    void RemoveDisc();
    void CloseTray();  // with a disc: UNIT ATTENTION 28/00, then becoming ready
    // Power off and on: current settings = saved settings, lock released, counters and
    // inspection state cleared, UNIT ATTENTION 29/00, a loaded disc spins up again.
    void PowerCycle();
    // Drops pending unit attentions (a test that does not care about them).
    void ClearPendingAttention();
    // A detached drive refuses every command and every open (the device is gone). Attached
    // again it powers up as after a power cycle, and handles opened before stay dead; the
    // profile's unplugAfterMs and replugAfterMs do the same on the program's clock.
    void SetAttached(bool attached);
    bool IsAttached();
    // Counts the times the drive was unplugged: a handle belongs to the attachment it was
    // opened in.
    std::uint32_t AttachGeneration();
    // Whether OpenNotify is refused (media change polling cannot be held off).
    void SetNotifyRefused(bool refused);
    bool IsNotifyRefused() const;
    // Whether the drive answers the probe for an exclusive holder as a drive that a disc writer
    // holds (profile key heldByAnotherProgram).
    void SetHeldByAnotherProgram(bool held);
    bool IsHeldByAnotherProgram() const;

    // The lock our processes share for this drive: a file beside its saved settings, else one
    // named by its profile and letter; a drive that neither names is locked within the process.
    // nullptr when the lock file cannot be opened (the drive then goes unguarded).
    std::unique_ptr<platform::IDriveLock> OpenLock();
    // The lock within the process, for a drive with no lock file.
    struct S_PROCESS_LOCK {
        std::mutex mutex;
        const void* holder = nullptr;   // the exclusive holder
        std::set<const void*> readers;  // the shared holders
        std::uint64_t changes = 0;
    };

    // --- State ------------------------------------------------------------------------------
    // Queries that let time pass first (a tray may close by itself, a disc become ready).
    bool IsTrayOpen();
    std::optional<S_EMULATED_DISC> Disc() const;
    bool IsRemovalPrevented() const;
    std::uint8_t InspectionState() const;  // last 0xE1 (0x91 0x60) state byte; 0 after power-on
    // Whether a measurement (buffer 0xE6) was begun and not ended, and the next absolute
    // address it measures.
    bool IsMeasuring() const;
    std::uint32_t MeasuringAddress() const;

    SettingsBlock CurrentSettings() const;
    SettingsBlock SavedSettings() const;
    // Sets one byte of the current settings block (and of the saved one when save is true).
    void SetSettingsByte(std::size_t offset, std::uint8_t value, bool save = false);
    S_AMBRISA_COUNTERS Counters();
    void SetCounters(const S_AMBRISA_COUNTERS& counters);

    void AddOverride(const S_REPLY_OVERRIDE& override);
    void ClearOverrides();

    // Where the saved settings go ("" for nowhere) and why the last write failed ("" if not).
    std::string SavedSettingsPath() const;
    std::string LastSaveError() const;
    // The failed saves since the last call (each with the path and the system's reason), so a
    // front end can say that a setting was not kept; HasSaveFailures is cheap to ask.
    std::vector<S_SAVE_FAILURE> TakeSaveFailures();
    // How a save waits while another process holds its file's lock (5 seconds by default).
    void SetSaveLockWait(S_SAVE_LOCK_WAIT wait);
    bool HasSaveFailures() const { return m_bSaveFailed.load(std::memory_order_acquire); }

private:
    using Clock = std::chrono::milliseconds;

    platform::ScsiOutcome ExecuteLocked(const platform::Cdb& cdb, int direction,
                                        std::span<std::uint8_t> data);
    platform::ScsiOutcome Dispatch(const platform::Cdb& cdb, std::span<const std::uint8_t> dataOut,
                                   std::span<const std::uint8_t>& reply);
    void Advance(Clock now);
    void FollowPlugTimes(Clock now);
    void SetAttachedLocked(bool attached);
    void PowerCycleLocked();
    void OpenTrayLocked();
    void CloseTrayLocked(Clock when);
    void SpinUpLocked(Clock from);
    std::optional<platform::ScsiOutcome> CheckMediumReady() const;
    std::span<std::uint8_t> StartReply(std::size_t length);
    void ChangeSetting(std::size_t offset, std::uint8_t value, bool save);
    void StoreSavedSettings();
    S_SAVE_LOCK_WAIT SaveLockWaitNow() const;
    // Takes in what other processes saved into the file since this drive last looked: their
    // writes with the save flag changed the current settings of a real drive too.
    void SyncSavedSettingsLocked();

    platform::ScsiOutcome Inquiry(const platform::Cdb& cdb, std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome RequestSense(std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome TestUnitReady();
    platform::ScsiOutcome ReadBuffer(const platform::Cdb& cdb,
                                     std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome WriteBuffer(const platform::Cdb& cdb,
                                      std::span<const std::uint8_t> dataOut);
    platform::ScsiOutcome WriteFeaturePage(std::span<const std::uint8_t> page);
    platform::ScsiOutcome WriteMediaQuery(std::span<const std::uint8_t> request);
    platform::ScsiOutcome SpeedMode(const platform::Cdb& cdb);
    platform::ScsiOutcome StartStopUnit(const platform::Cdb& cdb);
    platform::ScsiOutcome PreventAllow(const platform::Cdb& cdb);
    platform::ScsiOutcome ReadCapacity(std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome ReadDiscInformation(const platform::Cdb& cdb,
                                              std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome ReadTrackInformation(const platform::Cdb& cdb,
                                               std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome ReadToc(const platform::Cdb& cdb, std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome ReadDiscStructure(const platform::Cdb& cdb,
                                            std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome GetConfiguration(const platform::Cdb& cdb,
                                           std::span<const std::uint8_t>& reply);
    // The CD check's buffers: calibration 0xE0 and measurement 0xE6.
    void LoadMeasurementLocked();
    platform::ScsiOutcome WriteCalibration(std::span<const std::uint8_t> block);
    platform::ScsiOutcome ReadCalibration(std::span<const std::uint8_t>& reply);
    platform::ScsiOutcome WriteMeasurementControl(std::span<const std::uint8_t> block);
    platform::ScsiOutcome ReadMeasurement(std::span<const std::uint8_t>& reply);
    std::optional<platform::ScsiOutcome> CheckMeasurableCd() const;

    mutable std::mutex m_mutex;
    const S_EMULATED_DRIVE_PROFILE m_profile;
    const bool m_bRealistic;
    SettingsBlock m_current{};
    SettingsBlock m_saved{};
    std::optional<S_EMULATED_DISC> m_disc;
    S_DISC_LAYOUT m_layout;
    bool m_bTrayOpen = false;
    bool m_bPrevented = false;
    bool m_bAttached = true;
    std::uint32_t m_nAttachGeneration = 0;
    Clock m_tMade{0};  // when the drive was made: the program's start for the plug times
    bool m_bUnplugDone = false;
    bool m_bReplugDone = false;
    bool m_bNotifyRefused = false;
    bool m_bPowerOnAttention = true;
    bool m_bMediumAttention = false;
    Clock m_tNow{0};         // time of the command being answered
    Clock m_tReady{0};       // the loaded disc is ready from then on
    Clock m_tTrayOpened{0};  // when the tray opened (auto close in realistic timing)
    Clock m_tPlayedUpTo{0};  // playback counters are advanced up to then
    std::int64_t m_nPlayRemainderMs = 0;
    std::uint32_t m_nPlayPosition = 0;  // sectors played into the audio area
    std::uint8_t m_nInspectionState = 0;
    // The CD check: calibration asked for, measurement in progress, defect map, failures left.
    bool m_bCalibrationAsked = false;
    bool m_bMeasuring = false;
    std::uint32_t m_nMeasureNext = 0;      // next absolute address to measure
    std::uint32_t m_nMeasureTrackEnd = 0;  // last absolute address of the measured track
    CMeasurementMap m_measurementMap;
    std::vector<int> m_measurementFailuresLeft;
    Clock m_tBusy{0};                // how long the command being answered keeps the drive busy
    std::uint8_t m_nMediaQuery = 0;  // byte 1 of the last 0xE1 request (0x40, 0x60)
    S_AMBRISA_COUNTERS m_counters;
    std::vector<S_REPLY_OVERRIDE> m_overrides;
    SettingsBlock m_written{};  // what the saved-settings file holds
    std::string m_savedPath;
    S_FILE_STAMP m_savedStamp;  // of the file when m_written was last taken from it
    std::string m_lastSaveError;
    std::vector<S_SAVE_FAILURE> m_saveFailures;
    S_SAVE_LOCK_WAIT m_saveLockWait;
    bool m_bSaveLockBusy = false;  // the last save gave up on its file's lock
    std::atomic<bool> m_bSaveFailed{false};
    std::array<std::uint8_t, 96> m_inquiry{};
    std::array<std::uint8_t, 48> m_identity{};
    std::array<std::uint8_t, kMaxReplyLength> m_reply{};
    std::atomic<bool> m_bHeldByAnotherProgram{false};
    std::shared_ptr<S_PROCESS_LOCK> m_pProcessLock = std::make_shared<S_PROCESS_LOCK>();
};

}  // namespace emu
