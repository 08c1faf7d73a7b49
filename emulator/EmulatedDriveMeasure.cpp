// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check's vendor buffers of the emulated drive: the geometry calibration (0xE0) and the
// measurement (0xE6) that moves through a track reply by reply, with counts from the disc's
// defect map and the failures its profile asks for.
#include <algorithm>

#include "emulator/DriveReplies.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/MediaTraits.h"
#include "platform/scsi/BigEndian.h"

namespace emu {

using platform::ReadBe32;
using platform::ScsiOutcome;
using platform::WriteBe16;
using platform::WriteBe32;

namespace {

ScsiOutcome SequenceError() {
    return IllegalRequest(0x2C);  // command sequence error
}

ScsiOutcome AddressOutOfRange() {
    return IllegalRequest(0x21);  // logical block address out of range
}

ScsiOutcome FocusFailure() {
    return ScsiOutcome::Check(0x04, 0x09, 0x02);  // hardware error: focus servo failure
}

}  // namespace

// Called under m_mutex whenever m_disc has changed, by InsertDisc and RemoveDisc. A running
// measurement and a pending calibration request belong to the old disc, so both are dropped.
void CEmulatedDrive::LoadMeasurementLocked() {
    m_bMeasuring = false;
    m_bCalibrationAsked = false;
    m_measurementFailuresLeft.clear();
    if (!m_disc) {
        m_measurementMap = {};
        return;
    }
    m_measurementMap = CMeasurementMap(m_disc->measurement);
    // The counts sit at the same indexes as the disc's failures. ReadMeasurement walks both lists
    // with one index, so they must be rebuilt together and in the same order.
    for (const S_MEASUREMENT_FAILURE& failure : m_disc->measurement.failures) {
        m_measurementFailuresLeft.push_back(failure.times);
    }
}

// An empty result means the disc can be measured. Readiness is tested first because the family
// test dereferences m_disc, which RemoveDisc leaves empty.
std::optional<ScsiOutcome> CEmulatedDrive::CheckMeasurableCd() const {
    if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
        return notReady;
    }
    if (MediumTraits(m_disc->kind).family != EMediaFamily::Cd) {
        return IncompatibleMedium();
    }
    return std::nullopt;
}

// Records the request; ReadCalibration does the work. The length is compared first, so a short
// block is refused before its bytes are indexed.
ScsiOutcome CEmulatedDrive::WriteCalibration(std::span<const std::uint8_t> block) {
    if (block.size() < wire::kCalibrationLength || block[0] != wire::kCalibrationTag0 ||
        block[1] != wire::kCalibrationTag1 ||
        block[wire::kCalibrationRequest] != wire::kCalibrationRequestValue) {
        return InvalidParameter();
    }
    // Reading the reply does not clear this flag, so one request serves repeated reads until the
    // disc changes or the drive is power-cycled.
    m_bCalibrationAsked = true;
    return ScsiOutcome::Good();
}

ScsiOutcome CEmulatedDrive::ReadCalibration(std::span<const std::uint8_t>& reply) {
    if (!m_bCalibrationAsked) {
        return SequenceError();
    }
    if (std::optional<ScsiOutcome> problem = CheckMeasurableCd()) {
        return *problem;
    }
    // Tested after the disc checks, so a drive with no disc answers as not ready and not with a
    // focus failure.
    if (m_disc->measurement.calibrationFails) {
        return FocusFailure();
    }
    // reply is a view of this block, not a copy, and it is left untouched on the failing paths
    // above.
    std::span<std::uint8_t> block = StartReply(wire::kCalibrationLength);
    WriteBe32(block, wire::kCalibrationFigure1, CalibrationFigure1(m_disc->measurement));
    WriteBe32(block, wire::kCalibrationFigure2, CalibrationFigure2(m_disc->measurement));
    reply = block;
    return ScsiOutcome::Good();
}

// Starts or ends a measurement. Action values above kMeasurementEnd are refused, that value itself
// ends, and the lower ones start.
ScsiOutcome CEmulatedDrive::WriteMeasurementControl(std::span<const std::uint8_t> block) {
    if (block.size() < wire::kControlLength || block[0] != wire::kControlTag0 ||
        block[1] != wire::kControlTag1 || block[wire::kControlAction] > wire::kMeasurementEnd ||
        block[wire::kControlFixedByte] != wire::kControlFixedValue) {
        return InvalidParameter();
    }
    // Ending is handled before the disc checks, so it succeeds with no disc loaded and when
    // nothing was being measured.
    if (block[wire::kControlAction] == wire::kMeasurementEnd) {
        m_bMeasuring = false;
        return ScsiOutcome::Good();
    }
    if (std::optional<ScsiOutcome> problem = CheckMeasurableCd()) {
        return *problem;
    }
    const std::uint32_t driveAddress = ReadBe32(block, wire::kControlAddress);
    // The two subtractions below are unsigned. Without this test a smaller address would wrap
    // round to a very large sector number.
    if (driveAddress < wire::kDriveAddressOffset + wire::kAbsoluteAddressOffset) {
        return AddressOutOfRange();
    }
    const std::uint32_t address = driveAddress - wire::kDriveAddressOffset;
    const std::uint32_t lba = address - wire::kAbsoluteAddressOffset;
    // Comparing the distance from the start avoids a sum that could overflow, and the test before
    // it keeps the distance from wrapping. A track with start 1000 and length 500 accepts 1000 to
    // 1499.
    const auto track = std::find_if(m_layout.tracks.begin(), m_layout.tracks.end(),
                                    [&](const S_LAYOUT_TRACK& candidate) {
                                        return !candidate.blank && lba >= candidate.start &&
                                               lba - candidate.start < candidate.length;
                                    });
    if (track == m_layout.tracks.end()) {
        return AddressOutOfRange();
    }
    if ((track->control & kControlDataTrack) != 0) {
        return IncompatibleMedium();  // only audio is measured
    }
    // State changes only once all checks have passed, so a refused start leaves an earlier
    // measurement as it was.
    m_bMeasuring = true;
    m_nMeasureNext = address;
    // The end is the last sector itself, not one past it: start 1000 and length 500 give 1499,
    // plus the absolute offset that m_nMeasureNext also carries.
    m_nMeasureTrackEnd = track->start + track->length - 1 + wire::kAbsoluteAddressOffset;
    return ScsiOutcome::Good();
}

ScsiOutcome CEmulatedDrive::ReadMeasurement(std::span<const std::uint8_t>& reply) {
    if (!m_bMeasuring) {
        return SequenceError();
    }
    if (std::optional<ScsiOutcome> problem = CheckMeasurableCd()) {
        return *problem;
    }
    // Set before the failures are looked up, so a reply that fails gets the same busy time as one
    // with values.
    if (m_bRealistic) {
        m_tBusy = Clock{m_profile.timing.measureReplyMs};
    }
    // The sectors this reply measures; past the track's end it reports the end again.
    const std::uint32_t step = std::max<std::uint32_t>(m_disc->measurement.sectorsPerReply, 1);
    // After the final step m_nMeasureNext is one past the end. The minimum brings it back and
    // keeps the subtraction below from wrapping.
    const std::uint32_t first = std::min(m_nMeasureNext, m_nMeasureTrackEnd);
    // With the end at 1000 and a step of 10, a first sector of 985 gives 994, the next reply
    // covers 995 to 1000, and later ones 1000 alone. Comparing the remaining distance avoids
    // overflow with a very large step.
    const std::uint32_t last =
        m_nMeasureTrackEnd - first < step - 1 ? m_nMeasureTrackEnd : first + step - 1;

    const std::vector<S_MEASUREMENT_FAILURE>& failures = m_disc->measurement.failures;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const std::uint32_t at = failures[i].lba + wire::kAbsoluteAddressOffset;
        // A count of zero is used up. A count below zero passes this test and is not decremented
        // below, so that failure repeats without end.
        if (m_measurementFailuresLeft[i] == 0 || at < first || at > last) {
            continue;
        }
        if (m_measurementFailuresLeft[i] > 0) {
            --m_measurementFailuresLeft[i];
        }
        // Returning here leaves m_nMeasureNext alone, so the next read covers the same sectors. A
        // failure with a count of 2 fails two reads and lets the third through.
        const S_SENSE_CODE& sense = failures[i].sense;
        return ScsiOutcome::Check(sense.key, sense.asc, sense.ascq);
    }

    const S_MEASUREMENT_VALUES values = m_measurementMap.ValuesFor(first, last);
    std::span<std::uint8_t> block = StartReply(wire::kSampleLength);
    // The length field counts the bytes after itself, hence the 2 bytes taken off.
    WriteBe16(block, wire::kSampleLengthField, static_cast<std::uint16_t>(wire::kSampleLength - 2));
    WriteBe16(block, wire::kSamplePrimaryCount, values.primaryCount);
    WriteBe16(block, wire::kSampleSecondaryCount, values.secondaryCount);
    WriteBe32(block, wire::kSampleAddress, last);
    WriteBe32(block, wire::kSamplePosition,
              values.position ? last - wire::kAbsoluteAddressOffset : wire::kSampleNoPosition);
    WriteBe16(block, wire::kSampleMetricY, values.metricY);
    WriteBe16(block, wire::kSampleMetricX, values.metricX);
    reply = block;
    // Passing the track's end does not stop the measurement; the end action, a disc change or a
    // power cycle does.
    m_nMeasureNext = last + 1;
    return ScsiOutcome::Good();
}

}  // namespace emu
