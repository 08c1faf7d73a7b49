#include "cli/CliMain.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cdcheck/terminal/CdCheckTerminal.h"
#include "cli/AccessAdvice.h"
#include "cli/CliOptions.h"
#include "cli/DiagnoseCommand.h"
#include "cli/SetCommand.h"
#include "cli/SettingNames.h"
#include "cli/Trace.h"
#include "drive/DiscQueries.h"
#include "drive/DriveIdentity.h"
#include "drive/DriveSettings.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulationScope.h"
#include "emulator/EmulatorBackend.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/settings/UtilityDialogTn4.h"
#include "pages/status/StatusLogic.h"
#include "platform/clock/Clock.h"
#include "platform/locale/PrintableText.h"
#include "platform/ui/MemoryDialogControls.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

namespace cli {

std::atomic<bool> g_bCliInterrupted{false};
std::atomic<bool> g_bCliInterruptible{false};
bool g_bCliColour = false;

namespace {

using nlohmann::json;

constexpr int kExitOk = 0;
constexpr int kExitDrive = 1;
constexpr int kExitUsage = 2;

const char* AmbrisaModeName(std::uint16_t mode) {
    switch (mode) {
        case kAmbrisaMaster:
            return "master";
        case kAmbrisaPerfect:
            return "perfect";
        default:
            return "off";
    }
}

// Drive text for plain-text output (JSON escapes it by itself).
std::string Shown(const std::string& driveText) {
    return platform::EscapeUnprintable(driveText, platform::ETextOrigin::Drive);
}

class CCliSession {
public:
    CCliSession(const S_CLI_OPTIONS& options, std::ostream& out, std::ostream& err,
                std::istream& in)
        : m_options(options), m_out(out), m_err(err), m_in(in) {}

    int Run() {
        if (m_options.command == "list")
            return m_options.all ? ListAll() : List();
        if (m_options.command == "settings")
            return WithDrive(&CCliSession::Settings);
        if (m_options.command == "reset")
            return WithDrive(&CCliSession::Reset);
        if (m_options.command == "status")
            return WithDrive(&CCliSession::Status);
        if (m_options.command == "clear-counters")
            return WithDrive(&CCliSession::ClearCounters);
        if (m_options.command == "set")
            return WithDrive(&CCliSession::Set);
        if (m_options.command == "cdcheck")
            return WithDrive(&CCliSession::CdCheck);
        if (m_options.command == "diagnose")
            return RunDiagnose(m_options.json, S_DIAGNOSE_ROOTS{}, m_out);
        return kExitUsage;
    }

    // Counts what the operating system refused, so a refusal never passes as success.
    void NoteAttempt(const platform::ScsiAttempt& attempt) {
        if (attempt.outcome.kind == platform::ScsiOutcome::Kind::Refused) {
            ++m_nRefused;
        }
    }

private:
    int Fail(const std::string& message) {
        m_err << "halvern-drive: " << message << "\n";
        ExplainAccessProblem();
        return kExitDrive;
    }

    void ExplainAccessProblem() {
        if (m_bExplained)
            return;
        if (const auto problem = platform::GetAccessProblem()) {
            m_err << "halvern-drive: " << DescribeAccessProblem(*problem) << "\n";
            m_bExplained = true;
        }
    }

    // A command whose drive commands the system refused ends with status 1.
    int Finish(int status) {
        if (status == kExitOk && m_nRefused > 0) {
            return Fail("the system refused " + std::to_string(m_nRefused) + " drive command(s)");
        }
        return status;
    }

    int List() {
        const std::vector<S_SCANNED_DRIVE> drives = ScanSupportedDrives();
        json list = json::array();
        for (const S_SCANNED_DRIVE& drive : drives) {
            OpenDrive(drive.letter);
            const std::string family = GetModelFamily();
            CloseDrive();
            if (m_options.json) {
                list.push_back({{"letter", std::string(1, drive.letter)},
                                {"label", drive.label},
                                {"family", family},
                                {"cdCheck", drive.cdCheckSupported}});
            } else {
                m_out << Shown(drive.label) << "\n    family: " << Shown(family)
                      << ", CD check: " << (drive.cdCheckSupported ? "yes" : "no") << "\n";
            }
        }
        if (m_options.json) {
            m_out << list.dump(2) << "\n";
        }
        if (drives.empty()) {
            if (!m_options.json)
                m_out << "No supported drive was found.\n";
            ExplainAccessProblem();
            return kExitDrive;
        }
        return Finish(kExitOk);
    }

    int ListAll() {
        const std::vector<platform::DeviceEntry> devices = platform::GetScsiBackend().ListDevices();
        json list = json::array();
        for (const platform::DeviceEntry& device : devices) {
            const std::string identity = ReadDriveIdentity(device.letter);
            const std::string label = GetDriveLabel(device.letter);
            const std::string verdict = DescribeDriveSupport(identity);
            if (m_options.json) {
                list.push_back({{"letter", std::string(1, device.letter)},
                                {"node", device.node},
                                {"blockNode", device.blockNode},
                                {"label", label},
                                {"identity", identity},
                                {"supported", !identity.empty() && IsSupportedDrive(identity)},
                                {"verdict", verdict}});
            } else {
                m_out << device.letter << "  " << device.node;
                if (!device.blockNode.empty())
                    m_out << " (" << device.blockNode << ")";
                m_out << "\n    label: " << (label.empty() ? "(cannot open)" : Shown(label))
                      << "\n    " << Shown(verdict) << "\n";
            }
        }
        if (m_options.json) {
            m_out << list.dump(2) << "\n";
        } else if (devices.empty()) {
            m_out << "No optical device was found.\n";
        }
        ExplainAccessProblem();
        return devices.empty() ? kExitDrive : kExitOk;
    }

    int WithDrive(int (CCliSession::*command)()) {
        const std::vector<S_SCANNED_DRIVE> drives = ScanSupportedDrives();
        if (drives.empty()) {
            return Fail("no supported drive was found");
        }
        m_selected = drives.front();
        if (m_options.driveLetter != 0) {
            const auto found = std::find_if(drives.begin(), drives.end(), [&](const auto& drive) {
                return drive.letter == m_options.driveLetter;
            });
            if (found == drives.end()) {
                return Fail(std::string("no supported drive at letter ") + m_options.driveLetter);
            }
            m_selected = *found;
        }
        const char letter = m_selected.letter;
        m_nRefused = 0;
        if (!OpenDrive(letter)) {
            return Fail(std::string("cannot open drive ") + letter);
        }
        const int status = (this->*command)();
        CloseDrive();
        return Finish(status);
    }

    int Settings() {
        const std::uint16_t readingMode = GetReadingMode();
        const int selection = GetReadingModeSelection();
        const std::uint16_t ambrisa = GetAmbrisaMode();
        const bool realTimeOn = IsRealTimeAmbrisaOn();
        const bool realTimeSupported = IsRealTimeAmbrisaSupported();
        const bool peakPower = IsPeakPowerReducerOn();
        const bool preset = IsVideoAudioPreset();
        const bool ledOff = IsLedOffOn();
        const bool smoothTray = IsSmoothTrayLoadingOn();
        const bool bdrHighSpeed = IsBdrHighSpeedRecordingOn();
        const int bdWriteMode = GetBdWriteMode();
        const int dvdWriteMode = GetDvdWriteMode();
        const int speedLimit = GetSpeedLimitState();
        if (m_options.json) {
            const json settings = {
                {"readingMode", ReadingModeName(readingMode)},
                {"readingModeSelection", ReadingSelectionName(selection)},
                {"ambrisa", AmbrisaModeName(ambrisa)},
                {"realTimeAmbrisa", realTimeOn},
                {"realTimeAmbrisaSupported", realTimeSupported},
                {"peakPowerReducer", peakPower},
                {"videoAudioMode", preset},
                {"ledOff", ledOff},
                {"smoothTrayLoading", smoothTray},
                {"bdrHighSpeedRecording", bdrHighSpeed},
                {"bdWriteMode", bdWriteMode},
                {"dvdWriteMode", dvdWriteMode},
                {"speedLimitState", speedLimit},
            };
            m_out << settings.dump(2) << "\n";
            return kExitOk;
        }
        m_out << "reading mode selection:   " << ReadingSelectionName(selection) << "\n"
              << "reading mode:             " << ReadingModeName(readingMode) << "\n"
              << "ambrisa:                  " << AmbrisaModeName(ambrisa) << "\n"
              << "real-time ambrisa:        " << OnOff(realTimeOn)
              << (realTimeSupported ? "" : " (not supported)") << "\n"
              << "peak power reducer:       " << OnOff(peakPower) << "\n"
              << "video and audio mode:     " << OnOff(preset) << "\n"
              << "led off:                  " << OnOff(ledOff) << "\n"
              << "smooth tray loading:      " << OnOff(smoothTray) << "\n"
              << "bd-r high speed:          " << OnOff(bdrHighSpeed) << "\n"
              << "bd write mode:            " << bdWriteMode << "\n"
              << "dvd write mode:           " << dvdWriteMode << "\n"
              << "speed limit state:        " << speedLimit << "\n";
        return kExitOk;
    }

    // The Utility page's own logic over in-memory controls: its confirmation is asked on the
    // terminal (or answered by --yes), and OK sends the factory reset.
    int Reset() {
        ui::CMemoryDialogControls controls(*resources::FindDialogTemplate(IDD_UTILITY),
                                           platform::CurrentUiLanguage());
        ui::CTerminalPrompt terminal(m_in, m_out);
        ui::CAlwaysOkPrompt alwaysOk;
        ui::IPrompt& prompt = m_options.yes ? static_cast<ui::IPrompt&>(alwaysOk) : terminal;
        ui::CWatchingPrompt watching(prompt);
        CUtilityDialogTn4 page(controls, watching);
        page.OnInitDialog();
        page.OnRestoreFactoryDefault();
        if (watching.Cancelled()) {
            m_out << "Nothing was changed.\n";
        }
        return kExitOk;
    }

    void PrintStatusOnce() {
        json status;
        const bool supported = IsRealTimeAmbrisaSupported();
        if (supported) {
            AmbrisaCounters counters;
            ReadAmbrisaCounters(counters);
            const int level = ComputeQualityLevel(counters);
            const std::string word = resources::LoadString(QualityWordId(level));
            if (m_options.json) {
                status["realTimeAmbrisaSupported"] = true;
                status["qualityLevel"] = level;
                status["qualityWord"] = word;
                status["transferredSectorCount"] = counters.transferredSectorCount;
                status["errorSectorCount"] = counters.errorSectorCount;
                status["lastTimeCode"] = FormatTimeCode(counters.lastSectorAddress);
            } else {
                m_out << resources::LoadString(IDS_ERROR_INDICATOR) << ": "
                      << std::string(level, '#') << std::string(8 - level, '.') << " " << word
                      << " (level " << level << ")\n"
                      << "The number of transfer sector: " << counters.transferredSectorCount
                      << "\n"
                      << "Last transferred time: " << FormatTimeCode(counters.lastSectorAddress)
                      << "\n";
            }
        } else if (m_options.json) {
            status["realTimeAmbrisaSupported"] = false;
        } else {
            m_out << resources::LoadString(IDS_NO_REAL_TIME_AMBRISA) << "\n";
        }
        const S_DISC_INFORMATION info = ReadDiscInformationRows();
        if (m_options.json) {
            json disc = {{"present", info.discPresent}};
            if (info.discPresent) {
                disc["typeCode"] = info.code;
                disc["type"] = info.typeName;
                disc["mediaIdentifier"] = info.mediaIdentifier;
                disc["sessions"] = info.sessions;
                disc["tracks"] = info.tracks;
                disc["status"] = info.statusText;
                disc["speedLimited"] = info.speedLimited;
            }
            status["disc"] = disc;
            m_out << status.dump(2) << "\n";
            return;
        }
        if (!info.discPresent) {
            m_out << resources::LoadString(IDS_NO_DISC) << "\n";
            return;
        }
        m_out << resources::LoadString(IDS_DISC_TYPE) << ": " << info.typeName << "\n"
              << resources::LoadString(IDS_MID) << ": " << Shown(info.mediaIdentifier) << "\n"
              << resources::LoadString(IDS_SESSION_COUNT) << ": " << info.sessions << "\n"
              << resources::LoadString(IDS_TRACK_COUNT) << ": " << info.tracks << "\n"
              << resources::LoadString(IDS_DISC_STATUS) << ": " << info.statusText << "\n";
        if (info.speedLimited) {
            m_out << resources::LoadString(IDS_SPEED_LIMIT) << "\n";
        }
    }

    int Status() {
        PrintStatusOnce();
        g_bCliInterruptible.store(m_options.watch);
        while (m_options.watch && !g_bCliInterrupted.load()) {
            m_out << std::flush;
            if (!m_out)
                break;  // nobody reads the output any more
            platform::Sleep(std::chrono::milliseconds(1000));
            if (g_bCliInterrupted.load())
                break;
            m_out << "\n";
            PrintStatusOnce();
        }
        g_bCliInterruptible.store(false);
        return kExitOk;
    }

    int CdCheck() {
        if (!m_selected.cdCheckSupported) {
            m_err << "halvern-drive: drive " << m_selected.letter
                  << " does not offer the audio CD check\n";
            return kExitUsage;
        }
        S_TERMINAL_CDCHECK_OPTIONS options;
        options.quick = m_options.quick;
        if (m_options.imagePath) {
            options.imagePath = *m_options.imagePath;
        }
        options.colour = g_bCliColour;
        options.cancel = &g_bCliInterrupted;
        g_bCliInterrupted.store(false);
        g_bCliInterruptible.store(true);
        const int status = RunTerminalCdCheck(options, m_out, m_err);
        g_bCliInterruptible.store(false);
        return status;
    }

    int ClearCounters() {
        if (!ClearAmbrisaCounters()) {
            return Fail("the drive did not clear its counters");
        }
        return kExitOk;
    }

    int Set() {
        std::string error;
        const std::optional<S_SET_REQUEST> request =
            ParseSetRequest(m_options.operands.at(0), m_options.operands.at(1), error);
        if (!request) {
            m_err << "halvern-drive: " << error << "\n";
            return kExitUsage;
        }
        ui::CTerminalPrompt terminal(m_in, m_out);
        ui::CAlwaysOkPrompt alwaysOk;
        ui::IPrompt& prompt = m_options.yes ? static_cast<ui::IPrompt&>(alwaysOk) : terminal;
        return RunSetCommand(*request, m_options.save, prompt, m_out, m_err);
    }

    const S_CLI_OPTIONS& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    std::istream& m_in;
    S_SCANNED_DRIVE m_selected;
    int m_nRefused = 0;
    bool m_bExplained = false;
};

}  // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           std::istream& in) {
    const S_CLI_PARSE_RESULT parsed = ParseCliArguments(args);
    if (!parsed.error.empty()) {
        err << "halvern-drive: " << parsed.error << "\nTry 'halvern-drive --help'.\n";
        return kExitUsage;
    }
    const S_CLI_OPTIONS& options = parsed.options;
    if (options.help) {
        out << kCliUsage << "\n" << kSetUsage;
        return kExitOk;
    }
    if (options.version) {
        out << "halvern-drive " << HALVERN_VERSION << "\n";
        return kExitOk;
    }
    emu::CDeviceScope devices;
    std::string error;
    if (!devices.Install({options.emulate, options.emulateProfile, options.capture, "halvern-drive",
                          HALVERN_VERSION},
                         err, error)) {
        err << "halvern-drive: " << error << "\n";
        return kExitUsage;
    }
    platform::ClearAccessProblem();
    CCliSession session(options, out, err, in);
    platform::SetScsiObserver([&](const platform::ScsiAttempt& attempt) {
        session.NoteAttempt(attempt);
        if (options.trace) {
            err << FormatTraceLine(attempt) << "\n";
        }
    });
    int status = session.Run();
    platform::SetScsiObserver(nullptr);
    devices.Finish();
    // A setting the drive could not keep across runs is a failure, however the command went.
    if (emu::CEmulatorBackend* backend = devices.Emulation().Backend()) {
        for (const emu::S_SAVE_FAILURE& failure : backend->TakeSaveFailures()) {
            err << "halvern-drive: drive " << failure.letter
                << " did not keep the setting: " << failure.message << "\n";
            status = status == kExitOk ? kExitDrive : status;
        }
    }
    return status;
}

}  // namespace cli
