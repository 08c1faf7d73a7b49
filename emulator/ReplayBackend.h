// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A drive that answers from a capture file: each command gets the reply of the next unused
// exchange with the same drive letter, command bytes and bytes sent.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "emulator/EmulatorProfile.h"
#include "platform/scsi/ScsiCapture.h"
#include "platform/scsi/ScsiTransport.h"

namespace emu {

struct S_CAPTURE_LOAD {
    std::optional<platform::S_CAPTURE_HEADER> header;
    std::vector<platform::S_CAPTURE_EXCHANGE> exchanges;
    std::vector<platform::S_CAPTURE_OPEN> opens;  // the refused opens, in order
    bool cutOff = false;  // the last line was incomplete (the program was killed) and is left out
    std::string error;    // "FILE:LINE: reason"; empty when loaded
    explicit operator bool() const { return header.has_value(); }
};

// Far above any real capture: a Full check of an 80-minute disc records about 0.7 MB, a
// window left open for an afternoon a few ten MB. A longer file is refused, not read whole.
inline constexpr std::uint64_t kMaxCaptureSize = std::uint64_t{64} * 1024 * 1024;
// The longest line a capture may hold: an exchange of the longest transfer (8 KiB, in hex both
// ways) fits many times over.
inline constexpr std::size_t kMaxCaptureLine = std::size_t{1024} * 1024;

// Reads a capture. Only a regular file of at most kMaxCaptureSize is read (a FIFO, a device or
// a folder is refused as such, never opened), line by line, each of UTF-8 text and at most
// kMaxCaptureLine long. A last line without its line end that does not parse is what a killed
// recording leaves behind: it is dropped. Any other bad line is an error naming the file and
// the line, on one line.
S_CAPTURE_LOAD LoadCapture(const std::string& path);
// The same for the text of a capture; name stands for the file in messages.
S_CAPTURE_LOAD ParseCapture(std::string_view text, const std::string& name);

class CReplayBackend final : public platform::IScsiBackend {
public:
    // Called once for the first miss when replay is strict, with the miss's description.
    using StrictMissHandler = std::function<void(const std::string& command)>;

    // err receives "not in the capture: ..." once per distinct missing command.
    CReplayBackend(S_CAPTURE_LOAD capture, ETimingMode timing, std::ostream& err,
                   std::string program);

    void SetStrict(StrictMissHandler handler) { m_strictMiss = std::move(handler); }

    // The capture's devices, as they were listed when it was recorded.
    std::vector<platform::DeviceEntry> ListDevices() override;
    // The capture's header: the system and devices of the recording.
    const platform::S_CAPTURE_HEADER& Header() const { return m_header; }
    // An open that the capture holds as refused is refused alike, with the same access
    // problem: the refused opens of a drive answer its opens in order, and a drive that was
    // never opened during the recording stays refused.
    platform::DeviceHandle Open(char letter) override { return OpenAs(letter, false); }
    platform::DeviceHandle OpenNotify(char letter) override { return OpenAs(letter, true); }
    void Close(platform::DeviceHandle handle) override;
    // The reply of the exchange, its duration slept in realistic timing; a command the capture
    // does not hold gets CHECK CONDITION 05/20/00 (invalid command operation code).
    platform::ScsiOutcome Execute(platform::DeviceHandle handle, const platform::Cdb& cdb,
                                  int direction, std::span<std::uint8_t> data) override;

    std::size_t AnsweredCount() const;
    std::size_t MissedCount() const;
    std::size_t UnusedCount() const;
    // "replay: 41 commands answered from the capture, 2 not in it, 0 exchanges left unused"
    std::string Summary() const;

private:
    using Key = std::tuple<char, platform::Cdb, std::vector<std::uint8_t>>;

    platform::DeviceHandle OpenAs(char letter, bool exclusive);

    platform::S_CAPTURE_HEADER m_header;
    std::vector<platform::DeviceEntry> m_devices;
    std::vector<platform::S_CAPTURE_EXCHANGE> m_exchanges;
    ETimingMode m_timing;
    std::ostream& m_err;
    std::string m_strProgram;
    StrictMissHandler m_strictMiss;
    std::deque<std::string> m_reasons;  // refusal texts the outcomes point at
    // The refused opens not answered yet, by letter and kind (exclusive or not), and the last
    // one of each, which answers again a drive the recording never opened.
    std::map<std::pair<char, bool>, std::deque<platform::S_CAPTURE_OPEN>> m_mapRefusedOpens;
    std::map<std::pair<char, bool>, platform::S_CAPTURE_OPEN> m_mapLastRefusal;
    std::set<char> m_openedLetters;  // letters with exchanges: the recording opened them

    mutable std::mutex m_mutex;
    std::map<Key, std::deque<std::size_t>> m_mapPending;  // unused exchanges by key, in order
    std::map<platform::DeviceHandle, char> m_mapHandles;
    std::set<Key> m_reportedMisses;
    platform::DeviceHandle m_nNextHandle = 2000;
    std::size_t m_nAnswered = 0;
    std::size_t m_nMissed = 0;
    bool m_bStrictFailed = false;
};

}  // namespace emu
