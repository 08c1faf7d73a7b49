// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the device does with one Bulk-Only command: hands the SCSI command to the drive and
// turns the drive's outcome into the data phase and status the host reads, keeping the sense
// of a failed command for the REQUEST SENSE that the host sends next.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/scsi/ScsiTransport.h"
#include "tools/drive-gadget/BulkOnly.h"

namespace gadget {

// The drive behind the transport (the emulated drive, or a test's stand-in).
class IScsiTarget {
public:
    virtual ~IScsiTarget() = default;
    // data.size() is the transfer length; data-out bytes are in data, data-in bytes go there.
    virtual platform::ScsiOutcome Execute(const platform::Cdb& cdb, int direction,
                                          std::span<std::uint8_t> data) = 0;
};

struct S_COMMAND_REPLY {
    // The bytes of the data-in phase. Shorter than the host asked for: the device ends the
    // phase early with a short packet (and says how much was left in the status residue).
    std::vector<std::uint8_t> dataIn;
    StatusWrapper status{};
    // What the drive did, for the program's log.
    platform::ScsiOutcome outcome;
};

class CCommandServer {
public:
    explicit CCommandServer(IScsiTarget& target) : m_target(target) {}

    // Answers one command; dataOut holds the bytes of its data-out phase (all that the host
    // sent, transferLength of them).
    S_COMMAND_REPLY Answer(const S_COMMAND_BLOCK& block, std::span<const std::uint8_t> dataOut);

    // A bus reset or the host's Bulk-Only reset: the sense of the last command is gone.
    void Reset() { m_pendingSense.reset(); }
    bool HasPendingSense() const { return m_pendingSense.has_value(); }

private:
    S_COMMAND_REPLY Fail(const S_COMMAND_BLOCK& block, const platform::ScsiOutcome& outcome);

    IScsiTarget& m_target;
    // The sense of the last CHECK CONDITION, until the next command. A SG_IO caller gets the
    // sense with the status; over USB the host asks for it with REQUEST SENSE.
    std::optional<platform::SenseData> m_pendingSense;
};

}  // namespace gadget
