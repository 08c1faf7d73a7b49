// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/EmulatedDrive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "emulator/DriveReplies.h"
#include "emulator/MediaTraits.h"
#include "emulator/SavedSettingsFile.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/BigEndian.h"

namespace emu {

using platform::Cdb;
using platform::ReadBe16;
using platform::ReadBe24;
using platform::ScsiOutcome;
using platform::WriteBe32;

namespace {

// One error sector in this many while an audio CD "plays" (ratio about 0.00017: "Good").
constexpr std::uint32_t kPlaybackErrorInterval = 6000;

// Seen from the host: In carries data from the drive, Out carries a parameter list to it.
enum class EPhase : std::uint8_t { None, In, Out };

struct S_TRANSFER {
    EPhase phase = EPhase::None;
    std::uint32_t length = 0;  // allocation or parameter list length of the CDB
};

// Each command keeps its length at its own place in the CDB, so this is the one table of where to
// look. For READ BUFFER, bytes 6 to 8 of 00 02 00 give 512. READ CAPACITY carries no allocation
// length, hence the fixed 8. An opcode not listed gets phase None, so ExecuteLocked copies no data
// for it; a new data command needs an entry here as well as in Dispatch.
S_TRANSFER DescribeTransfer(const Cdb& cdb) {
    switch (cdb[0]) {
        case wire::kOpRequestSense:
            return {EPhase::In, cdb[4]};
        case wire::kOpInquiry:
            return {EPhase::In, ReadBe16(cdb, 3)};
        case wire::kOpReadCapacity:
            return {EPhase::In, 8};
        case wire::kOpWriteBuffer:
            return {EPhase::Out, ReadBe24(cdb, 6)};
        case wire::kOpReadBuffer:
            return {EPhase::In, ReadBe24(cdb, 6)};
        case wire::kOpReadTocPmaAtip:
        case wire::kOpGetConfiguration:
        case wire::kOpReadDiscInformation:
        case wire::kOpReadTrackInformation:
            return {EPhase::In, ReadBe16(cdb, 7)};
        case wire::kOpReadDiscStructure:
            return {EPhase::In, ReadBe16(cdb, 8)};
        default:
            return {};
    }
}

// The prefix is compared from the opcode on, and an empty prefix matches every command. A count of
// 0 means the override is spent, while a negative one never runs out, because the callers lower
// only positive counts. The size test comes first so that the comparison stays inside the CDB.
bool Matches(const S_REPLY_OVERRIDE& override, const Cdb& cdb) {
    return override.times != 0 && override.cdbPrefix.size() <= cdb.size() &&
           std::equal(override.cdbPrefix.begin(), override.cdbPrefix.end(), cdb.begin());
}

// A match applies unless it is one of the first ones the override lets through.
bool Applies(S_REPLY_OVERRIDE& override, const Cdb& cdb) {
    if (!Matches(override, cdb)) {
        return false;
    }
    // With skip 2 and times 1, the first two matching commands pass, the third gets the override
    // and later ones pass again. This changes the override, so call it once per command and
    // override.
    if (override.skip > 0) {
        --override.skip;
        return false;
    }
    return true;
}

// The answer of the first override of the command that replaces the drive's (a sense, a
// refusal, or good status with its data), counting it; nullopt when none does.
std::optional<ScsiOutcome> ScriptedAnswer(std::vector<S_REPLY_OVERRIDE>& overrides, const Cdb& cdb,
                                          const S_TRANSFER& transfer,
                                          std::span<std::uint8_t> data) {
    for (S_REPLY_OVERRIDE& override : overrides) {
        // Overrides with byte patches are left to PatchReply. Testing for them before Applies
        // matters, since Applies would use up one of their skips here.
        if (!override.bytes.empty() || !Applies(override, cdb)) {
            continue;
        }
        if (override.times > 0) {
            --override.times;
        }
        if (override.sense) {
            return ScsiOutcome::Check(override.sense->key, override.sense->asc,
                                      override.sense->ascq);
        }
        if (override.refuse) {
            return ScsiOutcome::Refuse(EIO, "emulated: refused by override");
        }
        if (override.data && transfer.phase == EPhase::In) {
            // The scripted data is cut to what the CDB allows and to what the caller's buffer
            // holds, so 100 scripted bytes with an allocation length of 36 and a buffer of 64 copy
            // 36.
            const std::size_t count =
                std::min({override.data->size(), std::size_t{transfer.length}, data.size()});
            std::copy_n(override.data->begin(), count, data.begin());
        }
        // Reached with or without data: an override that sets neither sense nor refusal still
        // replaces the command, which then succeeds without the drive acting on it.
        return ScsiOutcome::Good();
    }
    return std::nullopt;
}

// A unit attention goes to the first command after the event, and only once; INQUIRY and
// REQUEST SENSE pass it by.
std::optional<ScsiOutcome> TakeUnitAttention(const Cdb& cdb, bool& powerOn, bool& medium) {
    if (cdb[0] == wire::kOpInquiry || cdb[0] == wire::kOpRequestSense) {
        return std::nullopt;
    }
    // Power-on is reported ahead of the medium change. With both pending, the first command fails
    // with 29/00, the second with 28/00, and the third runs.
    if (powerOn) {
        powerOn = false;
        return ScsiOutcome::Check(kSenseUnitAttention, 0x29, 0x00);
    }
    if (medium) {
        medium = false;
        return ScsiOutcome::Check(kSenseUnitAttention, 0x28, 0x00);
    }
    return std::nullopt;
}

// The reply with the byte patches of every override of the command, counting each; patched in
// buffer (where the reply is copied first unless it is there already).
std::span<const std::uint8_t> PatchReply(std::vector<S_REPLY_OVERRIDE>& overrides, const Cdb& cdb,
                                         std::span<const std::uint8_t> reply,
                                         std::span<std::uint8_t> buffer) {
    bool copied = false;
    for (S_REPLY_OVERRIDE& override : overrides) {
        if (override.bytes.empty() || !Applies(override, cdb)) {
            continue;
        }
        if (!copied) {
            // A reply may point straight at the drive's own state, such as m_inquiry or m_current.
            // Copying it to the buffer first keeps a patch from changing that state for later
            // commands.
            if (reply.data() != buffer.data()) {
                std::memcpy(buffer.data(), reply.data(), reply.size());
            }
            // From here on the reply is the copy, so patches of later overrides add to those of
            // earlier ones, and where two touch the same byte the last one wins.
            reply = buffer.first(reply.size());
            copied = true;
        }
        for (const S_BYTE_PATCH& patch : override.bytes) {
            // A patch beyond the end of the reply is ignored and does not lengthen it, though the
            // override still counts as used.
            if (patch.offset < reply.size()) {
                buffer[patch.offset] = patch.value;
            }
        }
        if (override.times > 0) {
            --override.times;
        }
    }
    return reply;
}

}  // namespace

// The timing mode is read from m_profile, not from the parameter, which has been moved from by
// then. This relies on m_profile being declared before m_bRealistic, as members are initialized in
// the order of their declaration.
CEmulatedDrive::CEmulatedDrive(S_EMULATED_DRIVE_PROFILE profile)
    : m_profile(std::move(profile)), m_bRealistic(m_profile.timing.mode == ETimingMode::Realistic) {
    m_savedPath = ResolveSavedSettingsPath(m_profile.savedSettingsFile);
    // Stamped before it is read: a file replaced in between is read again at the next look.
    m_savedStamp = StampOf(m_savedPath);
    // The profile's settings are the fallback when the saved file gives nothing; a stored block
    // replaces them except for the two bytes restored below.
    m_saved = m_profile.settings;
    if (std::optional<SettingsBlock> stored = ReadSavedSettings(m_savedPath)) {
        m_saved = *stored;
        // Support and speed limit are the drive's state, not settings it keeps.
        m_saved[wire::kSettingSpeedLimit] = m_profile.settings[wire::kSettingSpeedLimit];
        m_saved[wire::kSettingRealTimeSupported] =
            m_profile.settings[wire::kSettingRealTimeSupported];
    }
    // Starting with m_written equal to m_saved means that nothing differs yet, so
    // StoreSavedSettings leaves the file alone until a saved setting changes.
    m_written = m_saved;
    m_current = m_saved;
    m_bHeldByAnotherProgram.store(m_profile.heldByAnotherProgram);
    m_counters = m_profile.counters;
    m_overrides = m_profile.overrides;
    m_bTrayOpen = m_profile.trayOpen;
    if (m_profile.disc && CheckDisc(*m_profile.disc).empty()) {
        m_disc = m_profile.disc;
        m_layout = BuildDiscLayout(*m_disc);
        LoadMeasurementLocked();
    }

    m_inquiry[0] = 0x05;  // peripheral device type: CD/DVD
    m_inquiry[1] = 0x80;  // removable medium
    m_inquiry[2] = 0x05;  // SPC-3
    m_inquiry[3] = 0x02;  // response data format
    // The additional length counts the bytes after byte 4: 96 - 5 = 91.
    m_inquiry[4] = static_cast<std::uint8_t>(m_inquiry.size() - 5);
    PutText(m_inquiry, 8, 8, m_profile.inquiry.vendor, ' ');
    PutText(m_inquiry, 16, 16, m_profile.inquiry.product, ' ');
    PutText(m_inquiry, 32, 4, m_profile.inquiry.revision, ' ');
    PutText(m_inquiry, 36, 20, m_profile.inquiry.vendorSpecific, 0);
    PutText(m_identity, 16, 16, m_profile.identity, 0);

    m_tNow = platform::Now();
    m_tMade = m_tNow;
    if (m_bTrayOpen) {
        m_tTrayOpened = m_tNow;
    }
    // Called with or without a disc; CloseTrayLocked calls it again when a disc is loaded later.
    // In realistic timing the drive reports becoming ready until spinUpMs has passed, otherwise it
    // is ready at once.
    SpinUpLocked(m_tNow);
}

// Without a description in the profile, the name is put together from the inquiry texts with their
// trailing spaces removed and empty parts left out: "VENDOR  ", "UNIT" and "1.00" become "VENDOR
// UNIT 1.00 (emulated)".
std::string CEmulatedDrive::Description() const {
    if (!m_profile.description.empty()) {
        return m_profile.description;
    }
    auto trimmed = [](std::string_view text) {
        const std::size_t end = text.find_last_not_of(' ');
        return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
    };
    std::string text = trimmed(m_profile.inquiry.vendor);
    for (const std::string& part : {m_profile.inquiry.product, m_profile.inquiry.revision}) {
        const std::string value = trimmed(part);
        if (!value.empty()) {
            text += (text.empty() ? "" : " ") + value;
        }
    }
    return text + (text.empty() ? "" : " ") + "(emulated)";
}

ScsiOutcome CEmulatedDrive::Execute(const Cdb& cdb, int direction, std::span<std::uint8_t> data,
                                    std::optional<std::uint32_t> attachment) {
    ScsiOutcome outcome;
    Clock busy{0};
    {
        std::lock_guard lock(m_mutex);
        // Time moves on before the command is looked at, so a tray whose closing time has passed
        // is already shut when the command sees it.
        Advance(platform::Now());
        // A handle from before an unplug stays dead, as a node of a removed device does.
        const bool stale = attachment && *attachment != m_nAttachGeneration;
        outcome = stale ? ScsiOutcome::Refuse(ENODEV, "emulated: drive detached")
                        : ExecuteLocked(cdb, direction, data);
        outcome.deviceGone = stale || !m_bAttached;  // both refuse every command
        // Taking the delay and clearing it under the lock charges it to this command alone; the
        // next caller does not sleep for it again.
        busy = std::exchange(m_tBusy, Clock{0});
    }
    // A command that takes the drive a while (a measurement reply) returns that much later;
    // the drive stays free for other callers meanwhile.
    if (busy.count() > 0) {
        platform::Sleep(busy);
    }
    return outcome;
}

ScsiOutcome CEmulatedDrive::ExecuteLocked(const Cdb& cdb, int direction,
                                          std::span<std::uint8_t> data) {
    if (!m_bAttached) {
        return ScsiOutcome::Refuse(ENODEV, "emulated: drive detached");
    }
    const S_TRANSFER transfer = DescribeTransfer(cdb);
    // The direction is checked only when the caller passes a buffer and the command is known to
    // move data, so a call with an empty buffer is accepted with any direction. A mismatch is
    // refused as a transport error and not as sense data, and it neither uses up an override nor
    // clears an attention.
    if (!data.empty() && transfer.phase != EPhase::None) {
        const int expected = transfer.phase == EPhase::In ? platform::SCSI_IOCTL_DATA_IN
                                                          : platform::SCSI_IOCTL_DATA_OUT;
        if (direction != expected) {
            return ScsiOutcome::Refuse(EINVAL, "emulated: transfer direction does not match");
        }
    }

    // Scripted answers stand in for the drive before anything else happens.
    if (std::optional<ScsiOutcome> scripted = ScriptedAnswer(m_overrides, cdb, transfer, data)) {
        return *scripted;
    }
    // Checked after the scripted answers, so a command answered by an override leaves a pending
    // attention for the next one. Checked before the parameter list, so a command that gets the
    // attention has changed nothing and can simply be repeated.
    if (std::optional<ScsiOutcome> attention =
            TakeUnitAttention(cdb, m_bPowerOnAttention, m_bMediumAttention)) {
        return *attention;
    }

    std::span<const std::uint8_t> dataOut;
    if (transfer.phase == EPhase::Out) {
        if (data.size() < transfer.length) {
            return IllegalRequest(0x1A);  // parameter list length error
        }
        // Handlers see exactly the bytes the CDB announces, even when the caller's buffer is
        // larger.
        dataOut = data.first(transfer.length);
    }

    std::span<const std::uint8_t> reply;
    const ScsiOutcome outcome = Dispatch(cdb, dataOut, reply);
    // An error or a command without data-in ends here, so byte patches are neither applied nor
    // counted for it.
    if (!outcome.IsGood() || transfer.phase != EPhase::In) {
        return outcome;
    }

    reply = PatchReply(m_overrides, cdb, reply, m_reply);

    // The shortest of three lengths decides: a 96-byte reply, an allocation length of 36 and a
    // buffer of 64 copy 36 bytes. A short read is not an error.
    const std::size_t count = std::min({reply.size(), std::size_t{transfer.length}, data.size()});
    if (count != 0) {
        std::memcpy(data.data(), reply.data(), count);
    }
    return outcome;
}

// On success, data-in handlers point reply at m_reply or at another member of the drive. The span
// is only good while the lock is held, which is why ExecuteLocked copies from it before returning.
ScsiOutcome CEmulatedDrive::Dispatch(const Cdb& cdb, std::span<const std::uint8_t> dataOut,
                                     std::span<const std::uint8_t>& reply) {
    switch (cdb[0]) {
        case wire::kOpTestUnitReady:
            return TestUnitReady();
        case wire::kOpRequestSense:
            return RequestSense(reply);
        case wire::kOpInquiry:
            return Inquiry(cdb, reply);
        case wire::kOpStartStopUnit:
            return StartStopUnit(cdb);
        case wire::kOpPreventAllowMediumRemoval:
            return PreventAllow(cdb);
        case wire::kOpReadCapacity:
            return ReadCapacity(reply);
        case wire::kOpWriteBuffer:
            return WriteBuffer(cdb, dataOut);
        case wire::kOpReadBuffer:
            return ReadBuffer(cdb, reply);
        case wire::kOpReadTocPmaAtip:
            return ReadToc(cdb, reply);
        case wire::kOpGetConfiguration:
            return GetConfiguration(cdb, reply);
        case wire::kOpReadDiscInformation:
            return ReadDiscInformation(cdb, reply);
        case wire::kOpReadTrackInformation:
            return ReadTrackInformation(cdb, reply);
        case wire::kOpReadDiscStructure:
            return ReadDiscStructure(cdb, reply);
        case wire::kOpSpeedMode:
            return SpeedMode(cdb);
        default:
            return InvalidCommand();
    }
}

// --- Time -------------------------------------------------------------------------------------

void CEmulatedDrive::Advance(Clock now) {
    // Set before anything else because handlers and the tray functions take the time from m_tNow,
    // so one command sees a single moment throughout.
    m_tNow = now;
    FollowPlugTimes(now);
    if (!m_bRealistic) {
        if (m_bTrayOpen && m_profile.timing.trayReturns) {
            CloseTrayLocked(now);  // the user puts the disc back at once
        }
        return;
    }
    if (m_bTrayOpen && m_profile.timing.trayCloseMs != 0 &&
        now >= m_tTrayOpened + Clock{m_profile.timing.trayCloseMs}) {
        // The tray closes at its due time, not at the time of this command. Opened at 1000 ms with
        // trayCloseMs 5000, it closes at 6000; with a spin-up of 4000 the disc is ready at 10000,
        // so a command at 20000 finds it ready. A trayCloseMs of 0 leaves the tray open until it
        // is told to close.
        CloseTrayLocked(m_tTrayOpened + Clock{m_profile.timing.trayCloseMs});
    }
    // Playback needs a closed tray and a disc with a non-empty audio area. The last test also
    // keeps the span used as divisor below from being zero.
    if (!m_profile.timing.playback || !m_profile.realTimeAmbrisaSupported || !m_disc ||
        m_bTrayOpen || !m_layout.hasAudio || m_layout.audioEnd <= m_layout.audioStart) {
        return;
    }
    // Time spent spinning up does not count as playing.
    const Clock from = std::max(m_tPlayedUpTo, m_tReady);
    if (now <= from) {
        return;
    }
    // Sectors at 75 a second; the remainder (in 1/75000 s) carries over to the next command.
    const std::int64_t total = (now - from).count() * 75 + m_nPlayRemainderMs;
    // With commands 100 ms apart, the first adds 7500 and gives 7 sectors with 500 left over; the
    // second reaches 8000 and gives 8 sectors with nothing left. Dropping the remainder would make
    // frequent polling slow the playback down.
    const auto sectors = static_cast<std::uint32_t>(total / 1000);
    m_nPlayRemainderMs = total % 1000;
    m_tPlayedUpTo = now;
    if (sectors == 0) {
        return;
    }
    const std::uint32_t before = m_nPlayPosition;
    m_nPlayPosition += sectors;
    m_counters.transferredSectors += sectors;
    // Counts the multiples of the interval passed in this step, so the result does not depend on
    // how often commands arrive. Going from 5990 to 6010 sectors gives 1 - 0 = 1 error.
    m_counters.errorSectors +=
        m_nPlayPosition / kPlaybackErrorInterval - before / kPlaybackErrorInterval;
    const std::uint32_t span = m_layout.audioEnd - m_layout.audioStart;
    // The 150 turns a logical address into an absolute one (two seconds at 75 sectors). The modulo
    // starts the audio area over when its end is reached.
    m_counters.lastSectorAddress = m_layout.audioStart + 150 + m_nPlayPosition % span;
}

// Playback restarts from the beginning of the audio area, counted from the moment the disc is
// ready, but m_counters keeps its totals across a disc change.
void CEmulatedDrive::SpinUpLocked(Clock from) {
    m_tReady = from + Clock{m_bRealistic ? m_profile.timing.spinUpMs : 0};
    m_tPlayedUpTo = m_tReady;
    m_nPlayRemainderMs = 0;
    m_nPlayPosition = 0;
}

void CEmulatedDrive::OpenTrayLocked() {
    m_bMeasuring = false;
    // Only the first opening sets the time, so a repeated eject does not put off the automatic
    // closing.
    if (!m_bTrayOpen) {
        m_bTrayOpen = true;
        m_tTrayOpened = m_tNow;
    }
}

// Does nothing when the tray is already closed, so a repeated load raises no second unit attention
// and does not restart the spin-up. The time passed in may lie before m_tNow, as it does when
// Advance catches up with an automatic closing.
void CEmulatedDrive::CloseTrayLocked(Clock when) {
    if (!m_bTrayOpen) {
        return;
    }
    m_bTrayOpen = false;
    m_bMeasuring = false;
    m_bCalibrationAsked = false;
    // An empty tray closes silently: there is no new medium to report and nothing to spin up.
    if (m_disc) {
        m_bMediumAttention = true;
        m_nMediaQuery = 0;
        SpinUpLocked(when);
    }
}

// Tests run from the tray to the disc to the spin-up, and the first obstacle is the one reported.
// A result of nullopt also guarantees that m_disc holds a disc, which callers rely on when they
// dereference it.
std::optional<ScsiOutcome> CEmulatedDrive::CheckMediumReady() const {
    if (m_bTrayOpen) {
        return ScsiOutcome::Check(kSenseNotReady, 0x3A, kAscqNoMediumTrayOpen);
    }
    if (!m_disc) {
        return ScsiOutcome::Check(kSenseNotReady, 0x3A, kAscqNoMediumTrayClosed);
    }
    if (m_tNow < m_tReady) {
        return ScsiOutcome::Check(kSenseNotReady, 0x04, 0x01);
    }
    return std::nullopt;
}

// All built replies share m_reply, so starting one destroys the one before. The zero fill lets
// handlers set only the bytes that matter. The length is capped at the buffer size, so a longer
// request yields a shorter span.
std::span<std::uint8_t> CEmulatedDrive::StartReply(std::size_t length) {
    std::span<std::uint8_t> reply = std::span(m_reply).first(std::min(length, m_reply.size()));
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    return reply;
}

// --- Settings ---------------------------------------------------------------------------------

void CEmulatedDrive::ChangeSetting(std::size_t offset, std::uint8_t value, bool save) {
    m_current[offset] = value;
    if (save) {
        m_saved[offset] = value;
    }
}

S_SAVE_LOCK_WAIT CEmulatedDrive::SaveLockWaitNow() const {
    if (!m_bSaveLockBusy) {
        return m_saveLockWait;
    }
    // The lock was held through the whole wait of the last save: one change, one wait (a page
    // writes several saved settings in a row), so this one tries once and says nothing.
    S_SAVE_LOCK_WAIT once;
    once.wait = std::chrono::milliseconds(0);
    return once;
}

void CEmulatedDrive::StoreSavedSettings() {
    if (m_saved == m_written || m_savedPath.empty()) {
        return;
    }
    // Only the bytes this drive changed go into the file: another run may have saved others.
    const SettingsBlock changed = m_saved;
    const SettingsBlock before = m_written;
    SettingsBlock stored = m_written;
    std::string error;
    std::optional<S_SAVE_BUSY> busy;
    const bool ok = UpdateSavedSettings(
        m_savedPath, stored,
        [&](SettingsBlock& block) {
            for (std::size_t i = 0; i < block.size(); ++i) {
                if (changed[i] != before[i]) {
                    block[i] = changed[i];
                }
            }
        },
        error, SaveLockWaitNow(), &busy);
    if (ok) {
        // Support and speed limit stay this drive's own, whatever the file says.
        stored[wire::kSettingSpeedLimit] = changed[wire::kSettingSpeedLimit];
        stored[wire::kSettingRealTimeSupported] = changed[wire::kSettingRealTimeSupported];
        // Bytes another run saved meanwhile are its writes with the save flag: on one real drive
        // they would have changed the current settings too.
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i] != before[i] && changed[i] == before[i]) {
                m_current[i] = stored[i];
            }
        }
        m_saved = stored;
        m_written = stored;
        // Another program may replace the file the moment its lock is let go: the next look
        // reads it again rather than take this write's stamp for the file's.
        m_savedStamp = {};
        m_lastSaveError.clear();
        m_bSaveLockBusy = false;
    } else {
        // m_saved and m_written are left as they are, so they still differ and the next
        // StoreSavedSettings call tries the same change again. The command itself still succeeds;
        // the failure is reported through TakeSaveFailures.
        m_lastSaveError = error;
        m_bSaveLockBusy = busy.has_value();
        m_saveFailures.push_back({Letter(), error, std::move(busy)});
        // Set after the entry is in the list. HasSaveFailures reads the flag without the mutex,
        // and its acquire load pairs with this release.
        m_bSaveFailed.store(true, std::memory_order_release);
    }
}

ScsiOutcome CEmulatedDrive::WriteFeaturePage(std::span<const std::uint8_t> page) {
    // Bytes beyond the end of a short page read as 0, so a page may leave out trailing fields,
    // such as the save flag, and have them taken as off.
    auto at = [&](std::size_t i) -> std::uint8_t { return i < page.size() ? page[i] : 0; };
    // An empty parameter list ends here too, since all_of is true for an empty range.
    if (std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; })) {
        return ScsiOutcome::Good();  // the zero block sent ahead of a page
    }
    const std::uint8_t code = at(wire::kPageCode);
    // Only the Ambrisa page carries a non-zero marker; for the other pages the marker byte must be
    // 0.
    if (at(wire::kPageMarker) != (code == wire::kPageAmbrisa ? wire::kPageAmbrisaMarker : 0x00)) {
        return InvalidParameter();
    }
    const bool on = at(wire::kPageFields) != 0;
    switch (code) {
        case wire::kPageAmbrisa: {
            const bool save = at(wire::kAmbrisaSave) != 0;
            ChangeSetting(wire::kSettingAmbrisaOn, Flag(on), save);
            // Switching the feature off also clears its parameter, whatever the page holds in that
            // field.
            ChangeSetting(wire::kSettingAmbrisaParameter, on ? at(wire::kAmbrisaParameterA) : 0,
                          save);
            // On a drive without real-time support the field is ignored rather than refused, and
            // the rest of the page still takes effect.
            if (m_profile.realTimeAmbrisaSupported) {
                ChangeSetting(wire::kSettingRealTimeAmbrisa, Flag(at(wire::kAmbrisaRealTime) != 0),
                              save);
            }
            break;
        }
        case wire::kPageHighSpeedDataRead:
            ChangeSetting(wire::kSettingHighSpeedDataRead, Flag(on), at(3) != 0);
            break;
        case wire::kPageWriteModes:
            // Both modes are checked before either is changed, so a refused page leaves neither
            // half applied.
            if (at(2) > wire::kHighestWriteMode || at(3) > wire::kHighestWriteMode) {
                return InvalidParameter();
            }
            ChangeSetting(wire::kSettingBdWriteMode, at(2), at(4) != 0);
            ChangeSetting(wire::kSettingDvdWriteMode, at(3), at(4) != 0);
            break;
        case wire::kPagePeakPowerReducer:
            ChangeSetting(wire::kSettingPeakPowerReducer, Flag(on), at(3) != 0);
            break;
        case wire::kPageSmoothTrayLoading:
            ChangeSetting(wire::kSettingSmoothTrayLoading, Flag(on), at(3) != 0);
            break;
        case wire::kPageLedOff:
            ChangeSetting(wire::kSettingLedOff, Flag(on), at(3) != 0);
            break;
        case wire::kPageBdrHighSpeed:
            ChangeSetting(wire::kSettingBdrHighSpeed, Flag(on), at(3) != 0);
            break;
        default:
            return InvalidParameter();
    }
    // Runs once, after the whole page has been applied, so a page that changes several saved
    // settings costs one file update. Without a saved change it returns without touching the file.
    StoreSavedSettings();
    return ScsiOutcome::Good();
}

ScsiOutcome CEmulatedDrive::SpeedMode(const Cdb& cdb) {
    if (cdb[wire::kSpeedModeMarkerByte] != wire::kSpeedModeMarker) {
        return ScsiOutcome::Good();  // standard SET CD SPEED: the drive picks its own speed
    }
    const std::uint8_t mode = cdb[wire::kSpeedModeByte];
    // The apply bit must be set and the reserved bits clear; otherwise the command is refused
    // before any setting changes.
    if ((mode & wire::kSpeedModeApply) == 0 || (mode & wire::kSpeedModeReserved) != 0) {
        return InvalidField();
    }
    // What others have saved is taken in first, so that this command's own change goes on top of
    // it and is not overwritten by it.
    SyncSavedSettingsLocked();
    ChangeSetting(wire::kSettingReadingMode, mode & wire::kSpeedModeCodeMask,
                  (mode & wire::kSpeedModeSave) != 0);
    StoreSavedSettings();
    return ScsiOutcome::Good();
}

// --- Identification and vendor buffers ----------------------------------------------------------

ScsiOutcome CEmulatedDrive::Inquiry(const Cdb& cdb, std::span<const std::uint8_t>& reply) {
    // Bit 0 asks for vital product data. Without it, byte 2 must be 0, because a page code has no
    // meaning for the standard reply.
    if ((cdb[1] & 0x01) == 0) {
        if (cdb[2] != 0) {
            return InvalidField();
        }
        reply = m_inquiry;
        return ScsiOutcome::Good();
    }
    // Vital product data: the list of pages and the unit serial number.
    if (cdb[2] == 0x00) {
        // Four header bytes and a list of two page codes: 0x00, already there from the zero fill,
        // and 0x80.
        std::span<std::uint8_t> page = StartReply(6);
        page[0] = 0x05;
        page[3] = 2;
        page[5] = 0x80;
        reply = page;
        return ScsiOutcome::Good();
    }
    if (cdb[2] == 0x80) {
        // The drive letter makes the serial differ between drives with different letters. With
        // letter D it is "EMULATED-D", 10 characters, so the page is 14 bytes long and byte 3
        // holds 10.
        const std::string serial = std::string("EMULATED-") + m_profile.letter;
        std::span<std::uint8_t> page = StartReply(4 + serial.size());
        page[0] = 0x05;
        page[1] = 0x80;
        page[3] = static_cast<std::uint8_t>(serial.size());
        PutText(page, 4, serial.size(), serial, ' ');
        reply = page;
        return ScsiOutcome::Good();
    }
    return InvalidField();
}

// The pending condition is returned as data and the command itself succeeds. TakeUnitAttention
// lets this command pass, so an attention is reported and cleared here, in the same order. A
// medium that is not ready is only reported and stays so until its cause is gone.
ScsiOutcome CEmulatedDrive::RequestSense(std::span<const std::uint8_t>& reply) {
    ScsiOutcome pending = ScsiOutcome::Good();
    if (m_bPowerOnAttention) {
        m_bPowerOnAttention = false;
        pending = ScsiOutcome::Check(kSenseUnitAttention, 0x29, 0x00);
    } else if (m_bMediumAttention) {
        m_bMediumAttention = false;
        pending = ScsiOutcome::Check(kSenseUnitAttention, 0x28, 0x00);
    } else if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
        pending = *notReady;
    }
    std::span<std::uint8_t> sense = StartReply(platform::kSenseLength);
    std::copy(pending.sense.begin(), pending.sense.end(), sense.begin());
    // Written after the copy so that the header is valid even when nothing is pending: 0x70 marks
    // current errors in fixed format, and 10 further bytes after byte 7 make 18 in all.
    sense[0] = 0x70;
    sense[7] = 10;
    reply = sense;
    return ScsiOutcome::Good();
}

ScsiOutcome CEmulatedDrive::TestUnitReady() {
    return CheckMediumReady().value_or(ScsiOutcome::Good());
}

ScsiOutcome CEmulatedDrive::ReadBuffer(const Cdb& cdb, std::span<const std::uint8_t>& reply) {
    const std::uint8_t mode = cdb[1] & 0x1F;
    const std::uint8_t buffer = cdb[2];
    // Measurement and calibration come first because the measurement buffer has an offset of its
    // own, which the zero-offset test for the remaining buffers would refuse.
    if (buffer == wire::kBufferMeasurement) {
        if (mode != wire::kBufferModeData || ReadBe24(cdb, 3) != wire::kMeasurementBufferOffset) {
            return InvalidField();
        }
        return ReadMeasurement(reply);
    }
    if (buffer == wire::kBufferCalibration) {
        if (mode != wire::kBufferModeData || ReadBe24(cdb, 3) != 0) {
            return InvalidField();
        }
        return ReadCalibration(reply);
    }
    if (ReadBe24(cdb, 3) != 0) {
        return InvalidField();
    }
    switch (buffer) {
        case wire::kBufferSettings:
            if (mode != wire::kBufferModeVendor) {
                return InvalidField();
            }
            // Read in again before replying, so that settings saved by another process show up in
            // this reply.
            SyncSavedSettingsLocked();
            reply = m_current;
            return ScsiOutcome::Good();
        case wire::kBufferIdentity:
            if (mode != wire::kBufferModeData) {
                return InvalidField();
            }
            reply = m_identity;
            return ScsiOutcome::Good();
        case wire::kBufferCounters: {
            if (mode != wire::kBufferModeData) {
                return InvalidField();
            }
            std::span<std::uint8_t> block = StartReply(wire::kCountersLength);
            WriteBe32(block, wire::kCountersErrorSectors, m_counters.errorSectors);
            WriteBe32(block, wire::kCountersTransferredSectors, m_counters.transferredSectors);
            WriteBe32(block, wire::kCountersLastSectorAddress, m_counters.lastSectorAddress);
            reply = block;
            return ScsiOutcome::Good();
        }
        case wire::kBufferMediaQuery: {
            if (mode != wire::kBufferModeData) {
                return InvalidField();
            }
            std::span<std::uint8_t> block = StartReply(wire::kMediaQueryLength);
            block[0] = wire::kMediaQueryTag;
            // The last request written to this buffer selects the reply. After an inspection
            // request the state is returned even with no disc or an open tray; otherwise, and also
            // when nothing was asked yet, the reply is the disc type and needs a ready medium.
            if (m_nMediaQuery == wire::kMediaQueryInspection) {
                block[1] = wire::kMediaQueryInspection;
                block[wire::kMediaQueryState] = m_nInspectionState;
                reply = block;
                return ScsiOutcome::Good();
            }
            if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
                return *notReady;
            }
            const std::uint16_t code = DiscTypeCode(*m_disc);
            block[1] = wire::kMediaQueryType;
            // Low byte first, unlike the big-endian fields of the other replies: a code of 0x1234
            // is sent as 0x34, 0x12.
            block[wire::kMediaQueryCodeLow] = static_cast<std::uint8_t>(code);
            block[wire::kMediaQueryCodeHigh] = static_cast<std::uint8_t>(code >> 8);
            reply = block;
            return ScsiOutcome::Good();
        }
        default:
            return InvalidField();
    }
}

// Takes the same path as ReadBuffer: the mode is the low five bits of byte 1, and the two buffers
// of the CD check are handled before the others are held to offset 0.
ScsiOutcome CEmulatedDrive::WriteBuffer(const Cdb& cdb, std::span<const std::uint8_t> dataOut) {
    const std::uint8_t mode = cdb[1] & 0x1F;
    const std::uint8_t buffer = cdb[2];
    if (buffer == wire::kBufferMeasurement) {
        if (mode != wire::kBufferModeData || ReadBe24(cdb, 3) != wire::kMeasurementBufferOffset) {
            return InvalidField();
        }
        return WriteMeasurementControl(dataOut);
    }
    if (buffer == wire::kBufferCalibration) {
        if (mode != wire::kBufferModeData || ReadBe24(cdb, 3) != 0) {
            return InvalidField();
        }
        return WriteCalibration(dataOut);
    }
    if (ReadBe24(cdb, 3) != 0) {
        return InvalidField();
    }
    switch (buffer) {
        case wire::kBufferFeaturePage:
            if (mode != wire::kBufferModeVendor || dataOut.size() > wire::kSettingsBlockSize) {
                return InvalidField();
            }
            SyncSavedSettingsLocked();
            return WriteFeaturePage(dataOut);
        case wire::kBufferCounters:
            // Writing this buffer with no data resets the counters; a write that carries data is
            // refused, so they cannot be set to chosen values this way.
            if (mode != wire::kBufferModeData || !dataOut.empty()) {
                return InvalidField();
            }
            m_counters = {};
            return ScsiOutcome::Good();
        case wire::kBufferMediaQuery:
            // The lower limit of 2 is what lets WriteMediaQuery read the tag and the request byte
            // without checking the size again.
            if (mode != wire::kBufferModeData || dataOut.size() < 2 ||
                dataOut.size() > wire::kMediaQueryLength) {
                return InvalidField();
            }
            return WriteMediaQuery(dataOut);
        default:
            return InvalidField();
    }
}

ScsiOutcome CEmulatedDrive::WriteMediaQuery(std::span<const std::uint8_t> request) {
    if (request[0] != wire::kMediaQueryTag) {
        return InvalidParameter();
    }
    if (request[1] == wire::kMediaQueryType) {
        m_nMediaQuery = wire::kMediaQueryType;
        return ScsiOutcome::Good();
    }
    if (request[1] == wire::kMediaQueryInspection) {
        // A request too short to hold the state byte counts as state 0.
        const std::uint8_t state =
            request.size() > wire::kMediaQueryState ? request[wire::kMediaQueryState] : 0;
        // Checked before anything is stored, so a refused request keeps the earlier query and
        // state.
        if (state > wire::kInspectionFinished) {
            return InvalidParameter();
        }
        m_nMediaQuery = wire::kMediaQueryInspection;
        m_nInspectionState = state;
        if (state != wire::kInspectionMeasuring) {
            m_bMeasuring = false;  // preparing or finished: no measurement runs
        }
        return ScsiOutcome::Good();
    }
    return InvalidParameter();
}

// --- Tray -------------------------------------------------------------------------------------

ScsiOutcome CEmulatedDrive::StartStopUnit(const Cdb& cdb) {
    const bool start = (cdb[4] & wire::kStartStopStart) != 0;
    const bool loadEject = (cdb[4] & wire::kStartStopLoadEject) != 0;
    // A power condition takes precedence: the start and load/eject bits are then ignored, and the
    // tray does not move.
    if ((cdb[4] & 0xF0) != 0) {
        return ScsiOutcome::Good();  // power condition change: nothing to emulate
    }
    if (loadEject && !start) {
        // The lock stops only this eject command. Loading is still allowed, and the tray's
        // automatic closing does not look at it.
        if (m_bPrevented) {
            return IllegalRequest(0x53, 0x02);  // medium removal prevented
        }
        OpenTrayLocked();
        return ScsiOutcome::Good();
    }
    if (loadEject && start) {
        CloseTrayLocked(m_tNow);
        return ScsiOutcome::Good();
    }
    if (start) {
        // These are the two cases in which CheckMediumReady is certain to return a sense, so the
        // dereference is valid. A disc that is still spinning up is not an error here, as the
        // start has been accepted.
        if (m_bTrayOpen || !m_disc) {
            return *CheckMediumReady();
        }
    }
    return ScsiOutcome::Good();
}

ScsiOutcome CEmulatedDrive::PreventAllow(const Cdb& cdb) {
    // Only the lowest bit counts. The state lasts until another such command or other code of the
    // drive changes it; opening or closing the tray here leaves it alone.
    m_bPrevented = (cdb[4] & 0x01) != 0;
    return ScsiOutcome::Good();
}

}  // namespace emu
