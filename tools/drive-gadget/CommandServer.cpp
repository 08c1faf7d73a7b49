// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/drive-gadget/CommandServer.h"

#include <algorithm>
#include <utility>

namespace gadget {

using platform::ScsiOutcome;

namespace {

constexpr std::uint8_t kOpRequestSense = 0x03;

}  // namespace

S_COMMAND_REPLY CCommandServer::Answer(const S_COMMAND_BLOCK& block,
                                       std::span<const std::uint8_t> dataOut) {
    const std::optional<platform::SenseData> pending = std::exchange(m_pendingSense, std::nullopt);

    // Only LUN 0 exists (GET MAX LUN says 0), and the drive knows no command longer than 12
    // bytes: such a command would lose its tail on the way in.
    if (block.lun != 0) {
        return Fail(block, ScsiOutcome::Check(0x05, 0x25, 0x00));
    }
    if (std::any_of(block.cdb.begin() + platform::kCdbLength, block.cdb.end(),
                    [](std::uint8_t b) { return b != 0; })) {
        return Fail(block, ScsiOutcome::Check(0x05, 0x20, 0x00));
    }
    platform::Cdb cdb{};
    std::copy_n(block.cdb.begin(), cdb.size(), cdb.begin());

    // The REQUEST SENSE after a failure gets that failure's sense; the drive itself only knows
    // its pending unit attentions.
    if (cdb[0] == kOpRequestSense && pending && block.dataIn) {
        S_COMMAND_REPLY reply;
        const std::size_t count =
            std::min<std::size_t>({pending->size(), cdb[4], block.transferLength});
        reply.dataIn.assign(pending->begin(), pending->begin() + static_cast<long>(count));
        reply.status =
            BuildStatus(block.tag, block.transferLength - static_cast<std::uint32_t>(count),
                        ECswStatus::Passed);
        reply.outcome = ScsiOutcome::Good();
        return reply;
    }

    const int direction = block.transferLength == 0 ? platform::SCSI_IOCTL_DATA_UNSPECIFIED
                          : block.dataIn            ? platform::SCSI_IOCTL_DATA_IN
                                                    : platform::SCSI_IOCTL_DATA_OUT;
    std::vector<std::uint8_t> buffer(block.transferLength, 0);
    if (!block.dataIn) {
        std::copy_n(dataOut.begin(), std::min(dataOut.size(), buffer.size()), buffer.begin());
    }
    const ScsiOutcome outcome = m_target.Execute(cdb, direction, buffer);
    if (!outcome.IsGood()) {
        return Fail(block, outcome);
    }
    S_COMMAND_REPLY reply;
    // The drive does not say how much of a reply it filled; like many drives it pads the
    // reply with zeros to the length asked for, so the whole transfer moves.
    if (block.dataIn) {
        reply.dataIn = std::move(buffer);
    }
    reply.status = BuildStatus(block.tag, 0, ECswStatus::Passed);
    reply.outcome = outcome;
    return reply;
}

S_COMMAND_REPLY CCommandServer::Fail(const S_COMMAND_BLOCK& block, const ScsiOutcome& outcome) {
    S_COMMAND_REPLY reply;
    reply.outcome = outcome;
    if (outcome.kind == ScsiOutcome::Kind::Refused) {
        // The drive could not take the command as framed (a direction it does not expect, or
        // the drive is gone): the host's and the device's view of the command differ, which
        // the transport reports as a phase error; the host then resets the device.
        reply.status = BuildStatus(block.tag, block.transferLength, ECswStatus::PhaseError);
        return reply;
    }
    if (outcome.scsiStatus == platform::kScsiStatusCheckCondition) {
        m_pendingSense = outcome.sense;
    }
    // Nothing of the data phase was used: a data-in phase ends at once (an empty short
    // packet), data-out bytes were taken and dropped.
    reply.status = BuildStatus(block.tag, block.transferLength, ECswStatus::Failed);
    return reply;
}

}  // namespace gadget
