// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/EmulationScope.h"

#include <cstdlib>
#include <iostream>

#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "emulator/ReplayBackend.h"
#include "platform/locale/PrintableText.h"

namespace emu {

// True means the argument was this option, even if it was malformed, so callers must look at error
// as well.
bool ParseEmulateOption(const std::string& arg, std::optional<std::string>& profile,
                        std::string& error) {
    if (arg == "--emulate") {
        // A plain --emulate after --emulate=FILE goes back to the built-in drives.
        profile.reset();
        return true;
    }
    if (arg.rfind("--emulate=", 0) != 0) {
        return false;
    }
    // Ten is the length of "--emulate=". The replay prefix stays in the text, because Install uses
    // it to tell a capture from a profile.
    profile = arg.substr(10);
    if (profile->empty()) {
        error = "--emulate= needs a profile file";
    } else if (*profile == kReplayPrefix) {
        error = "--emulate=replay: needs a capture file";
    }
    return true;
}

// index must be valid on entry. It ends on the last argument used, so the caller's loop still
// steps on by one.
bool ParseCaptureOption(std::span<const std::string> args, std::size_t& index,
                        S_CAPTURE_OPTIONS& options, std::string& error) {
    const std::string& arg = args[index];
    if (arg == "--strict") {
        options.strict = true;
        return true;
    }
    if (arg == "--record") {
        if (index + 1 >= args.size() || args[index + 1].empty()) {
            error = "--record needs a file name";
            return true;
        }
        // With --record at index 2 the name is read from 3 and index stays at 3, which keeps the
        // name from being parsed as an option.
        options.recordPath = args[++index];
        return true;
    }
    if (arg.rfind("--record=", 0) == 0) {
        options.recordPath = arg.substr(9);
        if (options.recordPath->empty()) {
            error = "--record needs a file name";
        }
        return true;
    }
    return false;
}

// The emulate flag is kept apart from the profile because an empty profile can mean either the
// built-in drives or no emulation at all.
bool ParseProgramOption(std::span<const std::string> args, std::size_t& index,
                        S_PROGRAM_OPTIONS& options, std::string& error) {
    const std::string& arg = args[index];
    if (arg == "--help" || arg == "-h") {
        options.help = true;
        return true;
    }
    if (arg == "--version") {
        options.version = true;
        return true;
    }
    if (ParseEmulateOption(arg, options.emulateProfile, error)) {
        options.emulate = true;
        return true;
    }
    return ParseCaptureOption(args, index, options.capture, error);
}

// Meant for after the whole command line is parsed, since --strict may stand before or after
// --emulate.
std::string CheckCaptureOptions(const S_CAPTURE_OPTIONS& options,
                                const std::optional<std::string>& emulateProfile) {
    if (options.strict && !(emulateProfile && emulateProfile->starts_with(kReplayPrefix))) {
        return "--strict goes with --emulate=replay:FILE";
    }
    return {};
}

// The backend is taken out before the members holding it are destroyed. A scope that installed
// nothing leaves the current one alone.
CEmulationScope::~CEmulationScope() {
    if (m_pBackend || m_pReplay) {
        platform::SetScsiBackend(nullptr);
    }
}

// Keeps a pointer to err, so the stream must outlive the use of this scope.
void CEmulationScope::SetReplayReporting(std::ostream& err, std::string program, bool strict) {
    m_pErr = &err;
    m_strProgram = std::move(program);
    m_bStrict = strict;
}

bool CEmulationScope::Install(const std::optional<std::string>& profilePath, std::string& error) {
    if (profilePath && profilePath->starts_with(kReplayPrefix)) {
        S_CAPTURE_LOAD capture = LoadCapture(profilePath->substr(kReplayPrefix.size()));
        if (!capture) {
            error = capture.error;
            return false;
        }
        std::ostream& err = m_pErr != nullptr ? *m_pErr : std::cerr;
        m_pReplay = std::make_shared<CReplayBackend>(std::move(capture), ETimingMode::Realistic,
                                                     err, m_strProgram);
        if (m_bStrict) {
            // The first miss ends the program at once, so nothing more is sent or printed.
            m_pReplay->SetStrict([this, &err](const std::string&) {
                ReportReplay();
                // std::_Exit runs no destructors and flushes no streams, so without these two
                // calls buffered output would be lost.
                std::cout.flush();
                err.flush();
                std::_Exit(2);
            });
        }
        // Put in place last, so the strict handler is already set when the first command arrives.
        platform::SetScsiBackend(m_pReplay);
        return true;
    }
    S_EMULATOR_PROFILE profile;
    if (profilePath) {
        S_PROFILE_LOAD load = LoadProfile(*profilePath);
        if (!load) {
            error = load.error;
            return false;
        }
        profile = std::move(*load.profile);
    } else {
        profile = BuiltInProfile();
    }
    m_pBackend = CreateEmulatorBackend(profile);
    platform::SetScsiBackend(m_pBackend);
    return true;
}

void CEmulationScope::ReportReplay() const {
    if (m_pReplay) {
        (m_pErr != nullptr ? *m_pErr : std::cerr)
            << m_strProgram << ": " << m_pReplay->Summary() << "\n";
    }
}

// The recorder starts after the emulation because it sits in front of the backend in use. If it
// fails to start, an emulation already installed stays until this object is destroyed.
bool CDeviceScope::Install(const S_SETTINGS& settings, std::ostream& err, std::string& error) {
    m_pErr = &err;
    m_strProgram = settings.program;
    // Must precede the install below, which passes the stream and program name to the replay and
    // reads the strict flag.
    m_emulation.SetReplayReporting(err, settings.program, settings.capture.strict);
    if (settings.emulate && !m_emulation.Install(settings.emulateProfile, error)) {
        return false;
    }
    if (!settings.capture.recordPath) {
        return true;
    }
    // The file the run reads its drives from is never the one it records to.
    std::vector<platform::S_FILE_IN_USE> inUse;
    // The built-in drives read no file, so there is nothing to protect then. For a replay the
    // prefix is cut off: "replay:a.cap" is listed as "a.cap".
    if (settings.emulate && settings.emulateProfile) {
        const std::string& profile = *settings.emulateProfile;
        inUse.push_back(profile.starts_with(kReplayPrefix)
                            ? platform::S_FILE_IN_USE{profile.substr(kReplayPrefix.size()),
                                                      "the capture being replayed"}
                            : platform::S_FILE_IN_USE{profile, "the profile in use"});
    }
    if (!m_recording.Start(*settings.capture.recordPath, settings.program, settings.version, error,
                           "/sys", inUse)) {
        error = "--record: " + error;  // the message is about the capture file, not the drives
        return false;
    }
    for (const std::string& note : m_recording.Notes()) {
        err << settings.program
            << ": --record: " << platform::EscapeUnprintable(note, platform::ETextOrigin::File)
            << "\n";
    }
    return true;
}

// A failed recording gives false even when no stream was set to print the message on.
bool CDeviceScope::Finish() const {
    m_emulation.ReportReplay();
    const std::string failure = m_recording.Failure();
    if (!failure.empty() && m_pErr != nullptr) {
        *m_pErr << m_strProgram << ": "
                << platform::EscapeUnprintable(failure, platform::ETextOrigin::File) << "\n";
    }
    return failure.empty();
}

}  // namespace emu
