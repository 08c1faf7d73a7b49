// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A backend for tests: records every command and answers from a script of outcomes and reply
// bytes, matched by the leading command bytes.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/scsi/ScsiTransport.h"

namespace testing_support {

// Takes the place of the SCSI transport's backend, so that code can be run without a drive. A test
// installs it through CScopedScriptedBackend, adds replies and then runs the code. Open turns a
// drive letter into a handle; Execute turns the handle back into the letter, logs the command in
// sent and answers from the first entry of replies that matches. A command that matches no entry
// succeeds and leaves its buffer untouched, so only the answers that matter need a script.
struct SentCommand {
    char letter = 0;
    platform::Cdb cdb{};
    int direction = 0;
    std::vector<std::uint8_t> dataOut;  // what was sent (data-out only)
    std::size_t length = 0;
};

// One entry of the script. An empty prefix matches every command, and an entry whose remaining
// count has reached 0 is passed over, which gives later entries their turn.
struct ScriptedReply {
    std::vector<std::uint8_t> cdbPrefix;  // matches when the command starts with these bytes
    platform::ScsiOutcome outcome = platform::ScsiOutcome::Good();
    std::vector<std::uint8_t> data;  // copied into a data-in buffer on completion
    int remaining = -1;              // -1: for ever
    char letter = 0;                 // 0: any drive
};

class CScriptedBackend final : public platform::IScsiBackend {
public:
    std::vector<char> letters{'D'};
    std::vector<SentCommand> sent;
    std::vector<ScriptedReply> replies;  // first match wins
    int opens = 0;
    int openAttempts = 0;  // also the opens that failed
    int closes = 0;
    bool refuseNotify = false;

    // Entries are searched in the order they were added, so add the limited or more specific ones
    // first; one with times -1 hides later entries that it covers. For example, a Fail for {0x12}
    // with times 2, followed by a Reply for {0x12}, fails twice and then succeeds.
    void Reply(std::vector<std::uint8_t> prefix, std::vector<std::uint8_t> data, int times = -1) {
        replies.push_back(
            {std::move(prefix), platform::ScsiOutcome::Good(), std::move(data), times});
    }
    void ReplyFor(char letter, std::vector<std::uint8_t> prefix, std::vector<std::uint8_t> data) {
        replies.push_back(
            {std::move(prefix), platform::ScsiOutcome::Good(), std::move(data), -1, letter});
    }
    // Answers as a drive that received the command and reports an error with these sense values,
    // whereas Refuse and Gone answer as the system does when it turns the command away.
    void Fail(std::vector<std::uint8_t> prefix, std::uint8_t key, std::uint8_t asc,
              std::uint8_t ascq, int times = -1) {
        replies.push_back(
            {std::move(prefix), platform::ScsiOutcome::Check(key, asc, ascq), {}, times});
    }
    void Refuse(std::vector<std::uint8_t> prefix, int times = -1) {
        replies.push_back(
            {std::move(prefix), platform::ScsiOutcome::Refuse(EPERM, "SG_IO: EPERM"), {}, times});
    }
    // Refused as the kernel refuses a command to a device that was unplugged.
    void Gone(std::vector<std::uint8_t> prefix, int times = -1) {
        replies.push_back(
            {std::move(prefix), platform::ScsiOutcome::Refuse(ENODEV, "SG_IO: ENODEV"), {}, times});
    }

    std::vector<platform::DeviceEntry> ListDevices() override {
        std::vector<platform::DeviceEntry> entries;
        for (char letter : letters) {
            entries.push_back({letter, std::string("scripted:") + letter, "", "scripted"});
        }
        return entries;
    }
    platform::DeviceHandle Open(char letter) override {
        ++openAttempts;
        if (std::find(letters.begin(), letters.end(), letter) == letters.end()) {
            return platform::INVALID_HANDLE_VALUE;
        }
        ++opens;
        // The handle carries the letter: 'D' is 68, so its handle is 168, and its notify handle is
        // 368. Execute and Close rely on these two ranges staying apart.
        return 100 + letter;
    }
    platform::DeviceHandle OpenNotify(char letter) override {
        if (refuseNotify) {
            return platform::INVALID_HANDLE_VALUE;
        }
        return 300 + letter;
    }
    void Close(platform::DeviceHandle handle) override {
        // Counts command handles only, so closes can be compared with opens; notify handles start
        // above 300 and are left out.
        if (handle >= 100 && handle < 300) {
            ++closes;
        }
    }

    platform::ScsiOutcome Execute(platform::DeviceHandle handle, const platform::Cdb& cdb,
                                  int direction, std::span<std::uint8_t> data) override {
        if (handle == platform::INVALID_HANDLE_VALUE) {
            return platform::ScsiOutcome::Refuse(9, "bad handle");
        }
        SentCommand command{static_cast<char>(handle - 100), cdb, direction, {}, data.size()};
        if (direction == platform::SCSI_IOCTL_DATA_OUT) {
            command.dataOut.assign(data.begin(), data.end());
        }
        // Logged before a reply is looked up, so commands that fail or are refused are recorded
        // too. Only those with an invalid handle are not.
        sent.push_back(std::move(command));
        for (ScriptedReply& reply : replies) {
            // The size test has to come before std::equal, which would otherwise read past the end
            // of the command for a longer prefix.
            if (reply.remaining == 0 || (reply.letter != 0 && reply.letter != handle - 100) ||
                reply.cdbPrefix.size() > cdb.size() ||
                !std::equal(reply.cdbPrefix.begin(), reply.cdbPrefix.end(), cdb.begin())) {
                continue;
            }
            // Only a positive count goes down; -1 stays as it is and never runs out.
            if (reply.remaining > 0) {
                --reply.remaining;
            }
            if (reply.outcome.kind == platform::ScsiOutcome::Kind::Refused) {
                // As the Linux backend does, remember what the system refused.
                platform::AccessProblem problem;
                problem.osError = reply.outcome.osError;
                problem.node = std::string("scripted:") + char(handle - 100);
                problem.operation = "command";
                platform::RecordAccessProblem(problem);
            }
            if (reply.outcome.IsGood() && direction == platform::SCSI_IOCTL_DATA_IN) {
                // Copies the shorter of the two lengths: 4 reply bytes in a buffer of 8 leave the
                // last 4 as they were, and a longer reply is cut to fit.
                std::copy_n(reply.data.begin(), std::min(reply.data.size(), data.size()),
                            data.begin());
            }
            return reply.outcome;
        }
        return platform::ScsiOutcome::Good();
    }

    // Operation codes of the commands sent, in order.
    std::vector<std::uint8_t> Opcodes() const {
        std::vector<std::uint8_t> codes;
        for (const SentCommand& command : sent) {
            codes.push_back(command.cdb[0]);
        }
        return codes;
    }
};

// Installs a scripted backend for one test and restores the default afterwards.
class CScopedScriptedBackend {
public:
    CScopedScriptedBackend() : m_pBackend(std::make_shared<CScriptedBackend>()) {
        platform::SetScsiBackend(m_pBackend);
    }
    // Passing null brings back the default backend, not the one installed before, so two of these
    // objects must not overlap.
    ~CScopedScriptedBackend() { platform::SetScsiBackend(nullptr); }
    CScriptedBackend* operator->() const { return m_pBackend.get(); }
    CScriptedBackend& operator*() const { return *m_pBackend; }

private:
    std::shared_ptr<CScriptedBackend> m_pBackend;
};

}  // namespace testing_support
