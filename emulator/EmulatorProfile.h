// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records that describe emulated drives: what a profile file holds once it is read, what the
// built-in default holds, and how a profile file is read and checked.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/DriveWire.h"

namespace emu {

using SettingsBlock = std::array<std::uint8_t, wire::kSettingsBlockSize>;

enum class EMediaKind : std::uint8_t {
    CdRom,  // pressed CD, data or audio (tracks decide)
    CdR,
    CdRw,
    DvdRom,
    DvdR,
    DvdRw,
    DvdPlusR,
    DvdPlusRw,
    DvdRam,
    BdRom,
    BdR,
    BdRe,
};

// Disc status of READ DISC INFORMATION byte 2 bits 0-1.
enum class ERecordingStatus : std::uint8_t { Blank = 0, Incomplete = 1, Complete = 2, Other = 3 };

enum class ETimingMode : std::uint8_t { Realistic, Instant };

// Minutes, seconds and frames (75 frames a second).
struct S_MSF {
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    bool operator==(const S_MSF&) const = default;
};

// Control nibble bits of a track (Q channel).
inline constexpr std::uint8_t kControlPreEmphasis = 0x01;
inline constexpr std::uint8_t kControlCopyPermitted = 0x02;
inline constexpr std::uint8_t kControlDataTrack = 0x04;
inline constexpr std::uint8_t kControlFourChannel = 0x08;

// One recorded track. Tracks are numbered from S_EMULATED_DISC::firstTrack in table order.
struct S_EMULATED_TRACK {
    std::uint16_t session = 1;
    std::uint32_t start = 0;   // first LBA
    std::uint32_t length = 0;  // sectors
    std::uint8_t control = 0;  // 0/1/2/3 audio, 4..7 data
    bool operator==(const S_EMULATED_TRACK&) const = default;
};

struct S_SENSE_CODE {
    std::uint8_t key = 0;  // the whole sense byte 2: the key, and FILEMARK / EOM / ILI above it
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    bool operator==(const S_SENSE_CODE&) const = default;
};

// What the measurement replies of the CD check (buffer 0xE6) report where they cover a defect.
// Where: an LBA range, or a radius range in mm on the disc's own geometry. A reply over several
// defects carries the highest of each value; counts that a defect does not give stay at the
// clean disc's values.
struct S_MEASUREMENT_DEFECT {
    bool byRadius = false;
    std::uint32_t firstLba = 0;  // inclusive
    std::uint32_t lastLba = 0;   // inclusive
    double fromRadius = 0.0;     // mm, inclusive
    double toRadius = 0.0;
    std::uint16_t primaryCount = 0;
    std::uint16_t secondaryCount = 0;
    std::optional<std::uint16_t> metricX;  // 0xFFFF: not available
    std::optional<std::uint16_t> metricY;
    bool position = true;  // false: the replies carry no position field
    bool operator==(const S_MEASUREMENT_DEFECT&) const = default;
};

// A measurement reply that fails: every poll whose measured sectors include lba fails with
// sense, times times (then it is spent; -1 for ever).
struct S_MEASUREMENT_FAILURE {
    std::uint32_t lba = 0;
    int times = -1;
    S_SENSE_CODE sense{0x03, 0x11, 0x00};  // MEDIUM ERROR, unrecovered read error
    bool operator==(const S_MEASUREMENT_FAILURE&) const = default;
};

// How the drive measures a CD. The calibration figures (buffer 0xE0) describe the disc's
// geometry: F1 x F2 is the area in mm^2 the spiral covers in one second (1.68 for the usual
// disc), so the coefficient the check calibrates matches the addresses the drive reports.
struct S_DISC_MEASUREMENT {
    double f1 = 1.2;                      // sent as f1 x 16384, rounded
    double f2 = 1.4;                      // sent as f2 x 8192, rounded
    std::uint32_t sectorsPerReply = 150;  // sectors each reply moves on
    bool calibrationFails = false;        // every calibration reply fails (04/09/02)
    std::vector<S_MEASUREMENT_DEFECT> defects;
    std::vector<S_MEASUREMENT_FAILURE> failures;
    bool operator==(const S_DISC_MEASUREMENT&) const = default;
};

// Typical counts of the three defect levels: light (primary count 40), medium (secondary count
// 6) and heavy (secondary count 24).
S_MEASUREMENT_DEFECT DefectAtRadius(double fromRadius, double toRadius, int level);
S_MEASUREMENT_DEFECT DefectAtLba(std::uint32_t firstLba, std::uint32_t lastLba, int level);

// The disc in an emulated drive. Add fields here for further per-disc data; the parser reads
// them from the "disc" object.
struct S_EMULATED_DISC {
    EMediaKind kind = EMediaKind::CdRom;
    std::uint8_t layers = 1;  // 1..4 as the medium allows
    ERecordingStatus status = ERecordingStatus::Complete;
    bool writeProtected = false;
    bool restrictedOverwrite = false;  // CD-RW, DVD-RW: feature 0x0026 current (DVD-RW profile 13h)
    std::string mediaId;               // DVD-R 12, DVD+R 11, BD 9, DVD-RAM and other DVD 32 chars
    S_MSF atipLeadIn{97, 26, 66};      // CD-R, CD-RW only
    S_MSF atipLeadOut{79, 59, 74};
    std::uint8_t firstTrack = 1;
    std::vector<S_EMULATED_TRACK> tracks;   // empty: one data track (or none when blank)
    std::optional<std::uint16_t> typeCode;  // replaces the 0xE1 code of the medium
    std::uint32_t capacity = 0;             // sectors; 0: the medium's usual capacity
    S_DISC_MEASUREMENT measurement;         // CDs: what the CD check measures
    bool operator==(const S_EMULATED_DISC&) const = default;
};

// INQUIRY text fields, padded with blanks to their width on the wire.
struct S_INQUIRY_TEXT {
    std::string vendor;          // bytes 8..15
    std::string product;         // bytes 16..31
    std::string revision;        // bytes 32..35
    std::string vendorSpecific;  // bytes 36..55
    bool operator==(const S_INQUIRY_TEXT&) const = default;
};

// Real-time read-recovery counters of buffer 0xF5.
struct S_AMBRISA_COUNTERS {
    std::uint32_t errorSectors = 0;
    std::uint32_t transferredSectors = 0;
    std::uint32_t lastSectorAddress = 0;  // 1/75 s frames
    bool operator==(const S_AMBRISA_COUNTERS&) const = default;
};

struct S_EMULATOR_TIMING {
    ETimingMode mode = ETimingMode::Realistic;
    std::uint32_t spinUpMs = 1500;      // a loaded disc reports 04/01 this long
    std::uint32_t trayCloseMs = 4000;   // an open tray closes by itself after this long
    bool playback = true;               // an audio CD's counters advance while it is loaded
    std::uint32_t measureReplyMs = 20;  // each measurement reply of the CD check takes this long
    bool trayReturns = false;           // instant timing: an open tray closes at the next command
    bool operator==(const S_EMULATOR_TIMING&) const = default;
};

struct S_BYTE_PATCH {
    std::uint16_t offset = 0;
    std::uint8_t value = 0;
    bool operator==(const S_BYTE_PATCH&) const = default;
};

// A scripted answer for commands whose CDB starts with cdbPrefix. Exactly one action:
// fail with sense, refuse at the transport, replace the reply data, or patch reply bytes.
struct S_REPLY_OVERRIDE {
    std::vector<std::uint8_t> cdbPrefix;
    std::optional<S_SENSE_CODE> sense;              // CHECK CONDITION, the command does nothing
    bool refuse = false;                            // refused like a failed SG_IO request
    std::optional<std::vector<std::uint8_t>> data;  // GOOD with these reply bytes, nothing else
    std::vector<S_BYTE_PATCH> bytes;                // patched into a GOOD data-in reply
    int times = -1;                                 // applications left; -1 for ever
    int skip = 0;  // matching commands (for bytes: GOOD replies) passed on before it applies
    bool operator==(const S_REPLY_OVERRIDE&) const = default;
};

// Scripted answers for tests: fail with sense, refuse, reply with data, patch reply bytes.
S_REPLY_OVERRIDE FailWith(std::vector<std::uint8_t> cdbPrefix, S_SENSE_CODE sense, int times = -1);
S_REPLY_OVERRIDE RefuseCommand(std::vector<std::uint8_t> cdbPrefix, int times = -1);
S_REPLY_OVERRIDE ReplyWith(std::vector<std::uint8_t> cdbPrefix, std::vector<std::uint8_t> data,
                           int times = -1);
S_REPLY_OVERRIDE PatchReply(std::vector<std::uint8_t> cdbPrefix, std::vector<S_BYTE_PATCH> bytes,
                            int times = -1);

// Token of a saved-settings file name kept in the user's state folder.
inline constexpr std::string_view kStateFilePrefix = "state:";

struct S_EMULATED_DRIVE_PROFILE {
    char letter = 'D';
    std::string family = "VKD-M07";
    std::string identity = "KPW 3300HX64";  // READ BUFFER 0xF1 bytes 16..31
    S_INQUIRY_TEXT inquiry;
    std::string description;  // listing text; empty: built from the INQUIRY text
    bool realTimeAmbrisaSupported = true;
    SettingsBlock settings{};  // factory settings block (byte 29 follows the flag above)
    S_AMBRISA_COUNTERS counters;
    std::optional<S_EMULATED_DISC> disc;
    bool trayOpen = false;
    S_EMULATOR_TIMING timing;
    std::vector<S_REPLY_OVERRIDE> overrides;
    // Where the drive keeps its saved settings: empty for nowhere (memory only), "state:NAME"
    // for NAME in $XDG_STATE_HOME/halvern-drive/ (or ~/.local/state/halvern-drive/), or an
    // absolute path.
    std::string savedSettingsFile;
    // The drive answers the probe for an exclusive holder as one a disc writer holds.
    bool heldByAnotherProgram = false;
    // Names the drive's lock between processes when it has no saved-settings file (the
    // profile's path and the letter); empty: the drive is locked within its process only.
    std::string lockKey;
    // The drive is unplugged this long after the program starts (after the drive was made) and
    // plugged back at replugAfterMs, when that is given: meanwhile it answers as a device that
    // is gone. Plugged back, it powers up again and its earlier handles stay dead.
    std::optional<std::uint32_t> unplugAfterMs;
    std::optional<std::uint32_t> replugAfterMs;
    bool operator==(const S_EMULATED_DRIVE_PROFILE&) const = default;
};

struct S_EMULATOR_PROFILE {
    std::vector<S_EMULATED_DRIVE_PROFILE> drives;
    bool operator==(const S_EMULATOR_PROFILE&) const = default;
};

// Outcome of reading a profile: the profile, or one message "FILE: KEY: REASON".
struct S_PROFILE_LOAD {
    std::optional<S_EMULATOR_PROFILE> profile;
    std::string error;
    explicit operator bool() const { return profile.has_value(); }
};

// Factory settings block with the values a new drive ships with: Quiet Mode, Ambrisa Master
// Mode, smooth tray loading on, everything else off.
SettingsBlock DefaultSettingsBlock(bool realTimeSupported);

// The INQUIRY text of a drive family ("HALVERN ", "BD-RE  <family>", "1.00").
S_INQUIRY_TEXT DefaultInquiryText(std::string_view family);

// An audio CD of the given track lengths (sectors), one session, tracks back to back.
S_EMULATED_DISC MakeAudioCd(const std::vector<std::uint32_t>& trackLengths);
// A disc of a kind with one data track over its capacity (none when blank).
S_EMULATED_DISC MakeDisc(EMediaKind kind, std::uint8_t layers = 1,
                         ERecordingStatus status = ERecordingStatus::Complete);

// Drive D (VKD-M07, audio CD) and drive E (VKD-M09, recorded BD-R); realistic timing; saved
// settings in the user's state folder.
S_EMULATOR_PROFILE BuiltInProfile();
// The built-in pair with instant timing and no saved-settings file, for tests, benchmarks and
// tools that must not wait for the drive or keep anything on disk.
S_EMULATOR_PROFILE InstantBuiltInProfile();

// Reads and checks a profile file. Relative saved-settings paths are taken from the file's
// folder. Never throws.
S_PROFILE_LOAD LoadProfile(const std::filesystem::path& path);
// The same for profile text; sourceName stands for the file in messages.
S_PROFILE_LOAD ParseProfile(std::string_view text, const std::string& sourceName,
                            const std::filesystem::path& baseFolder);

// The profile of the --emulate[=PROFILE] option: the built-in one for an empty value, else the
// file it names.
S_PROFILE_LOAD ProfileForArgument(std::string_view value);

// Checks a disc record: empty when sound, else "key: reason" relative to the disc object.
std::string CheckDisc(const S_EMULATED_DISC& disc);

// Media kind names as profiles spell them ("CD-ROM", "DVD+R", "BD-RE", ...).
std::string_view MediaKindName(EMediaKind kind);
std::optional<EMediaKind> MediaKindFromName(std::string_view name);

}  // namespace emu
