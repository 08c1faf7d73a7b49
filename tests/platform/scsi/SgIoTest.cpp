// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/SgIo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using platform::Cdb;
using platform::ScsiOutcome;
using platform::SenseData;

// Checks the steps on both sides of an SG_IO call without a device: filling the request header,
// judging the header that comes back, and turning sense data into the fixed layout. Most checks
// run from tables: a struct holds one row's input and expected result, a TEST_P body applies it,
// and the row's name becomes part of the test's name. Judging uses the same fixed layout for the
// sense it reports, so both tables build their expected sense with MakeFixed. It starts from
// zeroes and sets the listed bytes, which means that a byte not listed is expected to be 0; an
// index has to lie within the 18 bytes.
SenseData MakeFixed(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    SenseData sense{};
    for (const auto& [index, value] : bytes) {
        sense[index] = value;
    }
    return sense;
}

// ---- request filling --------------------------------------------------------------------

struct FillCase {
    // Becomes the end of the test's name, so it must be unique within the table and hold no spaces
    // or dashes, which GoogleTest does not accept there.
    const char* name;
    int direction;
    std::size_t bufferSize;
    int sgDirection;
    // Not always the buffer size: the row NoneWithBuffer passes 16 bytes with no data phase and
    // expects 0.
    unsigned expectedLength;
};

// The instantiation puts its prefix before this name, which keeps the table's tests in a suite
// apart from the plain TEST that uses the same name further down.
class FillSgIoHeaderTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillSgIoHeaderTest, FillsEveryMemberTheKernelReads) {
    const FillCase c = GetParam();
    // Bytes 7 and 8 ask for 0x0100 = 256 bytes in every row, while the buffers hold 256, 36, 16 or
    // none. The transfer length must therefore come from the buffer and the direction, not from
    // the command.
    const Cdb cdb{0x3C, 0x02, 0xF4, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0};
    std::vector<std::uint8_t> buffer(c.bufferSize, 0x11);
    std::array<std::uint8_t, platform::kSgIoSenseCapacity> sense{};
    sg_io_hdr header;
    // With zeroes here, a member that the function forgot to set would pass unnoticed as 0. The
    // pattern makes the checks for 0 below mean something.
    std::memset(&header, 0xCD, sizeof header);  // stale content must not survive

    ASSERT_TRUE(platform::FillSgIoHeader(header, cdb, c.direction, buffer, sense));

    EXPECT_EQ(header.interface_id, 'S');
    EXPECT_EQ(header.dxfer_direction, c.sgDirection);
    EXPECT_EQ(header.cmd_len, 12);
    // The header borrows the command, the data and the sense buffer by pointer and copies none of
    // them, so all three have to outlive the ioctl.
    EXPECT_EQ(header.cmdp, cdb.data());
    EXPECT_EQ(header.dxfer_len, c.expectedLength);
    // With nothing to transfer the pointer must be null, even when a buffer was passed along.
    EXPECT_EQ(header.dxferp, c.expectedLength ? static_cast<void*>(buffer.data()) : nullptr);
    EXPECT_EQ(header.sbp, sense.data());
    EXPECT_EQ(header.mx_sb_len, sense.size());
    // The sg driver counts in milliseconds, so this is six minutes.
    EXPECT_EQ(header.timeout, 360000U);
    // Zero means that dxferp is one flat buffer and not a list of pieces.
    EXPECT_EQ(header.iovec_count, 0);
    EXPECT_EQ(header.flags, 0U);
    EXPECT_EQ(header.status, 0);
    EXPECT_EQ(header.sb_len_wr, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, FillSgIoHeaderTest,
    ::testing::Values(FillCase{"Out", platform::SCSI_IOCTL_DATA_OUT, 256, SG_DXFER_TO_DEV, 256},
                      FillCase{"In", platform::SCSI_IOCTL_DATA_IN, 36, SG_DXFER_FROM_DEV, 36},
                      FillCase{"InEmpty", platform::SCSI_IOCTL_DATA_IN, 0, SG_DXFER_FROM_DEV, 0},
                      FillCase{"None", platform::SCSI_IOCTL_DATA_UNSPECIFIED, 0, SG_DXFER_NONE, 0},
                      // No data phase means no transfer, whatever buffer came along.
                      FillCase{"NoneWithBuffer", platform::SCSI_IOCTL_DATA_UNSPECIFIED, 16,
                               SG_DXFER_NONE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillSgIoHeaderTest, RejectsUnknownDirection) {
    const Cdb cdb{};
    std::array<std::uint8_t, 8> buffer{};
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr header{};
    // The accepted directions are the platform's own codes. SG_DXFER_FROM_DEV is the kernel's
    // value for the header, and passing it in their place is refused too.
    for (const int direction : {-1, 3, SG_DXFER_FROM_DEV}) {
        EXPECT_FALSE(platform::FillSgIoHeader(header, cdb, direction, buffer, sense)) << direction;
        // The header began as zeroes, and a filled one would hold 'S' here, so a refused direction
        // does not leave a header that looks ready to send.
        EXPECT_EQ(header.interface_id, 0);
    }
}

// ---- outcome judging --------------------------------------------------------------------

struct JudgeCase {
    // The members from ioctlResult to rawSense are what the kernel hands back; those from kind on
    // are the expected verdict. The rows are filled by position, so a new member needs its place
    // in each of them.
    const char* name;
    int ioctlResult;
    int ioctlErrno;
    unsigned short host;
    unsigned short driver;
    std::uint8_t status;
    // The older form of the status, which is the status shifted right by one: 0x02 becomes 0x01
    // and 0x08 becomes 0x04. The row CheckOnlyMasked has status 0 and masked 0x01, and expects
    // CHECK CONDITION, 0x02.
    std::uint8_t masked;
    std::vector<std::uint8_t> rawSense;
    ScsiOutcome::Kind kind;
    std::uint8_t scsiStatus;
    int osError;
    // All zero for refused commands and for GOOD, even when the kernel wrote sense bytes: sense
    // counts only beside a status that calls for it.
    SenseData sense;
};

class JudgeSgIoTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeSgIoTest, JudgesInOrderIoctlTransportStatus) {
    const JudgeCase& c = GetParam();
    std::array<std::uint8_t, platform::kSgIoSenseCapacity> senseBuffer{};
    // The rows hold at most 18 sense bytes. A longer one has to stay within kSgIoSenseCapacity, as
    // the copy does not check the room.
    std::copy(c.rawSense.begin(), c.rawSense.end(), senseBuffer.begin());
    sg_io_hdr header{};
    header.sbp = senseBuffer.data();
    header.mx_sb_len = static_cast<unsigned char>(senseBuffer.size());
    header.sb_len_wr = static_cast<unsigned char>(c.rawSense.size());
    header.host_status = c.host;
    header.driver_status = c.driver;
    header.status = c.status;
    header.masked_status = c.masked;

    // The first fault found decides. A failed ioctl gives its errno though the header also holds
    // host code 0x07; with the ioctl good, host 0x07 gives EIO and 0x03 gives ETIMEDOUT, whatever
    // the status. Then comes the driver code by its low four bits: 0x18 & 0x0F = 0x08 only says
    // that sense is present, 0x06 is a timeout and 0x04 an error. The SCSI status is looked at
    // last.
    const ScsiOutcome outcome = platform::JudgeSgIo(c.ioctlResult, c.ioctlErrno, header);

    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.scsiStatus, c.scsiStatus);
    EXPECT_EQ(outcome.osError, c.osError);
    EXPECT_EQ(outcome.sense, c.sense);
    if (c.kind == ScsiOutcome::Kind::Refused) {
        EXPECT_STRNE(outcome.reason, "");
    }
}

// clang-format off
const std::vector<std::uint8_t> kFixedNoMedium = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0,
                                                  0x3A, 0x01, 0, 0, 0, 0};
// clang-format on
const std::vector<std::uint8_t> kDescriptorReset = {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0};

// clang-format off
// name, ioctl result, errno, host, driver, status, masked status, sense written,
// kind, SCSI status, osError, fixed sense
INSTANTIATE_TEST_SUITE_P(
    Outcomes, JudgeSgIoTest,
    ::testing::Values(
        JudgeCase{"Good", 0, 0, 0, 0, 0, 0, {},
                  ScsiOutcome::Kind::Completed, 0, 0, {}},
        // Recovered-error sense beside GOOD status is still GOOD.
        JudgeCase{"GoodWithSense", 0, 0, 0, 0x08, 0, 0, kFixedNoMedium,
                  ScsiOutcome::Kind::Completed, 0, 0, {}},
        JudgeCase{"CheckFixedSense", 0, 0, 0, 0x08, 0x02, 0x01, kFixedNoMedium,
                  ScsiOutcome::Kind::Completed, 0x02, 0,
                  MakeFixed({{0, 0x70}, {2, 0x02}, {7, 10}, {12, 0x3A}, {13, 0x01}})},
        JudgeCase{"CheckDescriptorSense", 0, 0, 0, 0x08, 0x02, 0x01, kDescriptorReset,
                  ScsiOutcome::Kind::Completed, 0x02, 0,
                  MakeFixed({{0, 0x70}, {2, 0x06}, {7, 10}, {12, 0x29}})},
        // Driver suggestion bits above DRIVER_SENSE are no fault.
        JudgeCase{"CheckWithSuggestBits", 0, 0, 0, 0x18, 0x02, 0x01, kDescriptorReset,
                  ScsiOutcome::Kind::Completed, 0x02, 0,
                  MakeFixed({{0, 0x70}, {2, 0x06}, {7, 10}, {12, 0x29}})},
        JudgeCase{"CheckOnlyMasked", 0, 0, 0, 0, 0, 0x01, kFixedNoMedium,
                  ScsiOutcome::Kind::Completed, 0x02, 0,
                  MakeFixed({{0, 0x70}, {2, 0x02}, {7, 10}, {12, 0x3A}, {13, 0x01}})},
        JudgeCase{"BusyWithoutSense", 0, 0, 0, 0, 0x08, 0x04, {},
                  ScsiOutcome::Kind::Completed, 0x08, 0, {}},
        JudgeCase{"HostTimeOut", 0, 0, 0x03, 0, 0, 0, {},
                  ScsiOutcome::Kind::Refused, 0, ETIMEDOUT, {}},
        // A host fault wins over the status and sense it came with.
        JudgeCase{"HostErrorBeforeStatus", 0, 0, 0x07, 0x08, 0x02, 0x01, kFixedNoMedium,
                  ScsiOutcome::Kind::Refused, 0, EIO, {}},
        JudgeCase{"DriverTimeOut", 0, 0, 0, 0x06, 0, 0, {},
                  ScsiOutcome::Kind::Refused, 0, ETIMEDOUT, {}},
        JudgeCase{"DriverError", 0, 0, 0, 0x04, 0x02, 0x01, {},
                  ScsiOutcome::Kind::Refused, 0, EIO, {}},
        // The ioctl failure decides, whatever the header holds.
        JudgeCase{"IoctlEperm", -1, EPERM, 0x07, 0x06, 0x02, 0x01, kFixedNoMedium,
                  ScsiOutcome::Kind::Refused, 0, EPERM, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(JudgeSgIoTest, RefusalNamesTheErrno) {
    // A header of zeroes alone would read as GOOD, so the refusals below come from the ioctl
    // result.
    const sg_io_hdr header{};
    EXPECT_STREQ(platform::JudgeSgIo(-1, EPERM, header).reason, "SG_IO: EPERM");
    EXPECT_STREQ(platform::JudgeSgIo(-1, EACCES, header).reason, "SG_IO: EACCES");
    // An errno without a known name still gives a text, so the reason of a refusal is not left
    // empty.
    EXPECT_STREQ(platform::JudgeSgIo(-1, 12345, header).reason, "SG_IO: failed");
}

TEST(JudgeSgIoTest, ReadsNoMoreSenseThanTheBufferHolds) {
    std::array<std::uint8_t, 4> senseBuffer{0x70, 0, 0x05, 0};
    sg_io_hdr header{};
    header.sbp = senseBuffer.data();
    header.mx_sb_len = 4;
    // The smaller of the two lengths has to win: min(200, 4) = 4 bytes are read.
    header.sb_len_wr = 200;  // a kernel claim larger than the buffer
    header.status = 0x02;
    const ScsiOutcome outcome = platform::JudgeSgIo(0, 0, header);
    // Byte 7 stays 0 since the four bytes end before it; no length is made up for fixed sense that
    // was cut short.
    EXPECT_EQ(outcome.sense, MakeFixed({{0, 0x70}, {2, 0x05}}));
}

// ---- sense normalising ------------------------------------------------------------------

struct SenseCase {
    const char* name;
    // Sense as the drive sent it, of any length. Fixed sense longer than 18 bytes is cut, and its
    // length byte with it: 0x18 claims 24 more bytes, but after the first eight there is room for
    // 18 - 8 = 10. Shorter sense is filled up with zeroes.
    std::vector<std::uint8_t> raw;
    // An empty result stands for sense that cannot be read: no bytes at all, the vendor format
    // 0x7F or a first byte of 0x00. Their other bytes are not carried over, even where they look
    // like a key.
    SenseData expected;
};

class NormaliseSenseTest : public ::testing::TestWithParam<SenseCase> {};

TEST_P(NormaliseSenseTest, GivesFixedLayout) {
    // Descriptor sense is moved to its fixed places. In DescriptorWithDescriptors, 0x72 becomes
    // 0x70, and the information value adds the valid bit 0x80, giving 0xF0; key 0x05 with the
    // stream bit 0x20 gives 0x25. An information value with its upper four bytes in use does not
    // fit, so DescriptorWideInformation keeps 0x70. In DescriptorTruncated the descriptor needs
    // eight bytes and five are there, so just the key and codes of the header are taken.
    EXPECT_EQ(platform::NormaliseSense(GetParam().raw), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Formats, NormaliseSenseTest,
    ::testing::Values(
        SenseCase{"Empty", {}, {}},
        // Fixed sense is kept byte for byte, flag bits in the key byte included; the length
        // claim is cut to what 18 bytes hold.
        SenseCase{"FixedWithFlags",
                  {0xF0, 0, 0x26, 0, 0, 0x12, 0x34, 0x18, 0, 0, 0, 0, 0x29, 0x00, 0, 0, 0, 0,
                   0xEE, 0xEE},
                  MakeFixed({{0, 0xF0}, {2, 0x26}, {5, 0x12}, {6, 0x34}, {7, 10}, {12, 0x29}})},
        SenseCase{"FixedDeferredShort",
                  {0x71, 0, 0x04, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x08},
                  MakeFixed({{0, 0x71}, {2, 0x04}, {7, 10}, {12, 0x08}})},
        SenseCase{"DescriptorDeferred",
                  {0x73, 0x02, 0x04, 0x01, 0, 0, 0, 0},
                  MakeFixed({{0, 0x71}, {2, 0x02}, {7, 10}, {12, 0x04}, {13, 0x01}})},
        SenseCase{"DescriptorHeaderOnly",
                  {0x72, 0x06, 0x28},
                  MakeFixed({{0, 0x70}, {2, 0x06}, {7, 10}, {12, 0x28}})},
        // Information, sense-key specific, FRU and stream descriptors land in their fixed
        // places; an unknown descriptor is skipped.
        SenseCase{"DescriptorWithDescriptors",
                  {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 32,
                   0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34,  // information
                   0x80, 0x02, 0xAA, 0xBB,                             // vendor
                   0x02, 0x06, 0, 0, 0xCF, 0x00, 0x02, 0,              // sense-key specific
                   0x03, 0x02, 0, 0x07,                                // FRU
                   0x04, 0x02, 0, 0x20},                               // stream: ILI
                  MakeFixed({{0, 0xF0}, {2, 0x25}, {5, 0x12}, {6, 0x34}, {7, 10}, {12, 0x24},
                             {14, 0x07}, {15, 0xCF}, {17, 0x02}})},
        // An information value that needs more than four bytes cannot be carried.
        SenseCase{"DescriptorWideInformation",
                  {0x72, 0x03, 0x11, 0x00, 0, 0, 0, 12,
                   0x00, 0x0A, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 5},
                  MakeFixed({{0, 0x70}, {2, 0x03}, {7, 10}, {12, 0x11}})},
        // A descriptor running past the data is ignored, the header still counts.
        SenseCase{"DescriptorTruncated",
                  {0x72, 0x04, 0x44, 0x00, 0, 0, 0, 200, 0x02, 0x06, 0, 0, 0xC0},
                  MakeFixed({{0, 0x70}, {2, 0x04}, {7, 10}, {12, 0x44}})},
        SenseCase{"VendorFormat", {0x7F, 0x02, 0x3A, 0x00, 0, 0, 0, 0}, {}},
        SenseCase{"NotSense", {0x00, 0x02, 0x3A}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
