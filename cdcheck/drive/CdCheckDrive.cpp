// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/drive/CdCheckDrive.h"

#include <algorithm>
#include <span>

#include "drive/DiscQueries.h"
#include "drive/ScsiDevice.h"
#include "platform/scsi/BigEndian.h"

namespace {

using platform::ReadBe16;
using platform::ReadBe32;
using platform::WriteBe32;
using namespace wire;

// Turns the steps of a CD check into drive commands: tray control, the track table, the
// calibration probe and the measurement itself. Requests are built in the device's output buffer
// and replies land in its input buffer, each used from its start, so a reply lasts only until the
// next one and its values are copied out at once. Outgoing blocks are zeroed before their fields
// are set. Failure is reported as false, with no retry here.
constexpr std::size_t kConfigurationLength = 256;
constexpr std::size_t kAtipLength = 256;
constexpr std::size_t kDiscInformationLength = 34;
constexpr std::size_t kTrackInformationLength = 36;

// The calibration and measurement buffers: 32-byte blocks (0x20), a 64-byte reply (0x40).
constexpr platform::Cdb kWriteCalibrationCdb = MakeCdb(
    {kOpWriteBuffer, kBufferModeData, kBufferCalibration, 0, 0, 0, 0, 0, kCalibrationLength});
constexpr platform::Cdb kReadCalibrationCdb = MakeCdb(
    {kOpReadBuffer, kBufferModeData, kBufferCalibration, 0, 0, 0, 0, 0, kCalibrationLength});
// This command and the read below name the same buffer and offset: writing hands over a control
// block, reading fetches a sample, each with its own length.
constexpr platform::Cdb kWriteMeasurementCdb =
    MakeCdb({kOpWriteBuffer, kBufferModeData, kBufferMeasurement, kMeasurementBufferOffsetHigh, 0,
             0, 0, 0, kControlLength});
constexpr platform::Cdb kReadMeasurementCdb =
    MakeCdb({kOpReadBuffer, kBufferModeData, kBufferMeasurement, kMeasurementBufferOffsetHigh, 0, 0,
             0, 0, kSampleLength});

bool Send(ScsiDevice& device, const platform::Cdb& cdb, int direction,
          std::span<std::uint8_t> data) {
    return SendCdb(device, cdb, direction, data);
}

// A view into the device's buffer, neither copied nor cleared. The length must not exceed the
// buffer, since first() does not have to check it.
std::span<std::uint8_t> InBuffer(ScsiDevice& device, std::size_t length) {
    return std::span(GetCommandBuffers(device).inBuffer).first(length);
}

std::span<std::uint8_t> OutBuffer(ScsiDevice& device, std::size_t length) {
    return std::span(GetCommandBuffers(device).outBuffer).first(length);
}

}  // namespace

// One table for the whole process, built on the first call. Only that construction is guarded by
// the language; ordering later reads and writes is up to the callers.
AudioTrackTable& GetAudioTrackTable() {
    static AudioTrackTable table;
    return table;
}

bool EjectTray(ScsiDevice& device) {
    // The command moves no data, hence the unspecified direction and the empty span.
    return Send(device, MakeCdb({kOpStartStopUnit, 0x00, 0x00, 0x00, kStartStopLoadEject}),
                platform::SCSI_IOCTL_DATA_UNSPECIFIED, {});
}

bool LockTray(ScsiDevice& device) {
    return PreventAllowMediumRemoval(device, 1);
}

bool UnlockTray(ScsiDevice& device) {
    return PreventAllowMediumRemoval(device, 0);
}

bool SetInspectionState(ScsiDevice& device, EInspectionState state) {
    const std::span<std::uint8_t> block = OutBuffer(device, kMediaQueryLength);
    // The buffer still holds whatever the previous command put there, and stray bytes would be
    // sent along.
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    block[0] = kMediaQueryTag;
    block[1] = kMediaQueryInspection;
    block[kMediaQueryState] = state;
    return WriteMediaQuery(device, block);
}

// Checks the disc type first, then asks for each track in turn. True means the range from
// firstTrack to lastTrack is usable, and it may be empty. On false the table may already be partly
// overwritten, so its contents must not be used.
bool ReadAudioTrackTable(ScsiDevice& device, AudioTrackTable& table,
                         const std::atomic<std::uint8_t>& cancel) {
    // Only a pressed CD will do; a failed query is judged by what the buffer then holds.
    const std::span<std::uint8_t> configuration = InBuffer(device, kConfigurationLength);
    ReadConfiguration(device, 0, configuration);
    if (ReadBe16(configuration, kConfigurationCurrentProfile) != kProfileCdRom) {
        return false;
    }
    // A readable ATIP means a recordable disc.
    if (ReadAtip(device, InBuffer(device, kAtipLength))) {
        return false;
    }
    const std::span<std::uint8_t> information = InBuffer(device, kDiscInformationLength);
    if (!ReadDiscInformation(device, information)) {
        return false;  // the table would be a stale one
    }
    // Copied out now because the track queries below write over the same buffer.
    const std::uint8_t firstTrack = information[3];
    const std::uint8_t lastTrack = information[6];
    // A last track of 0 passes here and is caught below as an empty range. The upper limit also
    // keeps the index into entries within bounds.
    if (firstTrack == 0 || firstTrack > kHighestTrackNumber || lastTrack > kHighestTrackNumber) {
        return false;  // no CD has a track 0; beyond the table (and beyond any CD)
    }
    table.firstTrack = firstTrack;
    table.lastTrack = lastTrack;
    if (lastTrack < firstTrack) {
        return true;  // nothing to measure
    }
    for (int n = firstTrack; n <= lastTrack; ++n) {
        // Polled before each track, so a cancel waits for at most one command. Relaxed order is
        // enough because the flag announces no other data.
        if (cancel.load(std::memory_order_relaxed) != 0) {
            return false;
        }
        const std::span<std::uint8_t> track = InBuffer(device, kTrackInformationLength);
        const platform::Cdb cdb =
            MakeCdb({kOpReadTrackInformation, kTrackAddressIsTrackNumber, 0, 0, 0,
                     static_cast<std::uint8_t>(n), 0, 0, kTrackInformationLength});
        if (!Send(device, cdb, platform::SCSI_IOCTL_DATA_IN, track)) {
            return false;
        }
        // Byte 3 is the session number. With tracks 1 to 12 and track 12 in session 2, lastTrack
        // becomes 11 and entries 1 to 11 stay valid. If the very first track is outside session 1,
        // the range comes out empty.
        if (track[3] != 1) {
            table.lastTrack = static_cast<std::uint8_t>(n - 1);  // only session 1 is measured
            return true;
        }
        // Entries are indexed by the track number itself, not by its distance from firstTrack.
        AudioTrackEntry& entry = table.entries[static_cast<std::size_t>(n)];
        entry.start = ReadBe32(track, 8);
        // The end is inclusive: start 1000 and length 500 give 1499.
        entry.end = entry.start + ReadBe32(track, 24) - 1;
        entry.trackMode = track[5] & 0x0F;
        // Pre-emphasis and the copy bit are fine; a data or four-channel track is not audio.
        const std::uint8_t kind = entry.trackMode & 0x0D;
        // The mask drops bit 1, the copy bit. Mode 3 becomes 1 and passes, while 4 (data) and 8
        // (four channels) remain and are refused. A single such track in session 1 rejects the
        // whole disc.
        if (kind != 0 && kind != 1) {
            return false;
        }
    }
    return true;
}

// Works in two steps: the address is written to the calibration buffer, then the same buffer is
// read back for the two figures. The write has to come first, as it says which address is asked
// about. On failure f1 and f2 keep their old values.
bool ProbeDiscGeometry(ScsiDevice& device, std::uint32_t driveAddress, double& f1, double& f2) {
    const std::span<std::uint8_t> block = OutBuffer(device, kCalibrationLength);
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    block[0] = kCalibrationTag0;
    block[1] = kCalibrationTag1;
    WriteBe32(block, kCalibrationAddress, driveAddress);
    block[kCalibrationRequest] = kCalibrationRequestValue;
    if (!Send(device, kWriteCalibrationCdb, platform::SCSI_IOCTL_DATA_OUT, block)) {
        return false;
    }
    const std::span<std::uint8_t> reply = InBuffer(device, kCalibrationLength);
    // Cleared so that a reply shorter than asked for leaves zeros behind, not bytes of an earlier
    // reply.
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    if (!Send(device, kReadCalibrationCdb, platform::SCSI_IOCTL_DATA_IN, reply)) {
        return false;
    }
    // The cast comes before the division, so the fraction is kept.
    f1 = static_cast<double>(ReadBe32(reply, kCalibrationFigure1)) / kCalibrationFigure1Scale;
    f2 = static_cast<double>(ReadBe32(reply, kCalibrationFigure2)) / kCalibrationFigure2Scale;
    return true;
}

// Every action uses this one block layout, so both addresses are filled in whatever the action is.
// Only the low 16 bits of the calibration address fit its field.
bool WriteMeasurementControl(ScsiDevice& device, EMeasurementAction action,
                             std::uint32_t driveAddress, std::uint16_t calibrationAddressLow16) {
    const std::span<std::uint8_t> block = OutBuffer(device, kControlLength);
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    block[0] = kControlTag0;
    block[1] = kControlTag1;
    block[kControlAction] = action;
    WriteBe32(block, kControlAddress, driveAddress);
    platform::WriteBe16(block, kControlCalibrationAddress, calibrationAddressLow16);
    // A fixed value the drive requires in every control block; its meaning is the drive's own.
    block[kControlFixedByte] = kControlFixedValue;
    return Send(device, kWriteMeasurementCdb, platform::SCSI_IOCTL_DATA_OUT, block);
}

// True only says that the command succeeded; whether the sample is usable is told by hasPosition
// and hasMetrics. Fields that do not come from the drive's reply, such as level, radius and track,
// are left as the caller set them. On failure the sample is unchanged.
bool ReadMeasurementSample(ScsiDevice& device, S_RAW_DATA& sample) {
    const std::span<std::uint8_t> reply = InBuffer(device, kSampleLength);
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    if (!Send(device, kReadMeasurementCdb, platform::SCSI_IOCTL_DATA_IN, reply)) {
        return false;
    }
    sample.primaryCount = ReadBe16(reply, kSamplePrimaryCount);
    sample.secondaryCount = ReadBe16(reply, kSampleSecondaryCount);
    sample.address = ReadBe32(reply, kSampleAddress);
    // Only the presence of a position is kept, not its value.
    sample.hasPosition = ReadBe32(reply, kSamplePosition) != kSampleNoPosition ? 1 : 0;
    sample.metricY = ReadBe16(reply, kSampleMetricY);
    sample.metricX = ReadBe16(reply, kSampleMetricX);
    // Both metrics must be present. If one is missing the flag is 0, yet metricX and metricY still
    // hold the raw values, so check the flag before using them.
    sample.hasMetrics =
        (sample.metricX != kSampleNoMetric && sample.metricY != kSampleNoMetric) ? 1 : 0;
    return true;
}
