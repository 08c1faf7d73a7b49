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

constexpr std::size_t kStateBlockLength = 32;
constexpr std::size_t kCalibrationBlockLength = 32;
constexpr std::size_t kControlBlockLength = 32;
constexpr std::size_t kSampleReplyLength = 64;
constexpr std::size_t kConfigurationLength = 256;
constexpr std::size_t kAtipLength = 256;
constexpr std::size_t kDiscInformationLength = 34;
constexpr std::size_t kTrackInformationLength = 36;

constexpr std::uint16_t kProfileCdRom = 0x0008;
constexpr std::uint32_t kNoPosition = 0xFFFFFFFF;
constexpr std::uint16_t kNoMetric = 0xFFFF;

// Written and read by the check's worker; atomic so a test may look from another thread.
std::atomic<std::uint16_t> g_nCalibrationAddressLow16{0};

bool Send(const Cdb& cdb, int direction, std::span<std::uint8_t> data) {
    return SendCdb(GetScsiDevice(), cdb, direction, data);
}

std::span<std::uint8_t> InBuffer(std::size_t length) {
    return std::span(GetCommandBuffers().inBuffer).first(length);
}

std::span<std::uint8_t> OutBuffer(std::size_t length) {
    return std::span(GetCommandBuffers().outBuffer).first(length);
}

}  // namespace

AudioTrackTable& GetAudioTrackTable() {
    static AudioTrackTable table;
    return table;
}

bool EjectTray() {
    return Send(MakeCdb({0x1B, 0x00, 0x00, 0x00, 0x02}), SCSI_IOCTL_DATA_UNSPECIFIED, {});
}

bool LockTray() {
    return PreventAllowMediumRemoval(1);
}

bool UnlockTray() {
    return PreventAllowMediumRemoval(0);
}

bool SetInspectionState(std::uint8_t state) {
    const std::span<std::uint8_t> block = OutBuffer(kStateBlockLength);
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    block[0] = 0x91;
    block[1] = 0x60;
    block[2] = state;
    return Send(MakeCdb({0x3B, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20}), SCSI_IOCTL_DATA_OUT, block);
}

bool ReadAudioTrackTable(AudioTrackTable& table, const std::atomic<std::uint8_t>& cancel) {
    // Only a pressed CD will do; a failed query is judged by what the buffer then holds.
    const std::span<std::uint8_t> configuration = InBuffer(kConfigurationLength);
    Send(MakeCdb({0x46, 0x00, 0x00, 0x00, 0, 0, 0, 0x01, 0x00}), SCSI_IOCTL_DATA_IN, configuration);
    if (ReadBe16(configuration, 6) != kProfileCdRom) {
        return false;
    }
    // A readable ATIP means a recordable disc.
    if (Send(MakeCdb({0x43, 0x00, 0x04, 0, 0, 0, 0, 0x01, 0x00}), SCSI_IOCTL_DATA_IN,
             InBuffer(kAtipLength))) {
        return false;
    }
    const std::span<std::uint8_t> information = InBuffer(kDiscInformationLength);
    if (!ReadDiscInformation(information)) {
        return false;  // the table would be a stale one
    }
    const std::uint8_t firstTrack = information[3];
    const std::uint8_t lastTrack = information[6];
    if (firstTrack > kHighestTrackNumber || lastTrack > kHighestTrackNumber) {
        return false;  // beyond the table (and beyond any CD)
    }
    table.firstTrack = firstTrack;
    table.lastTrack = lastTrack;
    if (lastTrack < firstTrack) {
        return true;  // nothing to measure
    }
    for (int n = firstTrack; n <= lastTrack; ++n) {
        if (cancel.load(std::memory_order_relaxed) != 0) {
            return false;
        }
        const std::span<std::uint8_t> track = InBuffer(kTrackInformationLength);
        const Cdb cdb = MakeCdb({0x52, 0x01, 0, 0, 0, static_cast<std::uint8_t>(n), 0, 0, 0x24});
        if (!Send(cdb, SCSI_IOCTL_DATA_IN, track)) {
            return false;
        }
        if (track[3] != 1) {
            table.lastTrack = static_cast<std::uint8_t>(n - 1);  // only session 1 is measured
            return true;
        }
        AudioTrackEntry& entry = table.entries[static_cast<std::size_t>(n)];
        entry.start = ReadBe32(track, 8);
        entry.end = entry.start + ReadBe32(track, 24) - 1;
        entry.trackMode = track[5] & 0x0F;
        // Pre-emphasis and the copy bit are fine; a data or four-channel track is not audio.
        const std::uint8_t kind = entry.trackMode & 0x0D;
        if (kind != 0 && kind != 1) {
            return false;
        }
    }
    return true;
}

bool ProbeDiscGeometry(std::uint32_t driveAddress, double& f1, double& f2) {
    const std::span<std::uint8_t> block = OutBuffer(kCalibrationBlockLength);
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    block[0] = 0x50;  // 'P'
    block[1] = 0x54;  // 'T'
    WriteBe32(block, 5, driveAddress);
    block[12] = 0x01;
    g_nCalibrationAddressLow16.store(static_cast<std::uint16_t>(driveAddress),
                                     std::memory_order_relaxed);
    if (!Send(MakeCdb({0x3B, 0x02, 0xE0, 0, 0, 0, 0, 0, 0x20}), SCSI_IOCTL_DATA_OUT, block)) {
        return false;
    }
    const std::span<std::uint8_t> reply = InBuffer(kCalibrationBlockLength);
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    if (!Send(MakeCdb({0x3C, 0x02, 0xE0, 0, 0, 0, 0, 0, 0x20}), SCSI_IOCTL_DATA_IN, reply)) {
        return false;
    }
    f1 = static_cast<double>(ReadBe32(reply, 3)) / 16384.0;
    f2 = static_cast<double>(ReadBe32(reply, 7)) / 8192.0;
    return true;
}

std::uint16_t LastCalibrationAddressLow16() {
    return g_nCalibrationAddressLow16.load(std::memory_order_relaxed);
}

bool WriteMeasurementControl(std::uint8_t action, std::uint32_t driveAddress) {
    const std::span<std::uint8_t> block = OutBuffer(kControlBlockLength);
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    block[0] = 0xFF;
    block[1] = 0x02;
    block[2] = action;
    WriteBe32(block, 3, driveAddress);
    platform::WriteBe16(block, 7, LastCalibrationAddressLow16());
    block[14] = 0x26;
    return Send(MakeCdb({0x3B, 0x02, 0xE6, 0x30, 0, 0, 0, 0, 0x20}), SCSI_IOCTL_DATA_OUT, block);
}

bool ReadMeasurementSample(S_RAW_DATA& sample) {
    const std::span<std::uint8_t> reply = InBuffer(kSampleReplyLength);
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    if (!Send(MakeCdb({0x3C, 0x02, 0xE6, 0x30, 0, 0, 0, 0, 0x40}), SCSI_IOCTL_DATA_IN, reply)) {
        return false;
    }
    sample.primaryCount = ReadBe16(reply, 4);
    sample.secondaryCount = ReadBe16(reply, 14);
    sample.address = ReadBe32(reply, 18);
    sample.hasPosition = ReadBe32(reply, 22) != kNoPosition ? 1 : 0;
    sample.metricY = ReadBe16(reply, 60);
    sample.metricX = ReadBe16(reply, 62);
    sample.hasMetrics = (sample.metricX != kNoMetric && sample.metricY != kNoMetric) ? 1 : 0;
    return true;
}
