// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/ReplayBackend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/files/Files.h"
#include "platform/locale/PrintableText.h"
#include "platform/scsi/SgIo.h"

namespace emu {
namespace {

// Turns a recorded capture into exchanges and refused opens, then answers drive commands from
// them. LoadCapture and ParseCapture both feed lines to one CCaptureReader, whose Finish must come
// last because it moves the result out. The backend's constructor queues the exchanges by letter,
// command bytes and sent bytes; an open yields a handle, and Execute maps that handle back to its
// letter to take the next exchange of the matching queue. One mutex guards the queues, handles and
// counters, and is released before any sleep and before the strict-miss handler runs.
constexpr std::uint8_t kSenseIllegalRequest = 0x05;
constexpr std::uint8_t kAscInvalidOpcode = 0x20;

// Without a header the list is empty, and then every open fails, since OpenAs accepts only listed
// letters.
std::vector<platform::DeviceEntry> ListedDevices(const S_CAPTURE_LOAD& capture) {
    std::vector<platform::DeviceEntry> devices;
    if (capture.header) {
        for (const platform::S_CAPTURE_DEVICE& device : capture.header->devices) {
            devices.push_back(device.entry);
        }
    }
    return devices;
}

}  // namespace

namespace {

// Reads a capture line by line: the header, then the exchanges.
class CCaptureReader {
public:
    explicit CCaptureReader(std::string name) : m_strName(std::move(name)) {}

    // One line without its line end; ended is false for a last line without one. False when
    // the capture is refused (error set) or ends here (a cut-off last line).
    bool Add(std::string_view line, bool ended) {
        // Counted before any check, so Refuse names the line in hand, starting from 1.
        // RefuseLongLine adds 1 because its line never got here.
        ++m_nLines;
        std::string error;
        if (!IsUtf8(line, error)) {
            return Refuse(error, ended);
        }
        // The header is kept aside until Finish, so a capture that fails on a later line never
        // appears loaded.
        if (m_nLines == 1) {
            return platform::ParseCaptureHeader(line, m_header, error) || Refuse(error, ended);
        }
        platform::S_CAPTURE_OPEN open;
        // A false result with an empty error means the line is not an open and is tried as an
        // exchange; with an error it is a bad open, and trying further would hide that message.
        if (platform::ParseCaptureOpen(line, open, error)) {
            // Keeps the place of the open among the exchanges: after three exchanges this is 3.
            open.exchangesBefore = m_load.exchanges.size();
            m_load.opens.push_back(std::move(open));
            return true;
        }
        if (!error.empty()) {
            return Refuse(error, ended);
        }
        platform::S_CAPTURE_EXCHANGE exchange;
        if (!platform::ParseCaptureExchange(line, exchange, error)) {
            return Refuse(error, ended);
        }
        m_load.exchanges.push_back(std::move(exchange));
        return true;
    }

    // A line longer than any capture line: the capture is refused.
    void RefuseLongLine() {
        m_load.error = Where(m_nLines + 1) + "longer than a capture line can be (" +
                       std::to_string(kMaxCaptureLine / 1024) + " KiB)";
    }
    void RefuseFile(const std::string& reason) { m_load.error = m_strName + ": " + reason; }

    // All or nothing: on an error the lines already read are dropped and header stays unset, so
    // the result tests false. A cut-off last line is no error, and the lines before it are kept.
    // Call it once, after the last line.
    S_CAPTURE_LOAD Finish() {
        if (m_load.error.empty() && m_nLines == 0) {
            m_load.error = m_strName + ": empty, no capture header";
        }
        if (!m_load.error.empty()) {
            // A message names the file and quotes it: nothing in it may drive the terminal.
            m_load.error = platform::EscapeUnprintable(m_load.error, platform::ETextOrigin::File);
            m_load.exchanges.clear();
            m_load.opens.clear();
            return std::move(m_load);
        }
        m_load.header = std::move(m_header);
        return std::move(m_load);
    }

private:
    std::string Where(std::size_t line) const {
        return m_strName + ":" + std::to_string(line) + ": ";
    }

    // A last line without its end that does not read is what a killed recording leaves: it is
    // left out. Any other bad line refuses the capture.
    bool Refuse(const std::string& error, bool ended) {
        if (!ended && m_nLines > 1) {
            m_load.cutOff = true;
        } else {
            m_load.error = Where(m_nLines) + error;
        }
        return false;
    }

    // The column in the message counts bytes, not characters: a two-byte letter followed by a bad
    // byte reports column 3.
    static bool IsUtf8(std::string_view line, std::string& error) {
        for (std::size_t at = 0; at < line.size();) {
            std::uint32_t code = 0;
            const std::size_t length = platform::DecodeUtf8(line, at, code);
            if (length == 0) {
                char byte[8];
                // The inner cast keeps a byte such as 0xFF from being sign-extended where char is
                // signed, which would print more digits than the buffer holds.
                std::snprintf(byte, sizeof byte, "0x%02X",
                              static_cast<unsigned>(static_cast<std::uint8_t>(line[at])));
                error = std::string("not UTF-8 text (byte ") + byte + " at column " +
                        std::to_string(at + 1) + ")";
                return false;
            }
            at += length;
        }
        return true;
    }

    std::string m_strName;
    std::size_t m_nLines = 0;
    platform::S_CAPTURE_HEADER m_header;
    S_CAPTURE_LOAD m_load;
};

}  // namespace

// "A\nB\n" gives two ended lines and no empty third one; "A\nB" gives B with ended false, which
// lets Add treat it as cut off.
S_CAPTURE_LOAD ParseCapture(std::string_view text, const std::string& name) {
    CCaptureReader reader(name);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.size() > kMaxCaptureLine) {
            reader.RefuseLongLine();
            break;
        }
        if (!reader.Add(line, end != std::string_view::npos)) {
            break;
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return reader.Finish();
}

namespace {

std::string TooLargeText() {
    return "is larger than a capture can be (" +
           std::to_string(kMaxCaptureSize / (std::uint64_t{1024} * 1024)) + " MiB)";
}

// Hands the complete lines of chunk to the reader, the first after what was pending of it, and
// keeps the rest pending. False once the reader takes no more (a line too long, or refused).
bool AddLines(CCaptureReader& reader, std::string& pending, std::string_view chunk) {
    // With "ab" pending, the chunk "c\nde\nf" hands over "abc" and "de" and leaves "f" pending.
    for (std::size_t end = chunk.find('\n'); end != std::string_view::npos;
         end = chunk.find('\n')) {
        // Checked before appending, so pending never grows past the limit.
        if (pending.size() + end > kMaxCaptureLine) {
            reader.RefuseLongLine();
            return false;
        }
        pending.append(chunk.substr(0, end));
        if (!reader.Add(pending, true)) {
            return false;
        }
        // Cleared only after Add has returned, because the line passed to it is a view into this
        // string.
        pending.clear();
        chunk.remove_prefix(end + 1);
    }
    // The tail needs the same check: a file with no line end at all would otherwise pile up here
    // until the file size limit.
    if (pending.size() + chunk.size() > kMaxCaptureLine) {
        reader.RefuseLongLine();
        return false;
    }
    pending.append(chunk);
    return true;
}

// Line by line, never holding more than one line and one block: the file may grow.
void ReadCaptureLines(int fd, CCaptureReader& reader) {
    std::string pending;
    std::array<char, 65536> block{};
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, block.data(), block.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            reader.RefuseFile(std::string("cannot be read (") + platform::ErrorText(errno) + ")");
            return;
        }
        if (count == 0) {
            // Only the end of the file can show that a line has no end. The result of Add is not
            // needed, as nothing is left to read.
            if (!pending.empty()) {
                reader.Add(pending, false);
            }
            return;
        }
        // Counted here as well as checked before reading, because the file can grow after its size
        // was taken. Exactly kMaxCaptureSize bytes still pass; one more is refused.
        total += static_cast<std::uint64_t>(count);
        if (total > kMaxCaptureSize) {
            reader.RefuseFile(TooLargeText());
            return;
        }
        if (!AddLines(reader, pending,
                      std::string_view(block.data(), static_cast<std::size_t>(count)))) {
            return;
        }
    }
}

}  // namespace

S_CAPTURE_LOAD LoadCapture(const std::string& path) {
    CCaptureReader reader(path);
    std::string reason;
    // Only a regular file is opened (a FIFO would block, a device never end).
    const int fd = platform::OpenRegularFile(path, reason);
    if (fd < 0) {
        reader.RefuseFile(reason);
        return reader.Finish();
    }
    struct stat info {};
    // A failing fstat is not an error here: ReadCaptureLines counts the bytes itself and enforces
    // the same limit.
    if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > kMaxCaptureSize) {
        ::close(fd);
        reader.RefuseFile(TooLargeText());
        return reader.Finish();
    }
    ReadCaptureLines(fd, reader);
    ::close(fd);
    return reader.Finish();
}

// The header is copied, not moved, so ListedDevices can still read it from capture. m_exchanges
// must not change after construction: the queues hold indices into it, and Execute uses a pointer
// to an element after unlocking.
CReplayBackend::CReplayBackend(S_CAPTURE_LOAD capture, ETimingMode timing, std::ostream& err,
                               std::string program)
    : m_header(capture.header.value_or(platform::S_CAPTURE_HEADER{})),
      m_devices(ListedDevices(capture)),
      m_exchanges(std::move(capture.exchanges)),
      m_timing(timing),
      m_err(err),
      m_strProgram(std::move(program)) {
    for (std::size_t i = 0; i < m_exchanges.size(); ++i) {
        const platform::S_CAPTURE_EXCHANGE& exchange = m_exchanges[i];
        // Indices go in ascending, so repeated commands replay in recorded order. If exchanges 0
        // and 4 share a key, the first call gets 0, the second 4, and a third is a miss.
        m_mapPending[Key{exchange.letter, exchange.cdb, exchange.sent}].push_back(i);
        m_openedLetters.insert(exchange.letter);
    }
    for (platform::S_CAPTURE_OPEN& open : capture.opens) {
        // Copied before the move on the next line empties it. Later opens overwrite earlier ones,
        // which leaves the last refusal of each kind.
        m_mapLastRefusal[{open.letter, open.exclusive}] = open;
        m_mapRefusedOpens[{open.letter, open.exclusive}].push_back(std::move(open));
    }
}

std::vector<platform::DeviceEntry> CReplayBackend::ListDevices() {
    return m_devices;
}

platform::DeviceHandle CReplayBackend::OpenAs(char letter, bool exclusive) {
    // Needs no lock, as m_devices does not change after construction.
    const bool known = std::any_of(m_devices.begin(), m_devices.end(),
                                   [&](const auto& device) { return device.letter == letter; });
    if (!known) {
        return platform::INVALID_HANDLE_VALUE;
    }
    std::optional<platform::S_CAPTURE_OPEN> refusal;
    {
        std::lock_guard lock(m_mutex);
        const std::pair<char, bool> kind{letter, exclusive};
        // Queued refusals come first. With two plain refusals for a letter, its first two plain
        // opens fail; the third succeeds if the letter has exchanges and otherwise repeats the
        // last refusal. An exclusive open repeats its last refusal even for a letter with
        // exchanges.
        if (auto pending = m_mapRefusedOpens.find(kind);
            pending != m_mapRefusedOpens.end() && !pending->second.empty()) {
            refusal = std::move(pending->second.front());
            pending->second.pop_front();
        } else if (const auto last = m_mapLastRefusal.find(kind);
                   last != m_mapLastRefusal.end() &&
                   (exclusive || !m_openedLetters.contains(letter))) {
            refusal = last->second;
        }
    }
    if (refusal) {
        // Slept without the lock, so other threads go on. The wait is capped at one second: a
        // recorded 30000 ms becomes 1000 ms.
        if (m_timing == ETimingMode::Realistic && refusal->durationMs > 0) {
            platform::Sleep(
                platform::Milliseconds{std::min<std::int64_t>(refusal->durationMs, 1000)});
        }
        platform::RecordAccessProblem(std::move(refusal->problem));
        return platform::INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(m_mutex);
    // Handles count up and are not reused, so a closed one stays unknown to Execute. One letter
    // may have several handles open.
    const platform::DeviceHandle handle = m_nNextHandle++;
    m_mapHandles[handle] = letter;
    return handle;
}

void CReplayBackend::Close(platform::DeviceHandle handle) {
    std::lock_guard lock(m_mutex);
    m_mapHandles.erase(handle);
}

platform::ScsiOutcome CReplayBackend::Execute(platform::DeviceHandle handle,
                                              const platform::Cdb& cdb, int direction,
                                              std::span<std::uint8_t> data) {
    Key key{0, cdb, {}};
    // Only bytes sent to the drive belong to the key. For other directions the buffer's content is
    // ignored, so whatever it holds beforehand cannot cause a miss.
    if (direction == platform::SCSI_IOCTL_DATA_OUT) {
        std::get<2>(key).assign(data.begin(), data.end());
    }
    const platform::S_CAPTURE_EXCHANGE* exchange = nullptr;
    bool report = false;
    bool strictFailure = false;
    {
        std::lock_guard lock(m_mutex);
        const auto open = m_mapHandles.find(handle);
        // Counts neither as answered nor as missed, since no letter is known to look up.
        if (open == m_mapHandles.end()) {
            return platform::ScsiOutcome::Refuse(EBADF, "replay: handle not open");
        }
        std::get<0>(key) = open->second;
        if (const auto pending = m_mapPending.find(key);
            pending != m_mapPending.end() && !pending->second.empty()) {
            exchange = &m_exchanges[pending->second.front()];
            pending->second.pop_front();
            ++m_nAnswered;
        } else {
            ++m_nMissed;
            // True only for the first miss of a key: the same missing command sent three times
            // adds 3 to m_nMissed but prints one line.
            report = m_reportedMisses.insert(key).second;
            // Decided under the lock, so two threads missing at once cannot both call the handler.
            // Without a handler the flag stays false.
            strictFailure = m_strictMiss && !m_bStrictFailed;
            m_bStrictFailed = m_bStrictFailed || strictFailure;
        }
    }
    if (exchange == nullptr) {
        const std::string command =
            platform::DescribeCaptureCommand(std::get<0>(key), cdb, direction, data);
        if (report) {
            std::lock_guard lock(m_mutex);  // one whole line at a time from any thread
            m_err << m_strProgram << ": not in the capture: " << command << "\n";
        }
        // Called with the mutex free, so the handler may ask for Summary or the counts, which take
        // the same non-recursive mutex.
        if (strictFailure) {
            m_strictMiss(command);
        }
        return platform::ScsiOutcome::Check(kSenseIllegalRequest, kAscInvalidOpcode, 0x00);
    }

    if (m_timing == ETimingMode::Realistic && exchange->durationMs > 0) {
        // No real command takes longer than the pass-through lets it.
        platform::Sleep(platform::Milliseconds{
            std::min<std::int64_t>(exchange->durationMs, platform::kSgIoTimeoutMs)});
    }
    if (exchange->refused) {
        std::string node;
        for (const platform::DeviceEntry& device : m_devices) {
            if (device.letter == exchange->letter) {
                node = device.node;
            }
        }
        // The system's refusal on a device node, as the Linux backend notes it; emulated
        // drives note none.
        if (node.starts_with('/')) {
            platform::AccessProblem problem;
            problem.osError = exchange->osError;
            problem.node = node;
            problem.operation = "command";
            platform::RecordAccessProblem(std::move(problem));
        }
        std::lock_guard lock(m_mutex);
        // A deque does not move its elements on push_back, so pointers given out for earlier
        // refusals stay valid as long as the backend lives.
        m_reasons.push_back(exchange->reason);
        return platform::ScsiOutcome::Refuse(exchange->osError, m_reasons.back().c_str());
    }
    platform::ScsiOutcome outcome{
        platform::ScsiOutcome::Kind::Completed, exchange->status, {}, 0, ""};
    if (direction == platform::SCSI_IOCTL_DATA_IN) {
        // With 36 recorded bytes, a 96-byte buffer receives 36 and has a residual of 60, its rest
        // untouched; a 24-byte buffer receives 24 and has a residual of 0.
        const std::size_t moved = std::min(exchange->returned.size(), data.size());
        // An empty buffer or reply has no pointer to copy from or to (memcpy wants one).
        std::copy_n(exchange->returned.begin(), moved, data.begin());
        outcome.residual = static_cast<std::uint32_t>(data.size() - moved);
    }
    if (!exchange->sense.empty()) {
        outcome.sense = platform::NormaliseSense(exchange->sense);
        outcome.rawSenseLength = static_cast<std::uint8_t>(exchange->sense.size());
        std::copy(exchange->sense.begin(), exchange->sense.end(), outcome.rawSense.begin());
    }
    outcome.hostStatus = exchange->hostStatus;
    outcome.driverStatus = exchange->driverStatus;
    return outcome;
}

std::size_t CReplayBackend::AnsweredCount() const {
    std::lock_guard lock(m_mutex);
    return m_nAnswered;
}

std::size_t CReplayBackend::MissedCount() const {
    std::lock_guard lock(m_mutex);
    return m_nMissed;
}

std::size_t CReplayBackend::UnusedCount() const {
    std::lock_guard lock(m_mutex);
    // Cannot wrap below zero: m_nAnswered rises once per index taken from a queue, and each
    // exchange is queued once.
    return m_exchanges.size() - m_nAnswered;
}

std::string CReplayBackend::Summary() const {
    // One lock covers all the numbers so that they agree. Calling the count methods from here
    // would lock the mutex a second time.
    std::lock_guard lock(m_mutex);
    return "replay: " + std::to_string(m_nAnswered) + " command(s) answered from the capture, " +
           std::to_string(m_nMissed) + " not in it (" + std::to_string(m_reportedMisses.size()) +
           " distinct), " + std::to_string(m_exchanges.size() - m_nAnswered) +
           " exchange(s) left unused";
}

}  // namespace emu
