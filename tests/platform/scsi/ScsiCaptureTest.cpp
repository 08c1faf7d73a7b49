// SPDX-License-Identifier: GPL-3.0-or-later
// Capture lines, the recorder in front of a backend, and what the pass-through hands over for
// captures (residual count, raw sense, host and driver codes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/scsi/DeviceCatalog.h"
#include "platform/scsi/ScsiCapture.h"
#include "platform/scsi/SgIo.h"
#include "platform/scsi/SystemFacts.h"
#include "tests/platform/scsi/FakeSysfs.h"

namespace {

using platform::Cdb;
using platform::S_CAPTURE_EXCHANGE;
using platform::ScsiOutcome;

// Checks the capture format from both ends: what one command turns into as a line, and what the
// parsers make of good, old and broken lines. Most round trips format a filled struct, parse the
// line back and compare fields, so a change to the format has to reach writer and reader together.
// The recording tests install a fake backend, put CScsiRecording in front of it, send commands
// through ExecuteScsi and then look at what was written. The installed backend is shared by the
// whole process, so the recording has to end before a test takes its fake out again. The last
// tests cover the choice of capture file, the judging of an SG_IO header and the distribution
// name.
constexpr Cdb kInquiry = {0x12, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
// Opcode 0x3B with a length of 4 in bytes 6 to 8, which matches the four data bytes the tests send
// with it. The fake backend refuses it, as it answers 0x12 alone.
constexpr Cdb kWriteBuffer = {0x3B, 0x01, 0xFA, 0, 0, 0, 0, 0, 4, 0, 0, 0};

// Opens the file afresh on each call and so sees just what has reached the file by then, not what
// a writer still buffers. A file that cannot be opened gives no lines, and a last line without a
// newline still counts.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(ScsiCaptureTest, ExchangeKeepsOnlyTheBytesTheDriveReturned) {
    // The three 0xEE bytes stand for old buffer content. With a residual of 3 the drive delivered
    // 8 - 3 = 5 bytes, so a 0xEE in the result would mean that the tail was recorded as an answer.
    std::array<std::uint8_t, 8> data{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE};
    ScsiOutcome outcome = ScsiOutcome::Good();
    outcome.residual = 3;
    const S_CAPTURE_EXCHANGE exchange = platform::MakeCaptureExchange(
        'D', kInquiry, platform::SCSI_IOCTL_DATA_IN, {}, data, outcome, platform::Milliseconds{7});
    // The length is what the command asked for, and it stays 8 although five bytes came. A reader
    // of the capture needs both numbers to see that an answer was short.
    EXPECT_EQ(exchange.length, 8U);
    EXPECT_EQ(exchange.returned, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(exchange.sense.empty());
    EXPECT_EQ(exchange.durationMs, 7);
    // A residual beyond the buffer (a confused driver) keeps nothing instead of overrunning.
    outcome.residual = 100;
    EXPECT_TRUE(platform::MakeCaptureExchange('D', kInquiry, platform::SCSI_IOCTL_DATA_IN, {}, data,
                                              outcome, {})
                    .returned.empty());
}

// A command that ended with CHECK CONDITION moved nothing unless its residual says that some
// bytes came: the kernel reports a residual of 0 then and leaves the buffer as it was.
TEST(ScsiCaptureTest, AFailedCommandReturnedWhatItsResidualSays) {
    std::array<std::uint8_t, 8> data{0, 0, 0, 0, 0, 0, 0, 0};
    // Residual and status count together. CHECK CONDITION with residual 0 would give 8 - 0 = 8
    // bytes by plain subtraction, yet the expected count is 0; with residual 3 the subtraction
    // holds and gives 5. Under GOOD a residual of 0 means a full buffer.
    const struct {
        std::uint8_t status;
        std::uint32_t residual;
        std::size_t returned;
    } cases[] = {
        {platform::kScsiStatusCheckCondition, 0, 0},  // the kernel left the buffer alone
        {platform::kScsiStatusCheckCondition, 8, 0},
        {platform::kScsiStatusCheckCondition, 3, 5},  // five bytes came before the failure
        {platform::kScsiStatusGood, 0, 8},
        {platform::kScsiStatusGood, 3, 5},
    };
    for (const auto& c : cases) {
        // The table's status chooses between the two factory functions; Check(5, 0x24, 0) gives
        // sense key 5 with additional code 0x24. The residual is set afterwards, as neither call
        // is given one.
        ScsiOutcome outcome = c.status == platform::kScsiStatusGood
                                  ? ScsiOutcome::Good()
                                  : ScsiOutcome::Check(5, 0x24, 0);
        outcome.residual = c.residual;
        const S_CAPTURE_EXCHANGE exchange = platform::MakeCaptureExchange(
            'D', kInquiry, platform::SCSI_IOCTL_DATA_IN, {}, data, outcome, {});
        EXPECT_EQ(exchange.returned.size(), c.returned) << int(c.status) << " " << c.residual;
        EXPECT_EQ(exchange.length, 8U);
    }
}

// A refused open is a line of its own: the node, errno and who may open the node, read back
// as written; a line of another kind is no open line, and a broken open line is refused.
TEST(ScsiCaptureTest, RefusedOpenLinesReadBackAsWritten) {
    // The field inNodeGroup is left at its default on purpose and expected false after parsing,
    // while the other flags are set to true. A reader that mixed up the flags or took them all as
    // true would show here.
    platform::S_CAPTURE_OPEN open;
    open.letter = 'C';
    open.exclusive = true;
    open.durationMs = 2;
    open.problem.operation = "open";
    open.problem.node = "/dev/sg0";
    open.problem.osError = EACCES;
    open.problem.nodeGroup = "cdrom";
    open.problem.groupMayReadWrite = true;
    open.problem.genericNodeMissing = true;
    open.problem.expectedDevice = "21:1";
    open.problem.foundDevice = "21:5";
    const std::string line = platform::FormatCaptureOpen(open);
    platform::S_CAPTURE_OPEN back;
    std::string error;
    ASSERT_TRUE(platform::ParseCaptureOpen(line, back, error)) << error << "\n" << line;
    EXPECT_EQ(back.letter, 'C');
    EXPECT_TRUE(back.exclusive);
    EXPECT_EQ(back.durationMs, 2);
    EXPECT_EQ(back.problem.operation, "open");
    EXPECT_EQ(back.problem.node, "/dev/sg0");
    EXPECT_EQ(back.problem.osError, EACCES);
    EXPECT_EQ(back.problem.nodeGroup, "cdrom");
    EXPECT_TRUE(back.problem.groupMayReadWrite);
    EXPECT_FALSE(back.problem.inNodeGroup);
    EXPECT_TRUE(back.problem.genericNodeMissing);
    EXPECT_EQ(back.problem.expectedDevice, "21:1");
    EXPECT_EQ(back.problem.foundDevice, "21:5");

    const std::string exchange = platform::FormatCaptureExchange(platform::MakeCaptureExchange(
        'D', kInquiry, platform::SCSI_IOCTL_DATA_IN, {}, {}, ScsiOutcome::Good(), {}));
    // The return value and the error text form one contract. False with an empty error means the
    // line is of another kind and the caller may try the next parser; false with a text means an
    // open line that is broken and has to be reported. The errno of 0 in the second line makes it
    // broken, since a refused open needs a real error.
    EXPECT_FALSE(platform::ParseCaptureOpen(exchange, back, error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(platform::ParseCaptureOpen(
        R"({"letter":"C","open":"/dev/sg0","refused":{"errno":0},"ms":0})", back, error));
    EXPECT_NE(error, "");
}

// The header tells whether sg was loaded and the capability held; a drive without a block node
// of its own has null there, as in list --all --json, and an older capture's copy of the
// command node reads as none.
TEST(ScsiCaptureTest, HeaderTellsTheSystemFactsAndNoSecondBlockNode) {
    platform::S_CAPTURE_HEADER header;
    header.program = "halvern-drive";
    header.sgModuleLoaded = false;
    header.capSysRawio = true;
    // The first drive has the same path as node and block node, so it has no second node to tell
    // and the line holds null. The second has /dev/sg1 beside /dev/sr1, two different nodes, and
    // keeps both.
    header.devices.push_back({{'C', "/dev/sr0", "/dev/sr0", "C"}, "V", "M", "R"});
    header.devices.push_back({{'D', "/dev/sg1", "/dev/sr1", "D"}, "V", "M", "R"});
    const std::string line = platform::FormatCaptureHeader(header);
    EXPECT_NE(line.find(R"("node":"/dev/sr0","blockNode":null)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("sgModuleLoaded":false,"capSysRawio":true)"), std::string::npos) << line;
    platform::S_CAPTURE_HEADER back;
    std::string error;
    ASSERT_TRUE(platform::ParseCaptureHeader(line, back, error)) << error;
    // These facts are optional values, so that "not loaded" and "not recorded" stay apart: false
    // here was written as false, while the older line below has no such key and gives no value.
    EXPECT_EQ(back.sgModuleLoaded, std::optional(false));
    EXPECT_EQ(back.capSysRawio, std::optional(true));
    ASSERT_EQ(back.devices.size(), 2U);
    EXPECT_EQ(back.devices[0].entry.blockNode, "");
    EXPECT_EQ(back.devices[1].entry.blockNode, "/dev/sr1");

    const std::string older =
        R"({"capture":"halvern-drive capture","format":1,"devices":[{"letter":"C",)"
        R"("node":"/dev/sr0","blockNode":"/dev/sr0"}]})";
    // The same struct is parsed into a second time while it still holds two devices and both
    // facts. The checks below pass only if the parser clears what an earlier line left: one device
    // remains and both facts are unset again.
    ASSERT_TRUE(platform::ParseCaptureHeader(older, back, error)) << error;
    EXPECT_FALSE(back.sgModuleLoaded.has_value());
    EXPECT_FALSE(back.capSysRawio.has_value());
    ASSERT_EQ(back.devices.size(), 1U);
    // The older line names /dev/sr0 twice. The reader drops the copy, so old and new captures of
    // such a drive give the same entry.
    EXPECT_EQ(back.devices[0].entry.blockNode, "");
}

TEST(ScsiCaptureTest, ExchangeLinesReadBackAsWritten) {
    S_CAPTURE_EXCHANGE sent;
    sent.letter = 'E';
    sent.cdb = kWriteBuffer;
    sent.direction = platform::SCSI_IOCTL_DATA_OUT;
    sent.length = 4;
    sent.sent = {0x0C, 0x00, 0x01, 0x00};
    sent.status = 0x02;
    // Raw sense may be longer than the fixed layout, as descriptor sense can be. All 24 bytes have
    // to come back, so the line must not be cut to 18.
    sent.sense = std::vector<std::uint8_t>(24, 0x11);  // longer than the fixed 18 bytes
    sent.hostStatus = 0;
    sent.driverStatus = 0x08;
    sent.durationMs = 1234;

    S_CAPTURE_EXCHANGE refused;
    refused.letter = 'D';
    refused.cdb = kInquiry;
    refused.direction = platform::SCSI_IOCTL_DATA_IN;
    refused.length = 8;
    // A refused command got no SCSI status from the drive; errno and a reason take its place. The
    // default status and sense still have to compare equal after the round trip.
    refused.refused = true;
    refused.osError = EPERM;
    refused.reason = "SG_IO: EPERM";
    S_CAPTURE_EXCHANGE hostile = refused;
    // The literal is split after \x9b because a hex escape takes every hex digit that follows:
    // "\x9b2J" would read the 2 as part of the number. The bytes are DEL, U+009B and U+202E in
    // UTF-8.
    hostile.reason =
        "DEL \x7f, CSI \xc2\x9b"
        "2J, RLO \xe2\x80\xae";  // as a replayed file may hold

    for (const S_CAPTURE_EXCHANGE& original : {sent, refused, hostile}) {
        const std::string line = platform::FormatCaptureExchange(original);
        // One record is one line, as readers split the file at newlines. A raw newline inside a
        // record would turn it into two broken ones.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // A capture shown with cat acts on no terminal: its controls stand as \u escapes.
        for (const std::string raw : {"\x7f", "\xc2\x9b", "\xe2\x80\xae"}) {
            EXPECT_EQ(line.find(raw), std::string::npos) << line;
        }
        S_CAPTURE_EXCHANGE back;
        std::string error;
        ASSERT_TRUE(platform::ParseCaptureExchange(line, back, error)) << error << "\n" << line;
        EXPECT_EQ(back.letter, original.letter);
        EXPECT_EQ(back.cdb, original.cdb);
        EXPECT_EQ(back.direction, original.direction);
        EXPECT_EQ(back.length, original.length);
        EXPECT_EQ(back.sent, original.sent);
        EXPECT_EQ(back.returned, original.returned);
        EXPECT_EQ(back.refused, original.refused);
        EXPECT_EQ(back.osError, original.osError);
        EXPECT_EQ(back.reason, original.reason);
        EXPECT_EQ(back.status, original.status);
        EXPECT_EQ(back.sense, original.sense);
        EXPECT_EQ(back.driverStatus, original.driverStatus);
        EXPECT_EQ(back.durationMs, original.durationMs);
    }
}

// Each case breaks one thing and expects the error to name it. The cut line is no JSON object; "12
// 00" is not the 24 hex digits of a 12-byte command; the letter is a digit; "0C00" is two bytes
// where the length says 4; the last answer has nine bytes for a length of 8. Less data than asked
// for is normal in an answer, but not in data sent.
TEST(ScsiCaptureTest, BadLinesAreRefusedWithAReason) {
    const std::string good = platform::FormatCaptureExchange(
        platform::MakeCaptureExchange('D', kInquiry, platform::SCSI_IOCTL_DATA_IN, {},
                                      std::vector<std::uint8_t>(8, 0), ScsiOutcome::Good(), {}));
    const struct {
        std::string line;
        const char* reason;
    } cases[] = {
        {good.substr(0, good.size() / 2), "not a JSON object"},
        {R"({"letter":"D","cdb":"12 00","direction":"in","length":8,"returned":"","ms":0})", "cdb"},
        {R"({"letter":"1","cdb":"120000000800000000000000","direction":"in","length":8})",
         "letter"},
        {R"({"letter":"D","cdb":"3B01FA000000000000040000","direction":"out","length":4,)"
         R"("sent":"0C00","status":0,"sense":"","host":0,"driver":0,"ms":0})",
         "sent"},
        {R"({"letter":"D","cdb":"120000000800000000000000","direction":"in","length":8,)"
         R"("returned":"000000000000000000","status":0,"sense":"","host":0,"driver":0,"ms":0})",
         "returned"},
    };
    for (const auto& c : cases) {
        S_CAPTURE_EXCHANGE exchange;
        std::string error;
        EXPECT_FALSE(platform::ParseCaptureExchange(c.line, exchange, error)) << c.line;
        // Looks for the field name within the message, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A line may nest eight levels of lists and objects (the header needs three); one more level is
// refused while parsing, so that a hostile line of a million brackets costs neither the stack nor
// a copy per level.
TEST(ScsiCaptureTest, NestingIsBoundedWhileParsing) {
    const std::string good = platform::FormatCaptureExchange(
        platform::MakeCaptureExchange('D', kInquiry, platform::SCSI_IOCTL_DATA_IN, {},
                                      std::vector<std::uint8_t>(8, 0), ScsiOutcome::Good(), {}));
    // Cuts the closing brace off a good line, adds an unknown key holding the given number of
    // nested empty lists and closes the object again. Two levels give ,"extra":[[]]} at the end.
    const auto nested = [&](std::size_t levels) {
        return good.substr(0, good.size() - 1) + ",\"extra\":" + std::string(levels, '[') +
               std::string(levels, ']') + "}";
    };
    S_CAPTURE_EXCHANGE exchange;
    std::string error;
    // The object itself is the first level, so seven lists make eight and pass, and eight lists
    // make nine and are refused. The unknown key does no harm by itself: the eight returned bytes
    // are still read.
    EXPECT_TRUE(platform::ParseCaptureExchange(nested(7), exchange, error)) << error;
    EXPECT_EQ(exchange.returned.size(), 8U);
    for (const std::size_t levels : {std::size_t{8}, std::size_t{1'000'000}}) {
        EXPECT_FALSE(platform::ParseCaptureExchange(nested(levels), exchange, error)) << levels;
        EXPECT_EQ(error, "nested deeper than 8 levels, as no capture line is");
    }
    platform::S_CAPTURE_HEADER header;
    // Puts the brackets under a key the header does use. The answer is the depth error and not one
    // about devices, so the limit takes effect before the list's content is looked at. The
    // exchange parser gives the same text.
    const std::string deepHeader =
        "{\"capture\":\"halvern-drive capture\",\"format\":1,\"devices\":" +
        std::string(600'000, '[') + std::string(600'000, ']') + "}";
    EXPECT_FALSE(platform::ParseCaptureHeader(deepHeader, header, error));
    EXPECT_EQ(error, "nested deeper than 8 levels, as no capture line is");
}

// A backend with one drive that answers INQUIRY with five bytes of eight, and refuses the rest.
class CShortAnswerBackend final : public platform::IScsiBackend {
public:
    std::vector<platform::DeviceEntry> ListDevices() override {
        // The quotes in the description must be escaped in the header line. The block node sr0
        // leads to the vendor, model and revision that the recording test puts in its fake sysfs.
        return {{'D', "/dev/sg1", "/dev/sr0", "Drive \"one\""}};
    }
    platform::DeviceHandle Open(char letter) override { return letter == 'D' ? 7 : -1; }
    platform::DeviceHandle OpenNotify(char) override { return -1; }
    void Close(platform::DeviceHandle) override {}
    ScsiOutcome Execute(platform::DeviceHandle, const Cdb& cdb, int,
                        std::span<std::uint8_t> data) override {
        // Any opcode but 0x12 is refused with EPERM, which gives the tests a refused command
        // without a real drive.
        if (cdb[0] != 0x12) {
            return ScsiOutcome::Refuse(EPERM, "SG_IO: EPERM");
        }
        // Writes five bytes without looking at the size of the span, so a caller has to pass at
        // least five. The fixed residual of 3 is right for a buffer of eight, which is what the
        // tests use: 8 - 3 = 5.
        for (std::size_t i = 0; i < 5; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
        ScsiOutcome outcome = ScsiOutcome::Good();
        outcome.residual = 3;
        return outcome;
    }
};

TEST(ScsiCaptureTest, RecordingWritesAFlushedLinePerAttemptAndRestoresTheBackend) {
    testing_support::CFakeSysfs sysfs;
    sysfs.AddOptical(0, 1, "HALVERN", "BD-RE  VKD-M07");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // Start reads it. The newline is part of what sysfs gives, and the header is expected to hold
    // "1.00" without it.
    std::ofstream(sysfs.SysRoot() + "/class/block/sr0/device/rev") << "1.00\n";
    const std::string path = sysfs.DevRoot() + "/../capture.jsonl";

    auto backend = std::make_shared<CShortAnswerBackend>();
    // The fake must be in place before Start, as the recording puts itself in front of the backend
    // it finds. The local pointer keeps the fake alive and lets the test compare addresses before
    // and after.
    platform::SetScsiBackend(backend);
    {
        // The inner block ends the recording's life before the check on the restored backend; with
        // the recording still alive, GetScsiBackend would still give the recorder.
        platform::CScsiRecording recording;
        std::string error;
        // The fake root is passed so that the drive facts in the header come from the prepared
        // files and not from the machine that runs the test.
        ASSERT_TRUE(recording.Start(path, "halvern-drive", "9.9.9", error, sysfs.SysRoot()))
            << error;
        EXPECT_NE(&platform::GetScsiBackend(), backend.get());
        // Goes through the recorder to the fake. An open that succeeds adds no line of its own,
        // which the count of lines below depends on.
        const platform::DeviceHandle handle = platform::GetScsiBackend().Open('D');
        std::array<std::uint8_t, 8> data{};
        platform::ExecuteScsi('D', handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data);
        std::array<std::uint8_t, 4> out{0x0C, 0x00, 0x01, 0x00};
        platform::ExecuteScsi('D', handle, kWriteBuffer, platform::SCSI_IOCTL_DATA_OUT, out);

        // Readable while the program still runs: nothing waits in a buffer.
        const std::vector<std::string> lines = ReadLines(path);
        // The header, the INQUIRY and the refused write: a refused command is recorded as well.
        // This stops the test if a line is missing, since the checks below index up to lines[2].
        ASSERT_EQ(lines.size(), 3U);
        platform::S_CAPTURE_HEADER header;
        std::string headerError;
        ASSERT_TRUE(platform::ParseCaptureHeader(lines[0], header, headerError)) << headerError;
        EXPECT_EQ(header.program, "halvern-drive");
        EXPECT_EQ(header.version, "9.9.9");
        EXPECT_EQ(header.kernel, platform::ReadKernelRelease());
        ASSERT_EQ(header.devices.size(), 1U);
        EXPECT_EQ(header.devices[0].entry.node, "/dev/sg1");
        EXPECT_EQ(header.devices[0].entry.description, "Drive \"one\"");
        EXPECT_EQ(header.devices[0].vendor, "HALVERN");
        // The two spaces in the model are kept; the header passes on the field as the drive pads
        // it.
        EXPECT_EQ(header.devices[0].model, "BD-RE  VKD-M07");
        EXPECT_EQ(header.devices[0].revision, "1.00");
        EXPECT_EQ(header.started.size(), 20U);  // 2026-12-21T11:40:00Z

        S_CAPTURE_EXCHANGE inquiry, write;
        ASSERT_TRUE(platform::ParseCaptureExchange(lines[1], inquiry, error)) << error;
        EXPECT_EQ(inquiry.returned, (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4}));
        ASSERT_TRUE(platform::ParseCaptureExchange(lines[2], write, error)) << error;
        // The data meant for the drive is kept although the command was refused, so the capture
        // shows what was attempted.
        EXPECT_EQ(write.sent, (std::vector<std::uint8_t>{0x0C, 0x00, 0x01, 0x00}));
        EXPECT_TRUE(write.refused);
        EXPECT_EQ(write.osError, EPERM);
        // Nothing of the user's system beyond the device nodes.
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(sysfs.SysRoot()), std::string::npos) << line;
            // An empty HOME is passed over, because searching for an empty string matches at
            // position 0 and would fail the check on every line.
            if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
                EXPECT_EQ(line.find(home), std::string::npos) << line;
            }
        }
    }
    // Compares addresses, so the very object that was installed before the recording must be back,
    // not merely one like it.
    EXPECT_EQ(&platform::GetScsiBackend(), backend.get());
    platform::SetScsiBackend(nullptr);
}

TEST(ScsiCaptureTest, RecordingRefusesAFileItCannotCreate) {
    platform::CScsiRecording recording;
    std::string error;
    // The recording could not start, and the caller learns why from the message, which names the
    // path first. No fake backend is needed as no command is sent.
    EXPECT_FALSE(recording.Start("/nonexistent-dir/x.jsonl", "p", "1", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.jsonl: "), std::string::npos) << error;
}

// A pipe whose reader goes away mid-run: the write fails (SIGPIPE is held back, so the program
// lives on), recording stops with one message, and the commands still reach the drive.
TEST(ScsiCaptureTest, AFailedWriteStopsTheRecordingAndTheCommandsGoOn) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    auto backend = std::make_shared<CShortAnswerBackend>();
    platform::SetScsiBackend(backend);
    {
        platform::CScsiRecording recording;
        std::string error;
        // Opening /proc/self/fd/N opens the write end of the pipe a second time. Once the test
        // closes its own copy, the recording holds the last writing descriptor.
        ASSERT_TRUE(recording.Start("/proc/self/fd/" + std::to_string(ends[1]), "p", "1", error))
            << error;
        ::close(ends[1]);  // the recording holds its own descriptor
        const platform::DeviceHandle handle = platform::GetScsiBackend().Open('D');
        std::array<std::uint8_t, 8> data{};
        // While the reading end is open the line goes into the pipe's buffer. Nobody needs to read
        // it for the write to succeed, so this exchange counts as recorded.
        EXPECT_TRUE(platform::ExecuteScsi('D', handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data)
                        .IsGood());
        EXPECT_EQ(recording.Failure(), "");
        ::close(ends[0]);  // the reader is gone
        // The first round meets the broken pipe, the next two run with the recording already
        // stopped. All three must still get the drive's answer, so a failed write may not change a
        // command's outcome.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(
                platform::ExecuteScsi('D', handle, kInquiry, platform::SCSI_IOCTL_DATA_IN, data)
                    .IsGood());
        }
        // The count is 1 although four commands ran: the header line is not an exchange, and the
        // three after the close were not recorded. The text is the same after three rounds, so
        // later commands neither add to it nor replace it.
        EXPECT_EQ(recording.Failure(),
                  "cannot write the capture to /proc/self/fd/" + std::to_string(ends[1]) +
                      " (Broken pipe); recording stopped after 1 exchange(s), the commands after "
                      "them are not in it");
        // A write to a pipe without a reader raises SIGPIPE, and while the signal is blocked it
        // stays pending. It has to be taken out before the old mask returns, or it would end the
        // program at that moment.
        sigset_t pending;
        ASSERT_EQ(sigpending(&pending), 0);
        EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    }
    platform::SetScsiBackend(nullptr);
}

// Where a capture may go and where not, each decided before a byte is written, without waiting
// (nodes made in the test's own folder).
TEST(ScsiCaptureTest, ACaptureGoesOnlyWhereItHarmsNothing) {
    // The process id in the name keeps test runs side by side apart. Removing the folder first
    // clears what an aborted run with the same id may have left, on which mkfifo would fail.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("halvern-capture-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::ofstream(folder / "profile.json") << "{}";
    // A second name for the same file, which comparing paths would miss. The case expects the same
    // refusal as for profile.json itself, so the check has to go by the identity of the file.
    std::filesystem::create_hard_link(folder / "profile.json", folder / "profile-link");
    std::ofstream(folder / "notes.txt") << "mine";
    platform::S_CAPTURE_HEADER header;
    // The header line is what makes this an earlier capture. The {} after it is no exchange line,
    // and the file is still accepted.
    std::ofstream(folder / "earlier.jsonl") << platform::FormatCaptureHeader(header) << "\n{}\n";
    std::filesystem::create_symlink(folder / "earlier.jsonl", folder / "link.jsonl");
    std::ofstream(folder / "empty").close();
    // Making a device node needs privileges that a normal user lacks, so failure is allowed here
    // and only this one case is dropped.
    const bool device = ::mknod((folder / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    const std::vector<platform::S_FILE_IN_USE> inUse = {
        {(folder / "profile.json").string(), "the profile in use"}};
    const std::string where =
        "; a capture goes to a new file, an earlier capture, a FIFO, a terminal or /dev/null";
    // The order of the rows matters. Opening earlier.jsonl empties it, so its row has to run while
    // the old header is still there, and link.jsonl then leads to a file that is already empty.
    const struct {
        const char* name;
        std::string error;  // after "PATH: "; empty: taken
        std::string note;   // after "PATH: "
    } cases[] = {
        {"new.jsonl", "", ""},
        {"empty", "", ""},
        {"earlier.jsonl", "", "replacing the earlier capture in it"},
        {"link.jsonl", "",
         "a symbolic link; the capture goes to " + (folder / "earlier.jsonl").string()},
        {"profile.json", "is the profile in use; a capture never replaces it", ""},
        {"profile-link", "is the profile in use; a capture never replaces it", ""},
        {"notes.txt",
         "is not a capture file, so it is left alone (a capture replaces only an earlier capture "
         "or an empty file)",
         ""},
        {"fifo", "is a FIFO that no program reads; start its reader first", ""},
        {"folder", "is a folder" + where, ""},
        {"full", "is a device" + where, ""},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "full" && !device) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        std::vector<std::string> notes;
        std::string error;
        // On success the caller owns the descriptor and has to close it; on refusal the result is
        // negative and the error begins with the path. Notes are for the user and do not stop the
        // capture.
        const int fd = platform::OpenCaptureFile(path, inUse, notes, error);
        EXPECT_EQ(fd >= 0, c.error.empty()) << error;
        if (fd >= 0) {
            ::close(fd);
            EXPECT_EQ(std::filesystem::file_size(path), 0U);  // emptied, written from the start
        } else {
            EXPECT_EQ(error, path + ": " + c.error);
        }
        // The link's note comes after the note on the capture it leads to.
        EXPECT_EQ(notes.empty() ? "" : notes.back(), c.note.empty() ? "" : path + ": " + c.note);
    }
    // A refusal must come before any truncation, so the contents are compared and not just the
    // return values. The profile was offered under two names and has to be whole after both.
    std::ifstream profile(folder / "profile.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(profile), {}), "{}");
    std::ifstream notes(folder / "notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "mine");
    // The FIFO was refused for want of a reader, and it must not have been replaced by a plain
    // file of that name.
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo"));
    std::filesystem::remove_all(folder);
    // Comes last since the skip macro returns from the test: the other cases and the cleanup are
    // done by then.
    if (!device) {
        GTEST_SKIP() << "cannot make a device node here; the other kinds were checked";
    }
}

TEST(ScsiCaptureTest, PassThroughHandsOverResidualRawSenseAndCodes) {
    std::array<std::uint8_t, 32> senseBuffer{};
    senseBuffer[0] = 0x72;  // descriptor format: kept raw, normalised beside it
    senseBuffer[1] = 0x05;
    senseBuffer[2] = 0x24;
    sg_io_hdr header{};
    header.sbp = senseBuffer.data();
    header.mx_sb_len = senseBuffer.size();
    // More than the 18 bytes of the fixed layout, which shows that the raw copy has a length of
    // its own and is not cut to the normalised size.
    header.sb_len_wr = 20;
    header.status = 0x02;
    header.driver_status = 0x08;
    header.resid = 12;
    const ScsiOutcome outcome = platform::JudgeSgIo(0, 0, header);
    EXPECT_EQ(outcome.residual, 12U);
    EXPECT_EQ(outcome.driverStatus, 0x08);
    ASSERT_EQ(outcome.rawSenseLength, 20);
    EXPECT_EQ(outcome.rawSense[0], 0x72);
    // Both forms of the sense stand side by side. The raw copy still begins with 0x72, while the
    // normalised one has response code 0x70 and the additional code 0x24 moved from byte 2 to byte
    // 12.
    EXPECT_EQ(outcome.sense[0], 0x70);
    EXPECT_EQ(outcome.sense[12], 0x24);
}

TEST(SystemFactsTest, DistributionIsThePrettyNameUnquoted) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("os-release-" + std::to_string(getpid())))
            .string();
    // Covers double quotes, single quotes, no quotes and escaped quotes inside a quoted value. A
    // file without PRETTY_NAME gives an empty name; NAME is not used in its place.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"NAME=none\n", ""},
    };
    for (const auto& c : cases) {
        // Opening for output empties the file, so nothing of the case before remains, and the
        // temporary stream has written and closed it before the read.
        std::ofstream(path) << c.text;
        EXPECT_EQ(platform::ReadDistribution(path), c.expected) << c.text;
    }
    std::filesystem::remove(path);
    // A missing file gives the same empty answer as a file without the key, and no error.
    EXPECT_EQ(platform::ReadDistribution(path), "");
}

}  // namespace
