// SPDX-License-Identifier: GPL-3.0-or-later
// halvern-drive-gadget: serves one emulated drive as a USB mass-storage device through
// FunctionFS, so a Linux kernel (usb-storage, sr, sg) sees it as a real optical drive.
//
//   halvern-drive-gadget [--profile FILE] [--verbose] LETTER FUNCTIONFS_FOLDER
//
// SIGUSR1 switches the drive off and on before the next command: it starts again from its
// profile and its saved settings, as the drive of a new --emulate run does. SIGTERM and SIGINT
// end the program.
#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"
#include "platform/files/Files.h"
#include "tools/drive-gadget/BulkOnly.h"
#include "tools/drive-gadget/CommandServer.h"
#include "tools/drive-gadget/FunctionFs.h"

namespace gadget {
namespace {

constexpr std::uint32_t kMaxTransferLength = 1U << 20;

std::atomic<bool> g_bStop{false};
std::atomic<bool> g_bBulkReset{false};

void OnStop(int) {
    g_bStop.store(true);
}
void OnWake(int) {}  // only interrupts a blocked transfer

// Whether SIGUSR1 came since the last call. It stays blocked in every thread, so it never
// interrupts a transfer (FunctionFS would drop it) and waits, pending, from the moment kill()
// returns until the bulk thread takes it before its next command.
bool TakePowerCycleRequest() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    const timespec now{};
    bool requested = false;
    while (::sigtimedwait(&set, nullptr, &now) == SIGUSR1) {
        requested = true;
    }
    return requested;
}

// Handlers without SA_RESTART, so a blocked read or write returns EINTR and the flags are seen.
void Handle(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

void SetBlocked(std::initializer_list<int> signals, int how) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : signals) {
        sigaddset(&set, signalNumber);
    }
    ::pthread_sigmask(how, &set, nullptr);
}

class CDriveTarget final : public IScsiTarget {
public:
    explicit CDriveTarget(emu::S_EMULATED_DRIVE_PROFILE profile) : m_profile(std::move(profile)) {
        PowerCycle();
    }
    void PowerCycle() { m_pDrive = std::make_unique<emu::CEmulatedDrive>(m_profile); }
    std::string Description() const { return m_pDrive->Description(); }
    platform::ScsiOutcome Execute(const platform::Cdb& cdb, int direction,
                                  std::span<std::uint8_t> data) override {
        return m_pDrive->Execute(cdb, direction, data);
    }

private:
    const emu::S_EMULATED_DRIVE_PROFILE m_profile;
    std::unique_ptr<emu::CEmulatedDrive> m_pDrive;
};

std::string Describe(const S_COMMAND_BLOCK& block, const S_COMMAND_REPLY& reply) {
    std::string line;
    char hex[4];
    for (std::size_t i = 0; i < block.cdbLength; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", block.cdb[i]);
        line += hex;
    }
    line += block.transferLength == 0 ? "none" : block.dataIn ? "in " : "out ";
    if (block.transferLength != 0) {
        line += std::to_string(block.transferLength);
    }
    const platform::ScsiOutcome& outcome = reply.outcome;
    if (outcome.kind == platform::ScsiOutcome::Kind::Refused) {
        return line + " -> refused (" + outcome.reason + ")";
    }
    if (outcome.IsGood()) {
        return line + " -> good";
    }
    char sense[16];
    std::snprintf(sense, sizeof sense, "%02X/%02X/%02X", outcome.sense[2] & 0x0F, outcome.sense[12],
                  outcome.sense[13]);
    return line + " -> check " + sense;
}

// The bulk side: a CBW, its data, the status; again.
class CBulkLoop {
public:
    CBulkLoop(CFunctionFs& ffs, CDriveTarget& target, char letter, bool verbose)
        : m_ffs(ffs), m_target(target), m_server(target), m_letter(letter), m_bVerbose(verbose) {}

    void Run() {
        RunLoop();
        m_bFinished.store(true);
    }
    bool IsFinished() const { return m_bFinished.load(); }

private:
    void RunLoop() {
        SetBlocked({SIGUSR2}, SIG_UNBLOCK);
        std::array<std::uint8_t, kHighSpeedBulkPacket> packet{};
        while (!g_bStop.load()) {
            const long count = m_ffs.Read(packet);
            if (g_bBulkReset.exchange(false)) {
                m_server.Reset();
            }
            if (count < 0) {
                // Interrupted, or the host went away: the next read waits until it is back.
                if (errno != EINTR && errno != ESHUTDOWN && errno != ECONNRESET) {
                    Log(std::string("bulk-out: ") + platform::ErrorText(errno));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                continue;
            }
            const std::optional<S_COMMAND_BLOCK> block =
                ParseCommandBlock(std::span(packet).first(static_cast<std::size_t>(count)));
            if (!block) {
                // Not a CBW: the device stalls until the host resets it.
                Log("not a command block (" + std::to_string(count) + " bytes): stalled");
                m_ffs.HaltIn();
                continue;
            }
            Serve(*block);
        }
    }

    void Serve(const S_COMMAND_BLOCK& block) {
        // No command of the drive moves more than a few KiB; a host that asks for more is not
        // given a buffer of its choosing but stalled until it resets the device.
        if (block.transferLength > kMaxTransferLength) {
            Log("transfer of " + std::to_string(block.transferLength) + " bytes refused: stalled");
            m_ffs.HaltIn();
            return;
        }
        std::vector<std::uint8_t> dataOut;
        if (!block.dataIn && block.transferLength != 0 && !ReceiveDataOut(block, dataOut)) {
            return;
        }
        if (TakePowerCycleRequest()) {
            m_target.PowerCycle();
            m_server.Reset();
            Log("switched off and on");
        }
        const S_COMMAND_REPLY reply = m_server.Answer(block, dataOut);
        if (m_bVerbose) {
            Log(Describe(block, reply));
        }
        if (block.dataIn && block.transferLength != 0 && !SendDataIn(reply.dataIn, block)) {
            return;
        }
        if (m_ffs.Write(reply.status) != static_cast<long>(reply.status.size())) {
            Log(std::string("status: ") + platform::ErrorText(errno));
        }
    }

    bool ReceiveDataOut(const S_COMMAND_BLOCK& block, std::vector<std::uint8_t>& dataOut) {
        dataOut.resize(block.transferLength);
        std::size_t received = 0;
        while (received < dataOut.size()) {
            const long count = m_ffs.Read(std::span(dataOut).subspan(received));
            if (count <= 0) {
                if (count < 0 && errno == EINTR && !g_bStop.load() && !g_bBulkReset.load()) {
                    continue;
                }
                Log("data-out ended early");
                return false;
            }
            received += static_cast<std::size_t>(count);
        }
        return true;
    }

    bool SendDataIn(std::span<const std::uint8_t> data, const S_COMMAND_BLOCK& block) {
        if (!data.empty() && m_ffs.Write(data) != static_cast<long>(data.size())) {
            Log(std::string("data-in: ") + platform::ErrorText(errno));
            return false;
        }
        // A phase that ends short on a packet boundary (or at once) is ended by an empty
        // packet; a short last packet ends it by itself.
        if (data.size() < block.transferLength && data.size() % m_ffs.InPacketSize() == 0 &&
            m_ffs.Write({}) != 0) {
            Log(std::string("data-in end: ") + platform::ErrorText(errno));
            return false;
        }
        return true;
    }

    // One write a line: the log may be on a slow file system.
    void Log(const std::string& text) const {
        std::cerr << ("halvern-drive-gadget: " + std::string(1, m_letter) + ": " + text + '\n');
    }

    CFunctionFs& m_ffs;
    CDriveTarget& m_target;
    CCommandServer m_server;
    const char m_letter;
    const bool m_bVerbose;
    std::atomic<bool> m_bFinished{false};
};

int Usage() {
    std::cerr << "usage: halvern-drive-gadget [--profile FILE] [--verbose] LETTER "
                 "FUNCTIONFS_FOLDER\n";
    return 2;
}

int Run(int argc, char** argv) {
    std::string profileArgument;
    bool verbose = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile" && i + 1 < argc) {
            profileArgument = argv[++i];
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg.starts_with("-")) {
            return Usage();
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2 || operands[0].size() != 1) {
        return Usage();
    }
    const char letter = operands[0][0];
    const emu::S_PROFILE_LOAD load = emu::ProfileForArgument(profileArgument);
    if (!load) {
        std::cerr << "halvern-drive-gadget: " << load.error << '\n';
        return 2;
    }
    std::optional<emu::S_EMULATED_DRIVE_PROFILE> drive;
    for (const emu::S_EMULATED_DRIVE_PROFILE& candidate : load.profile->drives) {
        if (candidate.letter == letter) {
            drive = candidate;
        }
    }
    if (!drive) {
        std::cerr << "halvern-drive-gadget: the profile has no drive " << letter << '\n';
        return 2;
    }

    // Only the bulk thread takes SIGUSR2; only this thread takes SIGTERM and SIGINT; SIGUSR1 is
    // taken by asking (TakePowerCycleRequest).
    Handle(SIGTERM, OnStop);
    Handle(SIGINT, OnStop);
    Handle(SIGUSR2, OnWake);
    SetBlocked({SIGUSR1, SIGUSR2, SIGTERM, SIGINT}, SIG_BLOCK);

    CFunctionFs ffs;
    std::string error;
    if (!ffs.Open(operands[1], "Halvern drive " + std::string(1, letter), error)) {
        std::cerr << "halvern-drive-gadget: " << error << '\n';
        return 1;
    }
    CDriveTarget target(*drive);
    CBulkLoop loop(ffs, target, letter, verbose);
    std::thread bulk([&loop] { loop.Run(); });
    SetBlocked({SIGTERM, SIGINT}, SIG_UNBLOCK);
    std::cerr << "halvern-drive-gadget: " << letter << ": serving " << target.Description()
              << " on " << operands[1] << '\n';

    int status = 0;
    while (!g_bStop.load()) {
        EControlEvent event = EControlEvent::None;
        if (!ffs.NextControlEvent(event, error)) {
            std::cerr << "halvern-drive-gadget: " << error << '\n';
            status = 1;
            break;
        }
        if (!error.empty()) {
            std::cerr << "halvern-drive-gadget: " << error << '\n';
            error.clear();
        }
        if (event == EControlEvent::BulkReset || event == EControlEvent::Disabled) {
            // A transfer in flight belongs to the command the host gave up: end it.
            g_bBulkReset.store(true);
            ::pthread_kill(bulk.native_handle(), SIGUSR2);
        }
    }
    // The bulk thread may be between two transfers when the wake-up comes: knock until it left.
    g_bStop.store(true);
    while (!loop.IsFinished()) {
        ::pthread_kill(bulk.native_handle(), SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bulk.join();
    return status;
}

}  // namespace
}  // namespace gadget

int main(int argc, char** argv) {
    return gadget::Run(argc, argv);
}
