// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Puts the emulated drives in place of the machine's devices for one run, or a drive that
// answers from a capture (--emulate=replay:FILE); records a capture (--record FILE).
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/scsi/ScsiCapture.h"

namespace emu {

class CEmulatorBackend;
class CReplayBackend;

// The profile text of --emulate=replay:FILE starts with this.
inline constexpr std::string_view kReplayPrefix = "replay:";

// Recognises the option "--emulate" (profile cleared: the built-in drives) and
// "--emulate=PROFILE" (or "--emulate=replay:FILE"). False for any other argument; error is set
// for "--emulate=" without a file name.
bool ParseEmulateOption(const std::string& arg, std::optional<std::string>& profile,
                        std::string& error);

struct S_CAPTURE_OPTIONS {
    std::optional<std::string> recordPath;  // --record FILE
    bool strict = false;                    // --strict: the first miss of a replay ends the run
};

// Recognises "--record FILE", "--record=FILE" and "--strict" at args[index], moving index past
// a separate file name. False for any other argument; error is set for a missing file name.
bool ParseCaptureOption(std::span<const std::string> args, std::size_t& index,
                        S_CAPTURE_OPTIONS& options, std::string& error);
// The usage error of a combination ("--strict goes with --emulate=replay:FILE"), else empty.
std::string CheckCaptureOptions(const S_CAPTURE_OPTIONS& options,
                                const std::optional<std::string>& emulateProfile);

// The usage lines of --emulate, --record and --strict, as both programs print them.
inline constexpr const char* kEmulationOptionsUsage =
    "  --emulate[=PROFILE] use emulated drives (the built-in pair, or a JSON profile)\n"
    "  --emulate=replay:FILE\n"
    "                      use drives that answer from a capture file\n"
    "  --record FILE       write every exchange with the drives to a capture file\n"
    "  --strict            with a replay: stop at the first command not in the capture\n";

// The options the windowed program and halvern-drive share.
struct S_PROGRAM_OPTIONS {
    bool help = false;
    bool version = false;
    bool emulate = false;
    std::optional<std::string> emulateProfile;  // --emulate=PROFILE
    S_CAPTURE_OPTIONS capture;                  // --record FILE, --strict
};

// Recognises --help (-h), --version, --emulate[=PROFILE], --record FILE and --strict at
// args[index], as the functions above do. False for any other argument.
bool ParseProgramOption(std::span<const std::string> args, std::size_t& index,
                        S_PROGRAM_OPTIONS& options, std::string& error);

class CEmulationScope {
public:
    CEmulationScope() = default;
    ~CEmulationScope();
    CEmulationScope(const CEmulationScope&) = delete;
    CEmulationScope& operator=(const CEmulationScope&) = delete;

    // Where a replay reports its misses and summary (program: "halvern-drive"), and whether
    // the first miss ends the program with status 2. Call before Install.
    void SetReplayReporting(std::ostream& err, std::string program, bool strict);

    // The built-in drives, those of a profile file, or a replay of "replay:FILE". False with a
    // message for a bad profile or capture; nothing is installed then.
    bool Install(const std::optional<std::string>& profilePath, std::string& error);
    CEmulatorBackend* Backend() const { return m_pBackend.get(); }
    CReplayBackend* Replay() const { return m_pReplay.get(); }

    // Writes the replay's one-line summary to the reporting stream (nothing when not replaying).
    void ReportReplay() const;

private:
    std::shared_ptr<CEmulatorBackend> m_pBackend;
    std::shared_ptr<CReplayBackend> m_pReplay;
    std::ostream* m_pErr = nullptr;
    std::string m_strProgram;
    bool m_bStrict = false;
};

// What both programs put in place of the machine's devices for one run: the emulation or replay
// of --emulate, and in front of whatever carries the commands the recorder of --record.
class CDeviceScope {
public:
    struct S_SETTINGS {
        bool emulate = false;
        std::optional<std::string> emulateProfile;
        S_CAPTURE_OPTIONS capture;
        std::string program;  // "halvern-drive", for messages and the capture header
        std::string version;
    };

    CDeviceScope() = default;
    CDeviceScope(const CDeviceScope&) = delete;
    CDeviceScope& operator=(const CDeviceScope&) = delete;

    // False with a message for a bad profile or capture, or a capture file that cannot be
    // used (the profile or capture the run reads, a file that is not a capture: see
    // platform::OpenCaptureFile); err receives the replay's misses and what the recording says
    // of its file (an earlier capture replaced, a link followed).
    bool Install(const S_SETTINGS& settings, std::ostream& err, std::string& error);
    // At the end of the run: the replay's summary line, and the one message of a recording that
    // stopped because its file could not be written. False then (the programs end with 2).
    bool Finish() const;
    const CEmulationScope& Emulation() const { return m_emulation; }

private:
    std::ostream* m_pErr = nullptr;
    std::string m_strProgram;
    CEmulationScope m_emulation;
    platform::CScsiRecording m_recording;  // declared last: taken away first
};

}  // namespace emu
