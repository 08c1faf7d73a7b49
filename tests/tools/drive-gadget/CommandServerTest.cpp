// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/drive-gadget/CommandServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"

namespace {

using gadget::ECswStatus;
using platform::ScsiOutcome;

// A drive that answers with a scripted outcome and fills data-in with a pattern.
class CFakeTarget final : public gadget::IScsiTarget {
public:
    // Records the call before writing any data. For data-out the copy therefore holds what the
    // server passed on; for data-in it holds the buffer as the server prepared it, not the
    // pattern.
    ScsiOutcome Execute(const platform::Cdb& cdb, int direction,
                        std::span<std::uint8_t> data) override {
        calls.push_back({cdb, direction, std::vector<std::uint8_t>(data.begin(), data.end())});
        // A failed or refused outcome leaves the buffer untouched. The smaller of filled and the
        // buffer's size keeps the pattern inside a short transfer.
        if (direction == platform::SCSI_IOCTL_DATA_IN && outcome.IsGood()) {
            std::fill_n(data.begin(), std::min(filled, data.size()), std::uint8_t{0xA5});
        }
        return outcome;
    }
    struct Call {
        platform::Cdb cdb;
        int direction;
        std::vector<std::uint8_t> data;
    };
    std::vector<Call> calls;
    ScsiOutcome outcome = ScsiOutcome::Good();
    // The number of pattern bytes to write; a value below the transfer length imitates a drive
    // that has less to say than it was asked for.
    std::size_t filled = 0;
};

// Builds the block directly, without the parser, so a test can pair a command with a length or
// direction that does not suit it. The LUN stays 0, and cdb must hold at most 16 bytes. Bytes
// after the command stay zero, which matters because the server refuses a block with anything set
// from byte 12 on.
gadget::S_COMMAND_BLOCK Block(std::vector<std::uint8_t> cdb, std::uint32_t length, bool in) {
    gadget::S_COMMAND_BLOCK block;
    block.tag = 0x11223344;
    block.transferLength = length;
    block.dataIn = in;
    block.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), block.cdb.begin());
    return block;
}

// Reads bytes 8 to 11 with the low byte first. The top byte is widened to unsigned before the
// shift, since as an int a value of 0x80 or more would reach the sign bit.
std::uint32_t Residue(const gadget::StatusWrapper& csw) {
    return csw[8] | (csw[9] << 8) | (csw[10] << 16) | (static_cast<std::uint32_t>(csw[11]) << 24);
}

ECswStatus Status(const gadget::StatusWrapper& csw) {
    return static_cast<ECswStatus>(csw[12]);
}

// The drive fills 10 of 48 bytes. The host must still get all 48, with the pattern up to index 9
// and zeros from index 10.
TEST(CommandServerTest, GoodDataInIsPaddedToTheLengthAskedFor) {
    CFakeTarget target;
    target.filled = 10;
    gadget::CCommandServer server(target);
    const auto reply = server.Answer(Block({0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 0x30}, 48, true), {});
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].direction, platform::SCSI_IOCTL_DATA_IN);
    EXPECT_EQ(target.calls[0].data.size(), 48u);
    EXPECT_EQ(target.calls[0].cdb[2], 0xF1);
    ASSERT_EQ(reply.dataIn.size(), 48u);
    EXPECT_EQ(reply.dataIn[9], 0xA5);
    EXPECT_EQ(reply.dataIn[10], 0x00);
    EXPECT_EQ(Status(reply.status), ECswStatus::Passed);
    // The padding counts as moved data, so nothing is left over even though the drive wrote only
    // 10 bytes.
    EXPECT_EQ(Residue(reply.status), 0u);
    // Byte 4 is the low byte of the tag 0x11223344.
    EXPECT_EQ(reply.status[4], 0x44);  // the tag comes back
}

// The direction comes from the length first and the flag second: 4 bytes out gives data-out, while
// a length of 0 gives unspecified whatever the flag says.
TEST(CommandServerTest, DataOutAndNoDataReachTheDriveWithTheirDirection) {
    CFakeTarget target;
    gadget::CCommandServer server(target);
    const std::vector<std::uint8_t> sent = {0x0C, 0x00, 0x01, 0x00};
    const auto out = server.Answer(Block({0x3B, 0x01, 0xFA, 0, 0, 0, 0, 0, 4}, 4, false), sent);
    EXPECT_TRUE(out.dataIn.empty());
    EXPECT_EQ(Status(out.status), ECswStatus::Passed);
    const auto none = server.Answer(Block({0x00, 0, 0, 0, 0, 0}, 0, false), {});
    EXPECT_EQ(Status(none.status), ECswStatus::Passed);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].direction, platform::SCSI_IOCTL_DATA_OUT);
    // The fake copies the buffer on entry, so this proves the host's bytes were in place before
    // the drive ran.
    EXPECT_EQ(target.calls[0].data, sent);
    EXPECT_EQ(target.calls[1].direction, platform::SCSI_IOCTL_DATA_UNSPECIFIED);
    EXPECT_TRUE(target.calls[1].data.empty());
}

// usb-storage asks for the sense of a failed command itself; the drive's sense must be the
// answer, whatever the drive would say to a REQUEST SENSE of its own.
TEST(CommandServerTest, FailedCommandSendsNoDataAndKeepsItsSenseForRequestSense) {
    CFakeTarget target;
    target.outcome = ScsiOutcome::Check(0x05, 0x20, 0x00);
    gadget::CCommandServer server(target);
    const auto failed = server.Answer(Block({0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 0x30}, 48, true), {});
    EXPECT_TRUE(failed.dataIn.empty());
    EXPECT_EQ(Status(failed.status), ECswStatus::Failed);
    // No byte of the data phase was used, so the residue is the whole transfer length.
    EXPECT_EQ(Residue(failed.status), 48u);
    EXPECT_TRUE(server.HasPendingSense());

    // The drive would now report success, so sense data with key 0x05 can only come from what the
    // server kept.
    target.outcome = ScsiOutcome::Good();
    const auto sense = server.Answer(Block({0x03, 0, 0, 0, 96, 0}, 96, true), {});
    // The count is the smallest of the 18 bytes kept, the allocation length 96 and the transfer
    // length 96, which gives 18 and leaves a residue of 78.
    ASSERT_EQ(sense.dataIn.size(), 18u);
    EXPECT_EQ(sense.dataIn[0], 0x70);
    // In fixed-format sense data, byte 2 carries the sense key and byte 12 the additional sense
    // code, here the 0x05 and 0x20 given to Check.
    EXPECT_EQ(sense.dataIn[2], 0x05);
    EXPECT_EQ(sense.dataIn[12], 0x20);
    EXPECT_EQ(Status(sense.status), ECswStatus::Passed);
    EXPECT_EQ(Residue(sense.status), 96u - 18u);
    EXPECT_EQ(target.calls.size(), 1u);  // answered without the drive

    // Asked once; the next REQUEST SENSE is the drive's again.
    server.Answer(Block({0x03, 0, 0, 0, 18, 0}, 18, true), {});
    // The first REQUEST SENSE emptied the store, so the second goes to the target and raises its
    // count from 1 to 2.
    EXPECT_EQ(target.calls.size(), 2u);
}

// Kept sense lasts for one following command at most: whatever that command is, Answer takes the
// sense out before looking at it. Reset drops it without any command.
TEST(CommandServerTest, SenseIsCutToTheAllocationAndGoneAfterAnotherCommandOrReset) {
    CFakeTarget target;
    target.outcome = ScsiOutcome::Check(0x02, 0x3A, 0x01);
    gadget::CCommandServer server(target);
    const auto tur = Block({0x00, 0, 0, 0, 0, 0}, 0, false);
    server.Answer(tur, {});
    // The allocation length in the command is 8 but the transfer length is 18. The smallest of 18,
    // 8 and 18 is 8, so 10 bytes remain as residue.
    const auto shortSense = server.Answer(Block({0x03, 0, 0, 0, 8, 0}, 18, true), {});
    ASSERT_EQ(shortSense.dataIn.size(), 8u);
    EXPECT_EQ(shortSense.dataIn[2], 0x02);
    EXPECT_EQ(Residue(shortSense.status), 10u);

    // This failure stores sense again, as the REQUEST SENSE above used up the first. Without it
    // the check after the good command would pass with nothing to clear.
    server.Answer(tur, {});
    target.outcome = ScsiOutcome::Good();
    server.Answer(tur, {});  // a good command in between
    EXPECT_FALSE(server.HasPendingSense());

    // The target must fail again here, so that Reset has something to drop.
    target.outcome = ScsiOutcome::Check(0x02, 0x3A, 0x01);
    server.Answer(tur, {});
    server.Reset();
    EXPECT_FALSE(server.HasPendingSense());
}

// The server makes up its own sense for these refusals, and the host fetches it in the same way as
// sense from the drive.
TEST(CommandServerTest, CommandsTheDriveCannotTakeAreAnsweredWithoutIt) {
    CFakeTarget target;
    gadget::CCommandServer server(target);

    auto otherLun = Block({0x00, 0, 0, 0, 0, 0}, 0, false);
    otherLun.lun = 1;
    EXPECT_EQ(Status(server.Answer(otherLun, {}).status), ECswStatus::Failed);
    // This request goes to LUN 0, as Block leaves the LUN at its default; sent to LUN 1 it would
    // be refused in turn and replace the sense with a new one.
    auto sense = server.Answer(Block({0x03, 0, 0, 0, 18, 0}, 18, true), {});
    ASSERT_EQ(sense.dataIn.size(), 18u);
    EXPECT_EQ(sense.dataIn[12], 0x25);  // logical unit not supported

    // A 16-byte command would lose its tail on the way to the drive.
    std::vector<std::uint8_t> sixteen(16, 0);
    sixteen[0] = 0x9E;
    // Byte 13 is beyond the 12 bytes that a platform::Cdb carries. A single nonzero byte there is
    // enough for a refusal, whatever the operation code.
    sixteen[13] = 0x20;
    EXPECT_EQ(Status(server.Answer(Block(sixteen, 32, true), {}).status), ECswStatus::Failed);
    sense = server.Answer(Block({0x03, 0, 0, 0, 18, 0}, 18, true), {});
    ASSERT_EQ(sense.dataIn.size(), 18u);
    EXPECT_EQ(sense.dataIn[12], 0x20);  // invalid command operation code
    // Neither the two refusals nor the two sense requests reached the target.
    EXPECT_TRUE(target.calls.empty());

    // Without a tail it is the 12 bytes the drive knows.
    sixteen[13] = 0;
    // The check looks at the bytes from 12 on, not at cdbLength, so a command declared as 16 bytes
    // passes once its tail is zero.
    EXPECT_EQ(Status(server.Answer(Block(sixteen, 32, true), {}).status), ECswStatus::Passed);
    EXPECT_EQ(target.calls.size(), 1u);
}

// A refusal means the command was not run at all, so there is no sense to fetch. The host learns
// of it from the status byte alone, and the residue is the full 48 bytes.
TEST(CommandServerTest, RefusedCommandIsAPhaseErrorWithoutSense) {
    CFakeTarget target;
    target.outcome = ScsiOutcome::Refuse(EINVAL, "emulated: transfer direction does not match");
    gadget::CCommandServer server(target);
    // The same command is data-in in the tests above; here it arrives as data-out with 48 bytes,
    // the kind of mismatch the outcome's text describes.
    const auto reply = server.Answer(Block({0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 0x30}, 48, false),
                                     std::vector<std::uint8_t>(48, 0));
    EXPECT_EQ(Status(reply.status), ECswStatus::PhaseError);
    EXPECT_EQ(Residue(reply.status), 48u);
    EXPECT_FALSE(server.HasPendingSense());
}

// What the kernel does first with a new device, on the emulated drive itself: INQUIRY, then
// TEST UNIT READY, which fails with the power-on attention the kernel then asks for.
TEST(CommandServerTest, KernelProbeOnTheEmulatedDrive) {
    emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
    ASSERT_FALSE(profile.drives.empty());
    emu::CEmulatedDrive drive(profile.drives.front());
    // Forwards to one drive held by reference, so the state that one command changes, such as the
    // power-on attention, is still there for the next.
    struct CDriveTarget final : gadget::IScsiTarget {
        explicit CDriveTarget(emu::CEmulatedDrive& d) : drive(d) {}
        ScsiOutcome Execute(const platform::Cdb& cdb, int direction,
                            std::span<std::uint8_t> data) override {
            return drive.Execute(cdb, direction, data);
        }
        emu::CEmulatedDrive& drive;
    } target(drive);
    gadget::CCommandServer server(target);

    const auto inquiry = server.Answer(Block({0x12, 0, 0, 0, 36, 0}, 36, true), {});
    ASSERT_EQ(inquiry.dataIn.size(), 36u);
    EXPECT_EQ(inquiry.dataIn[0], 0x05);  // CD/DVD device
    // The vendor field starts at byte 8 of the INQUIRY data; the range 8 to 15 takes its first
    // seven characters.
    EXPECT_EQ(std::string(inquiry.dataIn.begin() + 8, inquiry.dataIn.begin() + 15), "HALVERN");

    const auto tur = server.Answer(Block({0x00, 0, 0, 0, 0, 0}, 0, false), {});
    EXPECT_EQ(Status(tur.status), ECswStatus::Failed);
    const auto sense = server.Answer(Block({0x03, 0, 0, 0, 18, 0}, 18, true), {});
    ASSERT_EQ(sense.dataIn.size(), 18u);
    // The low four bits are the sense key, and the mask drops the flag bits above them. Key 0x06
    // with code 0x29 is the unit attention for a power-on or reset.
    EXPECT_EQ(sense.dataIn[2] & 0x0F, 0x06);
    EXPECT_EQ(sense.dataIn[12], 0x29);
    // The attention is reported once, so the same command that failed before now passes.
    EXPECT_EQ(Status(server.Answer(Block({0x00, 0, 0, 0, 0, 0}, 0, false), {}).status),
              ECswStatus::Passed);
}

}  // namespace
