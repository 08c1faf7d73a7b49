// SPDX-License-Identifier: GPL-3.0-or-later
// The replay loader over any file content: the file and the memory loader agree, a capture it
// loads formats and parses back to the same exchanges, and replaying it at several buffer
// sizes answers each command of the capture once, without reading or writing out of bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/ReplayBackend.h"
#include "platform/scsi/ScsiCapture.h"

namespace {

bool SameExchange(const platform::S_CAPTURE_EXCHANGE& a, const platform::S_CAPTURE_EXCHANGE& b) {
    return a.letter == b.letter && a.cdb == b.cdb && a.direction == b.direction &&
           a.length == b.length && a.sent == b.sent && a.returned == b.returned &&
           a.refused == b.refused && a.osError == b.osError && a.reason == b.reason &&
           a.status == b.status && a.sense == b.sense && a.hostStatus == b.hostStatus &&
           a.driverStatus == b.driverStatus && a.durationMs == b.durationMs;
}

bool SameOpen(const platform::S_CAPTURE_OPEN& a, const platform::S_CAPTURE_OPEN& b) {
    const platform::AccessProblem& x = a.problem;
    const platform::AccessProblem& y = b.problem;
    return a.letter == b.letter && a.exclusive == b.exclusive && a.durationMs == b.durationMs &&
           x.node == y.node && x.osError == y.osError &&
           x.genericNodeMissing == y.genericNodeMissing &&
           x.vendorCommandsBlocked == y.vendorCommandsBlocked && x.nodeGroup == y.nodeGroup &&
           x.groupMayReadWrite == y.groupMayReadWrite && x.inNodeGroup == y.inNodeGroup &&
           x.expectedDevice == y.expectedDevice && x.foundDevice == y.foundDevice;
}

bool SameHeader(const platform::S_CAPTURE_HEADER& a, const platform::S_CAPTURE_HEADER& b) {
    if (a.program != b.program || a.version != b.version || a.kernel != b.kernel ||
        a.distribution != b.distribution || a.started != b.started ||
        a.sgModuleLoaded != b.sgModuleLoaded || a.capSysRawio != b.capSysRawio ||
        a.devices.size() != b.devices.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.devices.size(); ++i) {
        const platform::S_CAPTURE_DEVICE& x = a.devices[i];
        const platform::S_CAPTURE_DEVICE& y = b.devices[i];
        if (x.entry.letter != y.entry.letter || x.entry.node != y.entry.node ||
            x.entry.blockNode != y.entry.blockNode || x.entry.description != y.entry.description ||
            x.vendor != y.vendor || x.model != y.model || x.revision != y.revision) {
            return false;
        }
    }
    return true;
}

// The same text through the file loader: an in-memory file, read as any capture file is.
emu::S_CAPTURE_LOAD LoadFromFile(std::string_view text, std::string& name) {
    const int fd = ::memfd_create("capture", MFD_CLOEXEC);
    if (fd < 0) {
        __builtin_trap();
    }
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written <= 0) {
            __builtin_trap();
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    name = "/proc/self/fd/" + std::to_string(fd);
    emu::S_CAPTURE_LOAD load = emu::LoadCapture(name);
    ::close(fd);
    return load;
}

// Every exchange sent once, in order, with a buffer of the size that sizeOf gives; the number
// of commands the replay answered.
template <typename SizeOf>
std::size_t Replay(const emu::S_CAPTURE_LOAD& load, SizeOf sizeOf) {
    std::ostream nowhere(nullptr);
    emu::CReplayBackend replay(load, emu::ETimingMode::Instant, nowhere, "fuzz");
    std::vector<platform::DeviceHandle> handles(26, platform::INVALID_HANDLE_VALUE);
    for (const platform::DeviceEntry& device : replay.ListDevices()) {
        auto& handle = handles[static_cast<std::size_t>(device.letter - 'A')];
        // Each refused open of the capture answers one open; the drive opens after them.
        for (std::size_t tries = 0;
             handle == platform::INVALID_HANDLE_VALUE && tries <= load.opens.size(); ++tries) {
            handle = replay.Open(device.letter);
        }
    }
    for (const platform::S_CAPTURE_EXCHANGE& exchange : load.exchanges) {
        std::vector<std::uint8_t> buffer(std::min<std::size_t>(sizeOf(exchange), 1 << 16), 0xA5);
        if (exchange.direction == platform::SCSI_IOCTL_DATA_OUT &&
            buffer.size() == exchange.sent.size()) {
            buffer = exchange.sent;
        }
        const platform::ScsiOutcome outcome =
            replay.Execute(handles[static_cast<std::size_t>(exchange.letter - 'A')], exchange.cdb,
                           exchange.direction, buffer);
        if (outcome.kind == platform::ScsiOutcome::Kind::Completed &&
            outcome.residual > buffer.size()) {
            __builtin_trap();
        }
    }
    platform::ClearAccessProblem();
    return replay.AnsweredCount();
}

}  // namespace

// HALVERN_FUZZ_WRITE_SEEDS=FOLDER writes a capture whose second line nests far deeper than the
// loader takes, beside the captures of tests/captures that scripts/fuzz copies in.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("HALVERN_FUZZ_WRITE_SEEDS")) {
        platform::S_CAPTURE_HEADER header;
        header.program = "halvern-drive";
        header.devices.push_back({{'D', "/dev/sg1", "/dev/sr0", "D"}, "V", "M", "R"});
        std::ofstream(std::string(folder) + "/deep-nesting")
            << platform::FormatCaptureHeader(header)
            << "\n{\"letter\":\"D\",\"x\":" << std::string(200000, '[') << std::string(200000, ']')
            << "}\n";
        // NOLINTNEXTLINE(concurrency-mt-unsafe): libFuzzer starts no thread before this hook
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string name;
    const emu::S_CAPTURE_LOAD fromFile = LoadFromFile(text, name);
    const emu::S_CAPTURE_LOAD load = emu::ParseCapture(text, name);
    if (fromFile.error != load.error || fromFile.cutOff != load.cutOff ||
        fromFile.exchanges.size() != load.exchanges.size() ||
        fromFile.opens.size() != load.opens.size() ||
        static_cast<bool>(fromFile) != static_cast<bool>(load)) {
        __builtin_trap();  // the two loaders read one text differently
    }
    if (!load) {
        if (load.error.empty() || load.error.find('\n') != std::string::npos) {
            __builtin_trap();  // one line, always
        }
        return 0;
    }
    platform::S_CAPTURE_HEADER header;
    std::string error;
    if (!platform::ParseCaptureHeader(platform::FormatCaptureHeader(*load.header), header, error) ||
        !SameHeader(header, *load.header)) {
        __builtin_trap();
    }
    for (const platform::S_CAPTURE_EXCHANGE& exchange : load.exchanges) {
        platform::S_CAPTURE_EXCHANGE back;
        if (!platform::ParseCaptureExchange(platform::FormatCaptureExchange(exchange), back,
                                            error) ||
            !SameExchange(back, exchange)) {
            __builtin_trap();  // what the recorder writes, the loader reads back
        }
    }
    for (const platform::S_CAPTURE_OPEN& open : load.opens) {
        platform::S_CAPTURE_OPEN back;
        if (!platform::ParseCaptureOpen(platform::FormatCaptureOpen(open), back, error) ||
            !SameOpen(back, open)) {
            __builtin_trap();
        }
    }
    // With the recorded sizes every exchange of a listed drive answers its own command.
    const std::size_t listed = static_cast<std::size_t>(
        std::count_if(load.exchanges.begin(), load.exchanges.end(), [&](const auto& exchange) {
            return std::any_of(load.header->devices.begin(), load.header->devices.end(),
                               [&](const auto& d) { return d.entry.letter == exchange.letter; });
        }));
    if (Replay(load, [](const auto& exchange) { return exchange.length; }) != listed) {
        __builtin_trap();
    }
    Replay(load, [](const auto&) { return std::size_t{0}; });
    Replay(load, [](const auto& exchange) { return exchange.length / 2 + 7; });
    return 0;
}
