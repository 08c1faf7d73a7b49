// SPDX-License-Identifier: GPL-3.0-or-later
// The drive that answers from a capture: matching, misses, strictness, timing, cut-off files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/ReplayBackend.h"
#include "platform/clock/Clock.h"

namespace {

using emu::CReplayBackend;
using platform::Cdb;
using platform::S_CAPTURE_EXCHANGE;

constexpr Cdb kTestUnitReady = {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Cdb kRead = {0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 4, 0, 0, 0};
constexpr Cdb kWrite = {0x3B, 0x01, 0xFA, 0, 0, 0, 0, 0, 2, 0, 0, 0};

S_CAPTURE_EXCHANGE Exchange(char letter, const Cdb& cdb, int direction,
                            std::vector<std::uint8_t> sent, std::vector<std::uint8_t> returned,
                            std::uint32_t length, std::int64_t ms = 0) {
    S_CAPTURE_EXCHANGE exchange;
    exchange.letter = letter;
    exchange.cdb = cdb;
    exchange.direction = direction;
    exchange.length = length;
    exchange.sent = std::move(sent);
    exchange.returned = std::move(returned);
    exchange.durationMs = ms;
    return exchange;
}

class ReplayBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = (std::filesystem::temp_directory_path() /
                  ("halvern-replay-" + std::to_string(getpid()) + ".jsonl"))
                     .string();
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    // Writes a capture of drive D with these exchanges; tail is appended as it stands.
    void WriteCapture(const std::vector<S_CAPTURE_EXCHANGE>& exchanges,
                      const std::string& tail = "") {
        platform::S_CAPTURE_HEADER header;
        header.program = "halvern-drive";
        platform::S_CAPTURE_DEVICE device;
        device.entry = {'D', "/dev/sg1", "/dev/sr0", "Drive D"};
        device.vendor = "V";
        device.model = "M";
        device.revision = "R";
        header.devices.push_back(device);
        std::ofstream file(m_path);
        file << platform::FormatCaptureHeader(header) << "\n";
        for (const S_CAPTURE_EXCHANGE& exchange : exchanges) {
            file << platform::FormatCaptureExchange(exchange) << "\n";
        }
        file << tail;
    }

    std::unique_ptr<CReplayBackend> Load(emu::ETimingMode timing = emu::ETimingMode::Instant) {
        emu::S_CAPTURE_LOAD load = emu::LoadCapture(m_path);
        EXPECT_TRUE(load) << load.error;
        return std::make_unique<CReplayBackend>(std::move(load), timing, m_err, "prog");
    }

    std::string m_path;
    std::ostringstream m_err;
    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
};

TEST_F(ReplayBackendTest, AnswersEachCommandWithTheNextExchangeOfTheSameBytes) {
    S_CAPTURE_EXCHANGE busy =
        Exchange('D', kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}, {}, 0);
    busy.status = 0x02;
    busy.sense = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x01, 0, 0, 0, 0};
    WriteCapture({
        busy,
        Exchange('D', kRead, platform::SCSI_IOCTL_DATA_IN, {}, {1, 2}, 4),  // two of four bytes
        Exchange('D', kTestUnitReady, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}, {}, 0),
        Exchange('D', kWrite, platform::SCSI_IOCTL_DATA_OUT, {0xAA, 0x01}, {}, 2),
        Exchange('D', kWrite, platform::SCSI_IOCTL_DATA_OUT, {0xBB, 0x01}, {}, 2),
    });
    auto replay = Load();
    ASSERT_EQ(replay->ListDevices().size(), 1U);
    EXPECT_EQ(replay->ListDevices()[0].node, "/dev/sg1");
    EXPECT_EQ(replay->Open('E'), platform::INVALID_HANDLE_VALUE);
    const platform::DeviceHandle handle = replay->Open('D');
    ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);

    // The write with the second data block matches the second write, whatever the order.
    std::array<std::uint8_t, 2> second{0xBB, 0x01};
    EXPECT_TRUE(replay->Execute(handle, kWrite, platform::SCSI_IOCTL_DATA_OUT, second).IsGood());
    const auto first = replay->Execute(handle, kTestUnitReady, 2, {});
    EXPECT_EQ(first.scsiStatus, 0x02);
    EXPECT_EQ(first.sense[12], 0x04);
    EXPECT_EQ(first.sense[13], 0x01);
    EXPECT_TRUE(replay->Execute(handle, kTestUnitReady, 2, {}).IsGood());
    std::array<std::uint8_t, 4> data{9, 9, 9, 9};
    const auto read = replay->Execute(handle, kRead, platform::SCSI_IOCTL_DATA_IN, data);
    EXPECT_TRUE(read.IsGood());
    EXPECT_EQ(read.residual, 2U);
    EXPECT_EQ(data, (std::array<std::uint8_t, 4>{1, 2, 9, 9}));
    EXPECT_EQ(replay->AnsweredCount(), 4U);
    EXPECT_EQ(replay->UnusedCount(), 1U);
    EXPECT_TRUE(m_err.str().empty()) << m_err.str();
    EXPECT_EQ(m_clock.SleptMs(), 0);
}

// A data-in command with an empty buffer, answered by an exchange that returned nothing: the
// reply moves no byte (and, under UBSan, passes no null pointer to a copy).
TEST_F(ReplayBackendTest, AnEmptyDataInBufferTakesAnEmptyReply) {
    WriteCapture({Exchange('D', kRead, platform::SCSI_IOCTL_DATA_IN, {}, {}, 0),
                  Exchange('D', kRead, platform::SCSI_IOCTL_DATA_IN, {}, {5, 6}, 2)});
    auto replay = Load();
    const platform::DeviceHandle handle = replay->Open('D');
    const auto empty = replay->Execute(handle, kRead, platform::SCSI_IOCTL_DATA_IN, {});
    EXPECT_TRUE(empty.IsGood());
    EXPECT_EQ(empty.residual, 0U);
    const auto none = replay->Execute(handle, kRead, platform::SCSI_IOCTL_DATA_IN, {});
    EXPECT_TRUE(none.IsGood());  // two bytes returned, none taken
    EXPECT_EQ(none.residual, 0U);
}

TEST_F(ReplayBackendTest, AMissIsAnInvalidCommandReportedOnceAndCounted) {
    WriteCapture({Exchange('D', kTestUnitReady, 2, {}, {}, 0)});
    auto replay = Load();
    const platform::DeviceHandle handle = replay->Open('D');
    std::array<std::uint8_t, 2> block{0xAA, 0x00};
    for (int i = 0; i < 3; ++i) {
        const auto outcome = replay->Execute(handle, kWrite, platform::SCSI_IOCTL_DATA_OUT, block);
        EXPECT_EQ(outcome.scsiStatus, platform::kScsiStatusCheckCondition);
        EXPECT_EQ(outcome.sense[2], 0x05);
        EXPECT_EQ(outcome.sense[12], 0x20);
        EXPECT_EQ(outcome.sense[13], 0x00);
    }
    // Once used, an exchange does not answer again.
    EXPECT_TRUE(replay->Execute(handle, kTestUnitReady, 2, {}).IsGood());
    EXPECT_FALSE(replay->Execute(handle, kTestUnitReady, 2, {}).IsGood());
    EXPECT_EQ(m_err.str(),
              "prog: not in the capture: D: 3B 01 FA 00 00 00 00 00 02 00 00 00 out 2 data=AA\n"
              "prog: not in the capture: D: 00 00 00 00 00 00 00 00 00 00 00 00 none 0\n");
    EXPECT_EQ(replay->MissedCount(), 4U);
    EXPECT_EQ(replay->Summary(),
              "replay: 1 command(s) answered from the capture, 4 not in it (2 distinct), 0 "
              "exchange(s) left unused");
}

TEST_F(ReplayBackendTest, StrictReplayCallsItsHandlerAtTheFirstMissOnly) {
    WriteCapture({});
    auto replay = Load();
    std::vector<std::string> failures;
    replay->SetStrict([&](const std::string& command) { failures.push_back(command); });
    const platform::DeviceHandle handle = replay->Open('D');
    replay->Execute(handle, kTestUnitReady, 2, {});
    replay->Execute(handle, kTestUnitReady, 2, {});
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0], "D: 00 00 00 00 00 00 00 00 00 00 00 00 none 0");
}

TEST_F(ReplayBackendTest, RealisticTimingTakesTheRecordedDurationsAndRefusalsReplay) {
    S_CAPTURE_EXCHANGE refused = Exchange('D', kRead, platform::SCSI_IOCTL_DATA_IN, {}, {}, 4, 5);
    refused.refused = true;
    refused.osError = EACCES;
    refused.reason = "SG_IO: EACCES";
    WriteCapture({Exchange('D', kTestUnitReady, 2, {}, {}, 0, 1500), refused,
                  Exchange('D', kTestUnitReady, 2, {}, {}, 0, 2'000'000'000)});
    auto replay = Load(emu::ETimingMode::Realistic);
    platform::ClearAccessProblem();
    const platform::DeviceHandle handle = replay->Open('D');
    replay->Execute(handle, kTestUnitReady, 2, {});
    std::array<std::uint8_t, 4> data{7, 7, 7, 7};
    const auto outcome = replay->Execute(handle, kRead, platform::SCSI_IOCTL_DATA_IN, data);
    EXPECT_EQ(outcome.kind, platform::ScsiOutcome::Kind::Refused);
    EXPECT_EQ(outcome.osError, EACCES);
    EXPECT_STREQ(outcome.reason, "SG_IO: EACCES");
    EXPECT_EQ(data, (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
    EXPECT_EQ(m_clock.SleptMs(), 1505);
    // A duration no command can take (a damaged capture) is cut to the pass-through's limit.
    replay->Execute(handle, kTestUnitReady, 2, {});
    EXPECT_EQ(m_clock.SleptMs(), 1505 + 360'000);
    const auto problem = platform::GetAccessProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->node, "/dev/sg1");
    platform::ClearAccessProblem();
}

// The refused opens of a capture answer the opens of their drive in order, with the access
// problem the recording noted; a drive the recording then opened opens, one it never opened
// stays refused; an open line of another drive or kind does not count.
TEST_F(ReplayBackendTest, RefusedOpensReplayAsTheSameRefusal) {
    platform::S_CAPTURE_OPEN refused;
    refused.letter = 'D';
    refused.problem.operation = "open";
    refused.problem.node = "/dev/sg1";
    refused.problem.osError = EACCES;
    refused.problem.nodeGroup = "cdrom";
    refused.problem.groupMayReadWrite = true;
    platform::S_CAPTURE_OPEN busy = refused;
    busy.exclusive = true;
    busy.problem.node = "/dev/sr0";
    busy.problem.osError = EBUSY;
    WriteCapture({Exchange('D', kRead, platform::SCSI_IOCTL_DATA_IN, {}, {1, 2, 3, 4}, 4)});
    {
        // The open line before the exchange, as the recording wrote it.
        std::ifstream in(m_path);
        std::string header, exchange;
        std::getline(in, header);
        std::getline(in, exchange);
        std::ofstream(m_path) << header << "\n"
                              << platform::FormatCaptureOpen(refused) << "\n"
                              << platform::FormatCaptureOpen(busy) << "\n"
                              << exchange << "\n";
    }
    const emu::S_CAPTURE_LOAD load = emu::LoadCapture(m_path);
    ASSERT_TRUE(load) << load.error;
    ASSERT_EQ(load.opens.size(), 2U);
    EXPECT_EQ(load.exchanges.size(), 1U);
    EXPECT_EQ(load.opens[0].exchangesBefore, 0U);

    platform::ClearAccessProblem();
    auto replay = Load();
    EXPECT_EQ(replay->Open('D'), platform::INVALID_HANDLE_VALUE);
    const auto problem = platform::GetAccessProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->operation, "open");
    EXPECT_EQ(problem->node, "/dev/sg1");
    EXPECT_EQ(problem->osError, EACCES);
    EXPECT_EQ(problem->nodeGroup, "cdrom");
    EXPECT_TRUE(problem->groupMayReadWrite);
    // The recording opened D afterwards: so does the replay, and it answers the command.
    const platform::DeviceHandle handle = replay->Open('D');
    ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> data(4);
    EXPECT_TRUE(replay->Execute(handle, kRead, platform::SCSI_IOCTL_DATA_IN, data).IsGood());
    // The exclusive open was refused (a mounted disc): every one is, as the drive was never
    // held exclusively.
    EXPECT_EQ(replay->OpenNotify('D'), platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetAccessProblem()->osError, EBUSY);
    EXPECT_EQ(replay->OpenNotify('D'), platform::INVALID_HANDLE_VALUE);
    replay->Close(handle);
    platform::ClearAccessProblem();

    // A drive with nothing but refused opens is refused at every open.
    WriteCapture({});
    std::ofstream(m_path, std::ios::app) << platform::FormatCaptureOpen(refused) << "\n";
    auto never = Load();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(never->Open('D'), platform::INVALID_HANDLE_VALUE) << i;
    }
    EXPECT_EQ(never->Open('E'), platform::INVALID_HANDLE_VALUE);  // not listed
    platform::ClearAccessProblem();
}

TEST_F(ReplayBackendTest, ACaptureCutOffMidLineReplaysUpToItsLastWholeExchange) {
    const std::string cut = platform::FormatCaptureExchange(Exchange('D', kRead, 1, {}, {1}, 4));
    WriteCapture({Exchange('D', kTestUnitReady, 2, {}, {}, 0)}, cut.substr(0, cut.size() - 9));
    emu::S_CAPTURE_LOAD load = emu::LoadCapture(m_path);
    ASSERT_TRUE(load) << load.error;
    EXPECT_TRUE(load.cutOff);
    ASSERT_EQ(load.exchanges.size(), 1U);
    EXPECT_EQ(load.exchanges[0].cdb, kTestUnitReady);
}

TEST_F(ReplayBackendTest, BadCapturesAreRefusedNamingFileAndLine) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", m_path + ": empty, no capture header"},
        {"{\"not\":\"a capture\"}\n", m_path + ":1: the first line is no capture header"},
        // A broken line that is followed by more is damage, not a cut-off end.
        {"", m_path + ":2: not a JSON object"},
        // 600 KB of nested lists in an exchange: refused with the file and line, no crash.
        {"", m_path + ":2: nested deeper than 8 levels, as no capture line is"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (i == 3) {
            WriteCapture({}, "{\"letter\":\"D\",\"x\":" + std::string(300'000, '[') +
                                 std::string(300'000, ']') + "}\n");
        } else if (i == 2) {
            WriteCapture({}, "{\"letter\":\n" +
                                 platform::FormatCaptureExchange(
                                     Exchange('D', kTestUnitReady, 2, {}, {}, 0)) +
                                 "\n");
        } else {
            std::ofstream(m_path) << cases[i].text;
        }
        const emu::S_CAPTURE_LOAD load = emu::LoadCapture(m_path);
        EXPECT_FALSE(load);
        EXPECT_EQ(load.error, cases[i].error);
    }
    EXPECT_EQ(emu::LoadCapture(m_path + ".absent").error,
              m_path + ".absent: No such file or directory");
}

// What is not a capture file is named as what it is, without waiting on a FIFO nobody writes or
// reading a device that never ends (nodes made in the test's own folder).
TEST_F(ReplayBackendTest, WhatIsNoRegularFileIsRefusedAsWhatItIs) {
    const std::filesystem::path folder = m_path + ".d";
    std::filesystem::create_directories(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const bool device = ::mknod((folder / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
             {"folder", "is a folder, not a regular file"},
             {"fifo", "is a FIFO (named pipe), not a regular file"},
             {"zero", "is a device, not a regular file"}}) {
        if (name == "zero" && !device) {
            continue;
        }
        const std::string path = (folder / name).string();
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a test's expected text
        EXPECT_EQ(emu::LoadCapture(path).error, path + ": " + reason);
    }
    std::filesystem::remove_all(folder);
    if (!device) {
        GTEST_SKIP() << "cannot make a device node here; the folder and the FIFO were checked";
    }
}

// The header of a capture with a byte that is not UTF-8 says so, and where; a name with a
// control character in it comes out on one line.
TEST_F(ReplayBackendTest, TextThatIsNotUtf8IsNamedAsSuch) {
    std::ofstream(m_path) << "{\"capture\":\"halvern-drive capture\",\"program\":\"x\xff\"}\n";
    EXPECT_EQ(emu::LoadCapture(m_path).error,
              m_path + ":1: not UTF-8 text (byte 0xFF at column 48)");
    const emu::S_CAPTURE_LOAD named = emu::ParseCapture("", "bad\nname");
    EXPECT_EQ(named.error, "bad\\x0Aname: empty, no capture header");
}

// A line may be as long as kMaxCaptureLine and the file as large as kMaxCaptureSize; a byte
// more is refused without reading it all.
TEST_F(ReplayBackendTest, LinesAndFilesAreBoundedOnBothSides) {
    const std::string exchange =
        platform::FormatCaptureExchange(Exchange('D', kTestUnitReady, 2, {}, {}, 0));
    const std::string longest =
        exchange + std::string(emu::kMaxCaptureLine - exchange.size(), ' ');  // JSON white space
    WriteCapture({}, longest + "\n");
    EXPECT_TRUE(emu::LoadCapture(m_path)) << emu::LoadCapture(m_path).error;
    WriteCapture({}, longest + " \n" + exchange + "\n");
    EXPECT_EQ(emu::LoadCapture(m_path).error,
              m_path + ":2: longer than a capture line can be (1024 KiB)");
    WriteCapture({}, longest + " ");  // the same, cut off: still too long to be a line
    EXPECT_EQ(emu::LoadCapture(m_path).error,
              m_path + ":2: longer than a capture line can be (1024 KiB)");

    // Filled up to the size with long lines, the last one shorter.
    WriteCapture({});
    const std::uintmax_t headerSize = std::filesystem::file_size(m_path);
    std::size_t lines = 1;  // the last, shorter one
    {
        std::ofstream file(m_path, std::ios::app);
        std::uintmax_t size = headerSize;
        while (size + longest.size() + 1 <= emu::kMaxCaptureSize) {
            file << longest << '\n';
            size += longest.size() + 1;
            ++lines;
        }
        file << exchange << std::string(emu::kMaxCaptureSize - size - exchange.size() - 1, ' ')
             << '\n';
    }
    ASSERT_EQ(std::filesystem::file_size(m_path), emu::kMaxCaptureSize);
    const emu::S_CAPTURE_LOAD full = emu::LoadCapture(m_path);
    EXPECT_TRUE(full) << full.error;
    EXPECT_EQ(full.exchanges.size(), lines);
    std::ofstream(m_path, std::ios::app) << ' ';
    EXPECT_EQ(emu::LoadCapture(m_path).error,
              m_path + ": is larger than a capture can be (64 MiB)");
}

}  // namespace
