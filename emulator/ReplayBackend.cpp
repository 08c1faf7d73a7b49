// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/ReplayBackend.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/scsi/SgIo.h"

namespace emu {
namespace {

constexpr std::uint8_t kSenseIllegalRequest = 0x05;
constexpr std::uint8_t kAscInvalidOpcode = 0x20;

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

S_CAPTURE_LOAD LoadCapture(const std::string& path) {
    S_CAPTURE_LOAD load;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        load.error = path + ": cannot be read";
        return load;
    }
    platform::S_CAPTURE_HEADER header;
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        const bool lastAndUnended = file.eof();
        std::string error;
        const bool parsed = number == 1 ? platform::ParseCaptureHeader(line, header, error) : [&] {
            platform::S_CAPTURE_EXCHANGE exchange;
            if (!platform::ParseCaptureExchange(line, exchange, error)) {
                return false;
            }
            load.exchanges.push_back(std::move(exchange));
            return true;
        }();
        if (parsed) {
            continue;
        }
        if (lastAndUnended && number > 1) {
            load.cutOff = true;
            break;
        }
        load.error = path + ":" + std::to_string(number) + ": " + error;
        load.exchanges.clear();
        return load;
    }
    if (number == 0) {
        load.error = path + ": empty, no capture header";
        return load;
    }
    load.header = std::move(header);
    return load;
}

CReplayBackend::CReplayBackend(S_CAPTURE_LOAD capture, ETimingMode timing, std::ostream& err,
                               std::string program)
    : m_devices(ListedDevices(capture)),
      m_exchanges(std::move(capture.exchanges)),
      m_timing(timing),
      m_err(err),
      m_strProgram(std::move(program)) {
    for (std::size_t i = 0; i < m_exchanges.size(); ++i) {
        const platform::S_CAPTURE_EXCHANGE& exchange = m_exchanges[i];
        m_mapPending[Key{exchange.letter, exchange.cdb, exchange.sent}].push_back(i);
    }
}

std::vector<platform::DeviceEntry> CReplayBackend::ListDevices() {
    return m_devices;
}

platform::DeviceHandle CReplayBackend::Open(char letter) {
    const bool known = std::any_of(m_devices.begin(), m_devices.end(),
                                   [&](const auto& device) { return device.letter == letter; });
    if (!known) {
        return platform::INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(m_mutex);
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
    if (direction == platform::SCSI_IOCTL_DATA_OUT) {
        std::get<2>(key).assign(data.begin(), data.end());
    }
    const platform::S_CAPTURE_EXCHANGE* exchange = nullptr;
    bool report = false;
    bool strictFailure = false;
    {
        std::lock_guard lock(m_mutex);
        const auto open = m_mapHandles.find(handle);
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
            report = m_reportedMisses.insert(key).second;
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
        m_reasons.push_back(exchange->reason);
        return platform::ScsiOutcome::Refuse(exchange->osError, m_reasons.back().c_str());
    }
    platform::ScsiOutcome outcome{
        platform::ScsiOutcome::Kind::Completed, exchange->status, {}, 0, ""};
    if (direction == platform::SCSI_IOCTL_DATA_IN) {
        const std::size_t moved = std::min(exchange->returned.size(), data.size());
        std::memcpy(data.data(), exchange->returned.data(), moved);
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
    return m_exchanges.size() - m_nAnswered;
}

std::string CReplayBackend::Summary() const {
    std::lock_guard lock(m_mutex);
    return "replay: " + std::to_string(m_nAnswered) + " command(s) answered from the capture, " +
           std::to_string(m_nMissed) + " not in it (" + std::to_string(m_reportedMisses.size()) +
           " distinct), " + std::to_string(m_exchanges.size() - m_nAnswered) +
           " exchange(s) left unused";
}

}  // namespace emu
