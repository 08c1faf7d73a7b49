// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliMain.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "cdcheck/model/CdCheckGrade.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/terminal/CdCheckTerminal.h"
#include "cli/AccessAdvice.h"
#include "cli/ApplyCommand.h"
#include "cli/CdCheckResultFile.h"
#include "cli/CliJson.h"
#include "cli/CliOptions.h"
#include "cli/CommandSession.h"
#include "cli/DiagnoseCommand.h"
#include "cli/MetricsCommand.h"
#include "cli/SetCommand.h"
#include "cli/SettingNames.h"
#include "cli/SettingsSnapshot.h"
#include "cli/Trace.h"
#include "drive/DiscQueries.h"
#include "drive/DriveIdentity.h"
#include "drive/DriveSettings.h"
#include "drive/ScsiDevice.h"
#include "drive/SelectedDrive.h"
#include "emulator/EmulationScope.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/ReplayBackend.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/settings/UtilityDialogTn4.h"
#include "pages/status/StatusLogic.h"
#include "platform/clock/Clock.h"
#include "platform/locale/JsonText.h"
#include "platform/locale/PrintableText.h"
#include "platform/ui/MemoryDialogControls.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

namespace cli {

// Runs one command line from its arguments to an exit status. RunCli parses, installs the drive
// backend, hooks an observer that counts and traces drive commands, and lets CCliSession::Run pick
// the command. Commands for a single drive go through WithDrive, which selects the drive, calls
// the command with a result object and hands both to Finish, where refusals turn a success into a
// failure. Fail writes the message, the advice and the JSON error itself, so a failed command just
// returns its status. The watch loop and the CD check set g_bCliInterruptible around their long
// part and stop on g_bCliInterrupted.
std::atomic<bool> g_bCliInterrupted{false};
std::atomic<bool> g_bCliInterruptible{false};
std::atomic<int> g_nCliEndingSignal{0};
platform::S_TERMINAL_STYLE g_cliOutStyle;
platform::S_TERMINAL_STYLE g_cliErrStyle;

// CdCheck hands the exit code of the terminal check on as the status of the command without
// translating it, so the two sets of numbers have to agree; a change to one of them stops the
// build here.
static_assert(kCdCheckExitFinished == kExitOk && kCdCheckExitNotAvailable == kExitDrive &&
              kCdCheckExitCancelled == kExitCancelled &&
              kCdCheckExitImageFailed == kExitImageFailed);

namespace {

using json = nlohmann::ordered_json;

// A stable identifier from a text of the English table: lower case, blanks as '-'
// ("BD-R Single" -> "bd-r-single").
std::string EnglishIdentifier(std::uint32_t id) {
    // Takes the English text whatever language the interface has, because scripts compare these
    // identifiers. A reworded English string therefore changes the JSON output.
    std::string identifier(resources::LoadStringText(id, platform::UiLanguage::English));
    for (char& c : identifier) {
        c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return identifier;
}

const char* DiscStatusName(std::uint32_t textId) {
    // Maps the text's id and not the text, so the word stays the same in each interface language.
    // An id without a case of its own becomes "cannot-write".
    switch (textId) {
        case IDS_DISC_READ_ONLY:
            return "read-only";
        case IDS_DISC_BLANK:
            return "blank";
        case IDS_DISC_FINALIZED:
            return "finalized";
        case IDS_DISC_WRITABLE:
            return "writable";
        default:
            return "cannot-write";
    }
}

const char* ConditionName(int level) {
    // Goes through the same level-to-text mapping that conditionText uses, so the identifier and
    // the sentence cannot disagree about a level. ReadKeptCdCheck accepts just these four words; a
    // new one has to be added there too.
    switch (LevelConditionId(level)) {
        case IDS_CONDITION_BAD:
            return "bad";
        case IDS_CONDITION_LOW:
            return "low";
        case IDS_CONDITION_NORMAL:
            return "normal";
        default:
            return "good";
    }
}

std::string LevelLetter(int level) {
    return std::string(
        resources::LoadStringText(LevelLetterId(level), platform::UiLanguage::English));
}

// The caption of a label of the status page, in the interface's language: the terminal shows
// the counters under the names the window gives them.
std::string_view StatusCaption(int controlId) {
    // A missing page or label gives an empty caption, so the counter is still printed, just
    // without its name.
    const resources::S_DIALOG_TEMPLATE* page = resources::FindDialogTemplate(IDD_STATUS);
    const resources::S_DIALOG_CONTROL* label =
        page != nullptr ? page->FindControl(controlId) : nullptr;
    return label != nullptr ? resources::ControlText(*label, platform::CurrentUiLanguage())
                            : std::string_view();
}

// Drive text for plain-text output (JSON escapes it by itself).
std::string Shown(const std::string& driveText) {
    return platform::EscapeUnprintable(driveText, platform::ETextOrigin::Drive);
}

// text in the colour 0xRRGGBB at depth; black, the terminal's own text colour, stays plain.
std::string Coloured(const std::string& text, std::uint32_t rgb, platform::ColourDepth depth) {
    // An empty start means no colouring, and then no reset is added either. The channels are cut
    // from rgb by shifts: 0xFF8000 gives red 255, green 128 and blue 0.
    const std::string start =
        rgb == 0 || text.empty()
            ? std::string()
            : platform::ColourStart(static_cast<std::uint8_t>(rgb >> 16),
                                    static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(rgb & 0xFF), depth);
    return start.empty() ? text : start + text + std::string(platform::kColourReset);
}

// A count the drive gives as a number; the status page shows it as text.
json CountOrNull(const std::string& text) {
    // Null for empty text or text with a character other than a digit, so stoul never meets a sign
    // or a word: "12" gives 12, "-" gives null.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return nullptr;
    }
    return std::stoul(text);
}

// A terminal line without its trailing line break and carriage returns.
std::string TrimmedText(std::string text) {
    std::erase(text, '\r');
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The failed saves of the emulated drives, each distinct one once: a drive whose file cannot
// keep a save fails again at every later command that saves.
std::vector<emu::S_SAVE_FAILURE> TakeDistinctSaveFailures(emu::CEmulatorBackend* backend) {
    std::vector<emu::S_SAVE_FAILURE> distinct;
    // Without emulated drives there is no backend and so nothing to report; callers may pass the
    // null pointer on.
    if (backend == nullptr) {
        return distinct;
    }
    for (emu::S_SAVE_FAILURE& failure : backend->TakeSaveFailures()) {
        // Letter and message together make a failure distinct: the same message from two drives is
        // kept twice, from one drive once. The first of equal failures stays, so the order of the
        // drives' reports is kept.
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const auto& known) {
            return known.letter == failure.letter && known.message == failure.message;
        });
        if (!seen) {
            distinct.push_back(std::move(failure));
        }
    }
    return distinct;
}

// Seconds as halvern-drive writes them: "5", "2.5".
std::string FormatSeconds(std::chrono::milliseconds wait) {
    // Whole seconds first, then the milliseconds as three digits with the zeros at the end cut
    // off: 2500 gives "2" and ".500", so "2.5"; 2050 gives "2.05". The cutting stops before the
    // point because rest is not 0, so one of the three digits is not '0'.
    std::string text = std::to_string(wait.count() / 1000);
    if (const auto rest = wait.count() % 1000; rest != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(rest));
        text += fraction;
        while (text.back() == '0') {
            text.pop_back();
        }
    }
    return text;
}

// "drive D is busy: its settings file is locked by sleep (process 4242)"
std::string SettingsFileBusyText(char letter,
                                 const std::optional<platform::S_LOCK_HOLDER>& holder) {
    std::string text = std::string("drive ") + letter + " is busy: its settings file is locked by ";
    // A process id of 0 or below counts as an unknown holder. A known process without a program
    // name is still worth its number, so that case reads "a program (process 4242)".
    if (!holder || holder->pid <= 0) {
        return text + "another program";
    }
    return text + (holder->program.empty() ? std::string("a program") : holder->program) +
           " (process " + std::to_string(holder->pid) + ")";
}

std::string DescribeSaveFailure(const emu::S_SAVE_FAILURE& failure) {
    return std::string("drive ") + failure.letter + " did not keep the setting: " + failure.message;
}

// One session serves one command line. It keeps the chosen drive, the counts of refused commands
// and what was already printed, and it is also the ICommandSession through which apply and metrics
// choose drives and report failures. The streams and options are held by reference and must
// outlive it.
class CCliSession final : public ICommandSession {
public:
    // emulation: the emulated drives when there are (their saves can fail), else nullptr.
    CCliSession(const S_CLI_OPTIONS& options, std::ostream& out, std::ostream& err,
                std::istream& in, emu::CEmulatorBackend* emulation,
                const emu::CReplayBackend* replay)
        : m_options(options),
          m_out(out),
          m_err(err),
          m_in(in),
          m_pEmulation(emulation),
          m_pReplay(replay) {}

    int Run() {
        // Commands given to WithDrive get a selected drive and end in Finish. The others do their
        // own choosing of drives and their own reporting, so what they return is the exit status
        // as it stands.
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
        if (m_options.command == "diagnose") {
            S_DIAGNOSE_ROOTS roots;
            roots.replayed = m_pReplay != nullptr ? &m_pReplay->Header() : nullptr;
            return RunDiagnose(m_options.json, roots, m_out);
        }
        if (m_options.command == "apply")
            return RunApplyCommand(*this, m_options, m_out, m_err, m_in);
        if (m_options.command == "metrics")
            return RunMetricsCommand(*this, m_options, m_out, m_err);
        return kExitUsage;
    }

    std::vector<S_SCANNED_DRIVE> ChooseDrives(bool all, int& status) override {
        // A letter wins over all: one drive is returned even when all is true. An empty vector
        // means failure, with the message already printed and status set; status is left alone on
        // success.
        if (m_options.driveLetter != 0) {
            // Only the drive the command names is asked.
            S_IDENTITY_ANSWER answer;
            // answer keeps what the device said to the scan, so FailLetter can explain a failure
            // from it without asking the device again.
            const std::optional<S_SCANNED_DRIVE> drive = ScanDrive(m_options.driveLetter, &answer);
            if (!drive) {
                status = FailLetter(m_options.driveLetter, std::move(answer));
                return {};
            }
            m_selected = *drive;
            return {*drive};
        }
        std::vector<S_SCANNED_DRIVE> drives = ScanSupportedDrives();
        if (drives.empty()) {
            status = FailNoDrive();
            return {};
        }
        // Without all, the first supported drive in scan order is taken and becomes the selected
        // one. With all, m_selected is not touched, since no single drive stands for the command.
        if (!all) {
            m_selected = drives.front();
            drives.resize(1);
        }
        return drives;
    }

    int RefusedCommands() const override { return m_nRefused; }

    // Counts what the operating system refused, so a refusal never passes as success; a drive
    // that went away is counted apart (status --watch reports it and goes on).
    void NoteAttempt(const platform::ScsiAttempt& attempt) {
        // Outcomes of other kinds are left uncounted here. The two counters stay apart because
        // Finish gives them different errors, and passes over the gone count when watching.
        if (attempt.outcome.kind == platform::ScsiOutcome::Kind::Refused) {
            ++(attempt.outcome.IsDeviceGone() ? m_nGone : m_nRefused);
        }
    }

private:
    json Envelope() const {
        json object = {{"formatVersion", kJsonFormatVersion}, {"command", m_options.command}};
        // The drive member is added once a drive is chosen, so failures before that, such as an
        // empty scan, print an object without it.
        if (m_selected.letter != 0) {
            object["drive"] = std::string(1, m_selected.letter);
        }
        return object;
    }

    void PrintJson(const json& object) { m_out << JsonLine(object) << std::flush; }

    // The system's refusal and its remedy, once; empty when there is nothing to say.
    std::string AccessAdvice() {
        // m_bExplained is set only by advice that was not empty, so a first failure without an
        // access problem does not use up the one explanation that a later failure may need.
        if (m_bExplained)
            return {};
        std::string advice = DescribeAccessProblems(platform::GetAccessProblems());
        m_bExplained = !advice.empty();
        return advice;
    }

    // A diagnostic on standard error; with --json also the failure as one object.
    int Fail(int status, const std::string& code, const std::string& message,
             json extra = json::object()) override {
        m_err << "halvern-drive: " << EscapeForTerminal(message) << "\n";
        const std::string advice = AccessAdvice();
        if (!advice.empty()) {
            m_err << "halvern-drive: " << EscapeForTerminal(advice) << "\n";
        }
        if (m_options.json) {
            // extra goes in before error, so an error member in extra would be replaced by the
            // real one. Since status is not kExitOk here, Finish passes it through without
            // printing, and the command's output stays one JSON object.
            json object = Envelope();
            object.update(extra);
            object["error"] = {{"code", code},
                               {"message", message},
                               {"advice", advice.empty() ? json(nullptr) : json(advice)},
                               {"exitStatus", status}};
            PrintJson(object);
        }
        return status;
    }

    void Advise() {
        const std::string advice = AccessAdvice();
        if (!advice.empty()) {
            m_err << "halvern-drive: " << EscapeForTerminal(advice) << "\n";
        }
    }

    // A command whose drive commands the system refused ends with status 1.
    int Finish(int status, const json& result) {
        // Looked at before the refusals, as a drive that left is the more exact reason. With
        // --watch a drive may come and go, and the loop has already said so.
        if (status == kExitOk && m_nGone > 0 && !m_options.watch) {
            return Fail(
                kExitDrive, "drive-gone",
                std::string("drive ") + m_selected.letter + " went away during the command");
        }
        // The command believed it succeeded, but some of its drive commands were turned away, so
        // what it read or wrote may be incomplete. The result object is dropped and the error
        // printed in its place.
        if (status == kExitOk && m_nRefused > 0) {
            return Fail(kExitDrive, "command-refused",
                        "the system refused " + std::to_string(m_nRefused) + " drive command(s)");
        }
        // Text output was written by the command itself; the JSON result waits until here, so that
        // it is not followed by an error object.
        if (status == kExitOk && m_options.json && !m_bPrinted) {
            PrintJson(result);
        }
        return status;
    }

    int List() {
        const std::vector<S_SCANNED_DRIVE> drives = ScanSupportedDrives();
        if (drives.empty()) {
            return Fail(kExitDrive, "no-supported-drive", "no supported drive was found");
        }
        json list = json::array();
        for (const S_SCANNED_DRIVE& drive : drives) {
            std::string family;
            {
                // The block ends the life of device before the loop goes on, so handles do not
                // pile up over many drives.
                ScsiDevice device;
                OpenDrive(device, drive.letter);
                family = GetModelFamily(device);
            }
            list.push_back({{"letter", std::string(1, drive.letter)},
                            {"label", DriveTextBytes(drive.label)},
                            {"family", DriveTextBytes(family)},
                            {"cdCheck", drive.cdCheckSupported}});
            if (!m_options.json) {
                m_out << Shown(drive.label) << "\n    " << resources::LoadString(IDS_CLI_FAMILY)
                      << ": " << Shown(family) << ", " << resources::LoadString(IDS_CLI_CD_CHECK)
                      << ": "
                      << resources::LoadString(drive.cdCheckSupported ? IDS_CLI_YES : IDS_CLI_NO)
                      << "\n";
            }
        }
        json result = Envelope();
        result["drives"] = list;
        return Finish(kExitOk, result);
    }

    int ListAll() {
        const std::vector<platform::DeviceEntry> devices = platform::GetScsiBackend().ListDevices();
        if (devices.empty()) {
            return Fail(kExitDrive, "no-optical-device", "no optical device was found");
        }
        json list = json::array();
        for (const platform::DeviceEntry& device : devices) {
            // Unlike List, devices that are not supported or cannot be opened are entries as well,
            // each with its verdict. That is why trouble with one device does not fail the
            // command.
            const S_DEVICE_VERDICT verdict = JudgeDevice(device);
            const S_IDENTITY_ANSWER& answer = verdict.answer;
            // A drive that did not answer INQUIRY has no label to show.
            const std::string label = answer.inquiryAnswered
                                          ? std::string(1, device.letter) + " : " + answer.inquiry
                                          : std::string();
            // The second node is worth showing only when it exists and differs from the first;
            // otherwise blockNode is null in JSON and missing in the text.
            const bool separateBlockNode =
                !device.blockNode.empty() && device.blockNode != device.node;
            list.push_back(
                {{"letter", std::string(1, device.letter)},
                 {"node", device.node},
                 {"blockNode", separateBlockNode ? json(device.blockNode) : json(nullptr)},
                 {"description",
                  device.description.empty() ? json(nullptr) : json(device.description)},
                 {"label", label.empty() ? json(nullptr) : json(DriveTextBytes(label))},
                 {"identity",
                  answer.identity.empty() ? json(nullptr) : json(DriveTextBytes(answer.identity))},
                 {"supported", verdict.supported},
                 {"cdCheck", verdict.cdCheck},
                 {"verdict", verdict.verdict},
                 // Only the verdict of a drive that answered quotes its identity.
                 {"verdictText",
                  verdict.verdict == "cannot-open" ? verdict.text : DriveTextBytes(verdict.text)}});
            if (!m_options.json) {
                m_out << device.letter << "  " << EscapeForTerminal(device.node);
                if (separateBlockNode)
                    m_out << " (" << EscapeForTerminal(device.blockNode) << ")";
                m_out << "\n    label: " << (label.empty() ? "-" : Shown(label)) << "\n    "

                      << Shown(verdict.text) << "\n";
            }
        }
        // This path does not end in Fail, so the advice about devices that could not be opened has
        // to be asked for here. It goes to standard error and leaves the JSON alone.
        Advise();
        json result = Envelope();
        result["all"] = true;
        result["devices"] = list;
        if (m_options.json) {
            PrintJson(result);
        }
        return kExitOk;
    }

    // No supported drive among the devices: when some of them could not be opened, that is
    // what stands in the way, not their support.
    int FailNoDrive() {
        std::vector<std::string> unopened;
        for (const platform::DeviceEntry& device : platform::GetScsiBackend().ListDevices()) {
            ScsiDevice probe;  // an open sends nothing
            if (!OpenDrive(probe, device.letter)) {
                unopened.push_back(device.node);
            }
        }
        if (unopened.empty()) {
            return Fail(kExitDrive, "no-supported-drive", "no supported drive was found");
        }
        std::string nodes;
        for (std::size_t i = 0; i < unopened.size(); ++i) {
            // Joins the names as a sentence does: one gives "a", two give "a and b", three give
            // "a, b and c". The test for the first name comes first, so a single name gets no
            // "and".
            nodes += (i == 0 ? "" : i + 1 == unopened.size() ? " and " : ", ") + unopened[i];
        }
        return Fail(kExitDrive, "cannot-open",
                    "no supported drive was found: cannot open " + nodes +
                        ", so it could not be asked what " +
                        (unopened.size() > 1 ? "they are" : "it is"));
    }

    // Why letter holds no supported drive: no device there, the drive cannot be opened, or the
    // verdict of what it answered.
    int FailLetter(char letter, S_IDENTITY_ANSWER answer) {
        const std::vector<platform::DeviceEntry> devices = platform::GetScsiBackend().ListDevices();
        // Looked up in the full device list, since the scan that failed says nothing about whether
        // a device has this letter at all.
        const auto device = std::find_if(devices.begin(), devices.end(),
                                         [&](const auto& entry) { return entry.letter == letter; });
        if (device == devices.end()) {
            return Fail(kExitDrive, "no-drive-at-letter",
                        std::string("no drive at letter ") + letter);
        }
        std::string name = std::string("drive ") + letter + " (" + device->node;
        if (!device->description.empty()) {
            name += ", " + device->description;
        }
        if (!answer.opened) {
            // "not supported: cannot open NODE: REASON", less what it cannot tell.
            const std::string text = JudgeAnswer(std::move(answer), device->node).text;
            // Searches for ": " from the node name on, so the colon after "not supported" is
            // skipped: "not supported: cannot open /dev/sg1: Permission denied" leaves ":
            // Permission denied". If either search finds nothing, the message goes without a
            // reason.
            const std::size_t reason = text.find(": ", text.find(device->node));
            return Fail(kExitDrive, "cannot-open",
                        "cannot open " + name + ")" +
                            (reason != std::string::npos ? text.substr(reason) : std::string()) +
                            "; it could not be asked whether it is a supported drive");
        }
        // What it answered to the scan's question; nothing more is sent (the description
        // names the device).
        const S_DEVICE_VERDICT verdict = JudgeAnswer(std::move(answer), device->node);
        std::string reason = verdict.text;
        const std::string_view prefix = "not supported: ";
        // The message below says "not a supported drive" in its own words, so the same statement
        // at the start of the verdict is cut off; a verdict without it is used whole.
        if (reason.starts_with(prefix)) {
            reason.erase(0, prefix.size());
        }
        return Fail(kExitDrive, "unsupported-drive", name + "): not a supported drive: " + reason);
    }

    int WithDrive(int (CCliSession::*command)(json&)) {
        int failure = kExitOk;
        if (ChooseDrives(false, failure).empty()) {
            return failure;
        }
        const char letter = m_selected.letter;
        // Cleared after the choice of drive: scanning may have met refusals from devices this
        // command is not about, and those must not fail it in Finish.
        m_nRefused = 0;
        m_nGone = 0;
        // Set ahead of the command, because ClaimForChange and the pages that claim through
        // m_drive take no wait of their own.
        m_drive.SetChangeWait(m_options.wait);
        if (!m_drive.Select(letter, m_selected.fingerprint)) {
            return Fail(kExitDrive, "cannot-open", std::string("cannot open drive ") + letter);
        }
        // Built after the selection, so it carries the drive letter. The command adds its members
        // to it, and the device is closed before Finish prints anything.
        json result = Envelope();
        const int status = (this->*command)(result);
        CloseDrive(m_drive.Device());
        return Finish(status, result);
    }

    // waited: the claim waited --wait seconds (a change); a reading never waits.
    int FailBusy(const S_DRIVE_BUSY& busy, bool waited = true) {
        return FailBusy(busy, busy.Describe(), "nothing was sent to it", json::object(), waited);
    }

    // description: what is busy; outcome: what became of the command.
    int FailBusy(const S_DRIVE_BUSY& busy, const std::string& description,
                 const std::string& outcome, json extra = json::object(), bool waited = true) {
        std::string message = description;
        // Mentions the wait only where one took place: a change that met a Locked drive with a
        // wait above 0. A wait of 2500 ms adds " (waited 2.5 s; --wait changes that)".
        if (waited && busy.kind == S_DRIVE_BUSY::Kind::Locked && m_options.wait.count() > 0) {
            message += " (waited " + FormatSeconds(m_options.wait) + " s; --wait changes that)";
        }
        message += "; " + outcome;
        // description is used without the wait and the outcome, so busy.message says just what is
        // busy while error.message tells the whole story.
        extra["busy"] = BusyJson(busy, description);
        return Fail(kExitBusy, "drive-busy", message, std::move(extra));
    }

    int Settings(json& result) {
        // One snapshot feeds both outputs, so JSON and text show the same reading. The JSON is not
        // printed here; Finish does that once it has looked at the refusals.
        const S_SETTINGS_SNAPSHOT settings = ReadSettingsSnapshot(m_drive.Device());
        result["settings"] = SettingsJson(settings);
        if (m_options.json) {
            return kExitOk;
        }
        m_out << "reading mode selection:   " << ReadingSelectionName(settings.selection) << "\n"
              << "reading mode:             " << ReadingModeName(settings.readingMode) << "\n"
              << "ambrisa:                  " << AmbrisaModeName(settings.ambrisa) << "\n"
              << "real-time ambrisa:        "
              << (settings.realTimeSupported ? OnOff(settings.realTimeOn) : "- (not supported)")
              << "\n"
              << "peak power reducer:       " << OnOff(settings.peakPower) << "\n"
              << "video and audio mode:     " << OnOff(settings.preset) << "\n"
              << "led off:                  " << OnOff(settings.ledOff) << "\n"
              << "smooth tray loading:      " << OnOff(settings.smoothTray) << "\n"
              << "bd-r high speed:          " << OnOff(settings.bdrHighSpeed) << "\n"
              << "bd write mode:            " << settings.bdWriteMode << "\n"
              << "dvd write mode:           " << settings.dvdWriteMode << "\n"
              << "speed limit state:        " << settings.speedLimit << "\n";
        return kExitOk;
    }

    // The prompt for the page's confirmations: --yes answers OK, else the question goes to
    // standard error and the answer comes from standard input.
    ui::IPrompt& Prompt() {
        if (m_options.yes) {
            return m_alwaysOk;
        }
        // Created at the first question and then kept, so several questions of one command read
        // from the same prompt object. Questions go to m_err, which keeps them out of JSON on
        // m_out.
        if (!m_terminalPrompt) {
            m_terminalPrompt.emplace(m_in, m_err);
        }
        return *m_terminalPrompt;
    }

    // The Utility page's own logic over in-memory controls: its confirmation is asked on the
    // terminal (or answered by --yes), and OK sends the factory reset.
    int Reset(json& result) {
        ui::CMemoryDialogControls controls(*resources::FindDialogTemplate(IDD_UTILITY),
                                           platform::CurrentUiLanguage());
        // Wraps the real prompt to remember a refusal by the user, as OnRestoreFactoryDefault is
        // called without a result to look at. Both page calls are needed in this order: the page
        // is set up before its button is pressed.
        ui::CWatchingPrompt watching(Prompt());
        CUtilityDialogTn4 page(controls, watching, m_drive);
        page.OnInitDialog();
        page.OnRestoreFactoryDefault();
        // A busy drive shows up here and not as a return value. It is tested before Cancelled, so
        // a reset that could not be sent is not reported as done.
        if (m_drive.LastRefusal()) {
            return FailBusy(*m_drive.LastRefusal());
        }
        result["cancelled"] = watching.Cancelled();
        if (watching.Cancelled()) {
            m_err << "Nothing was changed.\n";
        }
        return kExitOk;
    }

    // One status reading; printed as text unless --json, and only when the drive was there
    // for the whole reading. A drive that another program is changing or checking is not
    // read: busy is set and the object says so instead.
    json ReadStatus(std::optional<S_DRIVE_BUSY>& busy) {
        // The text is collected first, because the drive can leave halfway through a reading; half
        // a status would look like a whole one with odd values.
        std::ostringstream text;
        json status = ReadStatusInto(busy, text);
        if (!IsDriveGone(m_drive.Device())) {
            m_out << text.str();
        }
        return status;
    }

    json ReadStatusInto(std::optional<S_DRIVE_BUSY>& busy, std::ostream& shown) {
        json status = Envelope();
        ScsiDevice& device = m_drive.Device();
        // Held until this function returns, so the counters and the disc rows come from one
        // undisturbed stretch. A reading claim does not wait --wait seconds, which is why Status
        // passes waited as false to FailBusy.
        const CDriveClaim claim(device, EClaimPurpose::Reading);
        // The watch loop passes the same optional each time, so a busy state of the last reading
        // has to be cleared or it would be reported again.
        busy.reset();
        if (!claim) {
            busy = claim.Busy();
            status["busy"] = BusyJson(claim.Busy());
            return status;
        }
        // Null stands for a drive without the feature, and the member is present either way, so a
        // script can tell "not supported" from a field it misspelt.
        const bool supported = IsRealTimeAmbrisaSupported(device);
        status["realTimeAmbrisaSupported"] = supported;
        status["realTimeAmbrisa"] = nullptr;
        if (supported) {
            AmbrisaCounters counters;
            ReadAmbrisaCounters(device, counters);
            const int level = ComputeQualityLevel(counters);
            const std::uint32_t wordId = QualityWordId(level);
            status["realTimeAmbrisa"] = {
                {"qualityLevel", level},
                {"quality", EnglishIdentifier(wordId)},
                {"qualityText", resources::LoadString(wordId)},
                {"transferredSectorCount", counters.transferredSectorCount},
                {"errorSectorCount", counters.errorSectorCount},
                {"lastSectorAddress", counters.lastSectorAddress},
                {"lastTimeCode", FormatTimeCode(counters.lastSectorAddress)},
            };
            if (!m_options.json) {
                // On a colour terminal in the status page's colours: the lit segments in the
                // indicator's colour, the word in its own (none for the text colour, black).
                const platform::ColourDepth depth = g_cliOutStyle.colour;
                // The bar has eight places, filled up to level: level 5 prints "#####...". level
                // has to lie between 0 and 8, because both lengths are converted to an unsigned
                // size.
                shown << resources::LoadString(IDS_ERROR_INDICATOR) << ": "
                      << Coloured(std::string(static_cast<std::size_t>(level), '#'),
                                  IndicatorLevelColour(level), depth)
                      << std::string(static_cast<std::size_t>(8 - level), '.') << " "
                      << Coloured(resources::LoadString(wordId), QualityWordColour(level), depth)
                      << " (level " << level << ")\n"
                      << StatusCaption(IDC_STATUS_SECTOR_COUNT_LABEL) << ": "
                      << counters.transferredSectorCount << "\n"
                      << StatusCaption(IDC_STATUS_TIME_LABEL) << ": "
                      << FormatTimeCode(counters.lastSectorAddress) << "\n";
            }
        } else if (!m_options.json) {
            shown << resources::LoadString(IDS_NO_REAL_TIME_AMBRISA) << "\n";
        }
        const S_DISC_INFORMATION info = ReadDiscInformationRows(device);
        status["disc"] = nullptr;
        if (info.discPresent) {
            // An identifier made of nothing but dashes is a placeholder for the page and becomes
            // null in JSON. The text output below still shows it as the page does.
            const bool noIdentifier =
                info.mediaIdentifier.empty() ||
                info.mediaIdentifier.find_first_not_of('-') == std::string::npos;
            status["disc"] = {
                {"typeCode", info.code},
                {"type", EnglishIdentifier(DiscTypeNameId(info.code))},
                {"typeText", info.typeName},
                {"mediaIdentifier", noIdentifier ? json(nullptr) : json(info.mediaIdentifier)},
                {"sessions", CountOrNull(info.sessions)},
                {"tracks", CountOrNull(info.tracks)},
                {"discStatus", DiscStatusName(info.statusTextId)},
                {"discStatusText", info.statusText},
                {"speedLimited", info.speedLimited},
            };
        }
        // The JSON object is complete at this point; what follows writes the same disc rows as
        // text under the captions of the interface's language.
        if (m_options.json) {
            return status;
        }
        if (!info.discPresent) {
            shown << resources::LoadString(IDS_NO_DISC) << "\n";
            return status;
        }
        shown << resources::LoadString(IDS_DISC_TYPE) << ": " << info.typeName << "\n"
              << resources::LoadString(IDS_MID) << ": " << Shown(info.mediaIdentifier) << "\n"
              << resources::LoadString(IDS_SESSION_COUNT) << ": " << info.sessions << "\n"
              << resources::LoadString(IDS_TRACK_COUNT) << ": " << info.tracks << "\n"
              << resources::LoadString(IDS_DISC_STATUS) << ": " << info.statusText << "\n";
        if (info.speedLimited) {
            shown << resources::LoadString(IDS_SPEED_LIMIT) << "\n";
        }
        return status;
    }

    int Status(json& result) {
        std::optional<S_DRIVE_BUSY> busy;
        result = ReadStatus(busy);
        if (!m_options.watch) {
            // A busy drive ends a single reading with the busy status. A drive that left needs no
            // test here, since Finish sees it in m_nGone.
            return busy ? FailBusy(*busy, false) : kExitOk;
        }
        // Watching: every reading is printed at once, one JSON object per line. A drive that
        // goes away is said to be gone once; nothing is sent to it until a look at a later tick
        // finds it back.
        g_bCliInterruptible.store(true);
        // True from the moment the loss is announced until the drive is found again. It makes the
        // announcement happen once and keeps readings from being taken or printed in between.
        bool away = false;
        for (;;) {
            // Tested after the reading and before it is printed: a reading during which the drive
            // left is dropped, as ReadStatus has already dropped its text.
            if (!away && IsDriveGone(m_drive.Device())) {
                away = true;
                SayDrivePresence(away);
            } else if (busy && !away) {
                // This reading is skipped; the next one tries again.
                m_err << "halvern-drive: " << EscapeForTerminal(busy->Describe())
                      << "; no reading this time\n"
                      << std::flush;
            }
            // A busy drive still gives a line, holding the busy member in place of values, so a
            // script sees one object per tick while the drive is there.
            if (m_options.json && !away) {
                PrintJson(result);
            }
            m_out << std::flush;
            // Flushing first makes a closed pipe show in the stream's state now and not some
            // readings later.
            if (!m_out)
                break;  // nobody reads the output any more
            if (g_bCliInterrupted.load())
                break;
            platform::Sleep(std::chrono::milliseconds(1000));
            // Tested again after the pause, so an interrupt that arrived during it ends the loop
            // without another reading of the drive.
            if (g_bCliInterrupted.load())
                break;
            if (away) {
                // While the drive stays away, the loop goes around without printing and back to
                // the pause. Once it is found, the loop falls through to a fresh reading in the
                // same tick.
                if (!LookUpGoneDrive(m_drive.Device()))
                    continue;
                away = false;
                SayDrivePresence(away);
            }
            // A blank line parts two readings in the text output; with --json the line break is
            // enough.
            if (!m_options.json)
                m_out << "\n";
            result = ReadStatus(busy);
        }
        g_bCliInterruptible.store(false);
        // The loop has printed its readings already; without this, Finish would print the last one
        // a second time.
        m_bPrinted = true;
        return kExitOk;
    }

    // That the watched drive went away or is back: on standard error, and with --json as an
    // object with an event member among the readings.
    void SayDrivePresence(bool away) {
        const std::string drive = std::string("drive ") + m_selected.letter;
        const std::string message =
            away ? drive + " went away; looking for it again every second" : drive + " is back";
        m_err << "halvern-drive: " << message << "\n" << std::flush;
        // The event goes to standard output in line with the readings, so a script reading the
        // stream learns of the gap in its right place.
        if (m_options.json) {
            json event = Envelope();
            event["event"] = away ? "drive-gone" : "drive-back";
            event["message"] = message;
            PrintJson(event);
        }
    }

    int CdCheck(json& result) {
        // Settled from the scan before the drive is claimed, so a drive without the check is
        // neither locked nor asked.
        if (!m_selected.cdCheckSupported) {
            return Fail(
                kExitNotAllowed, "cdcheck-not-offered",
                std::string("drive ") + m_selected.letter + " does not offer the audio CD check");
        }
        S_TERMINAL_CDCHECK_OPTIONS options;
        options.quick = m_options.quick;
        if (m_options.imagePath) {
            options.imagePath = *m_options.imagePath;
        }
        // With --json the progress is for the person watching: it goes to standard error.
        options.style = m_options.json ? g_cliErrStyle : g_cliOutStyle;
        platform::CTerminalWidth width(m_options.json ? STDERR_FILENO : STDOUT_FILENO);
        // The lambda holds width by reference. Both live in this function, and the check runs to
        // its end inside it, so the reference stays valid. Asking each time lets the display
        // follow a resized terminal.
        options.columns = [&width] { return width.Columns(); };
        options.report = !m_options.json;
        options.cancel = &g_bCliInterrupted;
        // Claimed here so that a busy drive is reported before any progress appears. The claim is
        // then moved into the check, and this function must not use it afterwards.
        CDriveClaim claim = m_drive.ClaimForChange();
        if (!claim) {
            return FailBusy(claim.Busy());
        }
        // An interrupt left from earlier would cancel the new check at once, so the flag is
        // cleared. That happens before the interruptible stretch begins, since clearing it later
        // could wipe out a request meant for this check.
        g_bCliInterrupted.store(false);
        g_bCliInterruptible.store(true);
        const S_TERMINAL_CDCHECK_RESULT outcome = RunTerminalCdCheck(
            options, m_drive.Share(), std::move(claim), m_options.json ? m_err : m_out, m_err);
        g_bCliInterruptible.store(false);
        const int status = outcome.exitCode;
        // These two outcomes leave no grade to report, so they return before the inspection result
        // is touched. A failed image does leave one and is handled further down.
        if (status == kCdCheckExitNotAvailable) {
            return Fail(status, "disc-not-available", "cdcheck: " + outcome.reason);
        }
        if (status == kCdCheckExitCancelled) {
            return Fail(status, "cancelled", "cdcheck: " + outcome.reason);
        }
        const CInspectionResult& inspection = GetInspectionResult();
        json tracks = json::array();
        // Tracks count from 1 and maxTrack is included; with maxTrack 0 the list stays empty.
        for (int track = 1; track <= inspection.maxTrack; ++track) {
            tracks.push_back(
                {{"track", track}, {"level", LevelLetter(inspection.TrackWorstLevel(track))}});
        }
        // mode, level, condition and samples have to be in result before KeepCdCheckResult is
        // called, as it reads them from there.
        result["mode"] = m_options.quick ? "quick" : "full";
        result["level"] = LevelLetter(inspection.worstLevel);
        result["levelText"] = resources::LoadString(LevelNameId(inspection.worstLevel));
        result["condition"] = ConditionName(inspection.worstLevel);
        result["conditionText"] =
            TrimmedText(resources::LoadString(LevelConditionId(inspection.worstLevel)));
        result["tracks"] = tracks;
        result["samples"] = {{"levelB", inspection.levelB.size()},
                             {"levelC", inspection.levelC.size()},
                             {"levelD", inspection.levelD.size()}};
        result["image"] = m_options.imagePath ? json(*m_options.imagePath) : json(nullptr);
        // Kept for metrics; a result that cannot be kept does not undo the check.
        if (std::string error;
            !KeepCdCheckResult(m_selected.letter, m_selected.label, result,
                               std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count(),
                               error)) {
            m_err << "halvern-drive: the result is not kept: " << EscapeForTerminal(error) << "\n";
        }
        // Comes after the result was kept, because the check itself was completed. result is
        // passed as extra, so the failure object still carries the grade next to the error.
        if (status == kCdCheckExitImageFailed) {
            return Fail(status, "image-not-written", "cdcheck: " + outcome.reason, result);
        }
        return kExitOk;
    }

    int ClearCounters(json& result) {
        // Clearing counts as a change: it takes the change claim, waits up to --wait for it, and
        // holds it until the function returns.
        const CDriveClaim claim = m_drive.ClaimForChange();
        if (!claim) {
            return FailBusy(claim.Busy());
        }
        if (!ClearAmbrisaCounters(m_drive.Device())) {
            return Fail(kExitDrive, "command-failed", "the drive did not clear its counters");
        }
        result["cleared"] = true;
        return kExitOk;
    }

    int Set(json& result) {
        std::string error;
        // The request is checked before the drive is claimed, so a misspelt setting or value ends
        // as a usage error without waiting for a busy drive. at() relies on the parser having let
        // set through with two operands.
        const std::optional<S_SET_REQUEST> request =
            ParseSetRequest(m_options.operands.at(0), m_options.operands.at(1), error);
        if (!request) {
            return Fail(kExitUsage, "usage", error);
        }
        const std::string name(SetSettingName(request->setting));
        // The page's reading and its write are one change: no other program changes the drive
        // in between.
        const CDriveClaim claim = m_drive.ClaimForChange();
        if (!claim) {
            return FailBusy(claim.Busy());
        }
        const S_SET_OUTCOME outcome = RunSetCommand(m_drive, *request, m_options.save, Prompt());
        // Gives the JSON form of a value: the two write modes are numbers, so "2" becomes 2, the
        // other settings stay words, and an empty word is null. The words of a write mode must
        // therefore be numeric.
        auto value = [&](const std::string& word) -> json {
            if (word.empty())
                return nullptr;
            if (request->setting == ESetSetting::BdWriteMode ||
                request->setting == ESetSetting::DvdWriteMode) {
                return std::stoi(word);
            }
            return word;
        };
        result["setting"] = name;
        result["requested"] = value(request->value);
        result["saved"] = m_options.save;
        switch (outcome.kind) {
            case S_SET_OUTCOME::Kind::NotAllowed:
                // The reason comes from the page's own rules. Name and requested value are passed
                // again as extra, because Fail starts from a new envelope and does not see what
                // result holds.
                return Fail(kExitNotAllowed, "not-allowed",
                            "cannot set " + name + " to " + request->value + ": " + outcome.reason +
                                "; nothing was written",
                            {{"setting", name}, {"requested", value(request->value)}});
            case S_SET_OUTCOME::Kind::Cancelled:
                // Answering no is not an error: the status is kExitOk, and cancelled with a null
                // value tells a script that the setting was not written.
                m_err << "Nothing was changed.\n";
                result["cancelled"] = true;
                result["value"] = nullptr;
                return kExitOk;
            case S_SET_OUTCOME::Kind::NotTaken:
                // The text output still shows what the drive reports, as it does after a success;
                // the difference from the requested value is told on standard error and by the
                // exit status.
                if (!m_options.json)
                    m_out << name << ": " << outcome.value << "\n";
                return Fail(
                    kExitDrive, "value-not-taken",
                    "the drive reports " + name + " " + outcome.value + ", not " + request->value,
                    {{"setting", name},
                     {"requested", value(request->value)},
                     {"value", value(outcome.value)}});
            case S_SET_OUTCOME::Kind::Done:
                break;
        }
        result["cancelled"] = false;
        result["value"] = value(outcome.value);
        if (!m_options.json)
            m_out << name << ": " << outcome.value << "\n";
        // The drive took the setting but its file could not keep the save: the command fails,
        // saying so once, with the value the drive now reports.
        const std::vector<emu::S_SAVE_FAILURE> failures = TakeDistinctSaveFailures(m_pEmulation);
        if (failures.empty()) {
            return kExitOk;
        }
        // Added to the failure object, so a script learns that the value holds now even though it
        // was not kept.
        const json known = {{"setting", name},
                            {"requested", value(request->value)},
                            {"value", value(outcome.value)}};
        const emu::S_SAVE_FAILURE& failure = failures.front();
        if (failure.busy) {
            // The file's lock stayed held (a run stopped while it saved): the drive is busy.
            S_DRIVE_BUSY busy;
            // The busy object is filled by hand from the failed save, so a lock on the settings
            // file is reported in the same form and with the same exit status as a lock on the
            // drive.
            busy.letter = failure.letter;
            busy.holder = failure.busy->holder;
            return FailBusy(busy, SettingsFileBusyText(failure.letter, busy.holder),
                            "the drive took the setting but did not keep it", known);
        }
        return Fail(kExitDrive, "not-saved", DescribeSaveFailure(failure), known);
    }

    const S_CLI_OPTIONS& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    std::istream& m_in;
    emu::CEmulatorBackend* m_pEmulation;
    const emu::CReplayBackend* m_pReplay;  // the replay of --emulate=replay:FILE, else null
    // Set by ChooseDrives when one drive is chosen. Its letter, fingerprint, label and CD check
    // support come from the scan and are not read again.
    S_SCANNED_DRIVE m_selected;
    CSelectedDrive m_drive;
    ui::CAlwaysOkPrompt m_alwaysOk;
    std::optional<ui::CTerminalPrompt> m_terminalPrompt;
    // Grows through NoteAttempt for as long as the observer is set; RefusedCommands shows it to
    // the commands that do not end in Finish.
    int m_nRefused = 0;
    int m_nGone = 0;  // refused because the drive went away
    bool m_bExplained = false;
    bool m_bPrinted = false;  // the command printed its JSON itself (status --watch)
};

// A usage error (also a bad profile or capture, without the hint): the message, and with --json
// the failure object.
int FailUsage(std::span<const std::string> args, const std::string& command,
              const std::string& message, std::ostream& out, std::ostream& err, bool hint = true) {
    err << "halvern-drive: " << message << "\n" << (hint ? "Try 'halvern-drive --help'.\n" : "");
    // Looks through the raw arguments, because this also runs after a failed parse, when the
    // options may not have got as far as --json.
    if (std::find(args.begin(), args.end(), "--json") != args.end()) {
        // Built without a session, since none exists yet, but with the members that Fail gives its
        // error object. command is null when the parse ended before it knew one.
        const json object = {{"formatVersion", kJsonFormatVersion},
                             {"command", command.empty() ? json(nullptr) : json(command)},
                             {"error",
                              {{"code", "usage"},
                               {"message", message},
                               {"advice", nullptr},
                               {"exitStatus", kExitUsage}}}};
        out << JsonLine(object) << std::flush;
    }
    return kExitUsage;
}

}  // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           std::istream& in) {
    const S_CLI_PARSE_RESULT parsed = ParseCliArguments(args);
    const S_CLI_OPTIONS& options = parsed.options;
    // Tested before help and version, so a faulty command line is an error even when it also asks
    // for help.
    if (!parsed.error.empty()) {
        return FailUsage(args, options.command, parsed.error, out, err);
    }
    if (options.help) {
        out << kCliUsage << kCliExitStatusTable << "\n" << kSetUsage;
        return kExitOk;
    }
    if (options.version) {
        out << "halvern-drive " << HALVERN_VERSION << " (" << HALVERN_BUILD_TYPE
            << " build; the window uses Qt " << HALVERN_QT_VERSION << ")\n";
        return kExitOk;
    }
    // Declared before the session, so it is destroyed after it: the session keeps raw pointers to
    // the backend and the replay that live in here.
    emu::CDeviceScope devices;
    std::string error;
    if (!devices.Install({options.emulate, options.emulateProfile, options.capture, "halvern-drive",
                          HALVERN_VERSION},
                         err, error)) {
        return FailUsage(args, options.command, error, out, err, false);
    }
    // Problems noted before this point do not belong to the command, and the advice after a
    // failure would otherwise explain them.
    platform::ClearAccessProblem();
    if (emu::CEmulatorBackend* backend = devices.Emulation().Backend()) {
        // A save waits for its file's lock within the busy rule of the drive lock: --wait, and
        // after a second it says who holds the file.
        emu::S_SAVE_LOCK_WAIT wait;
        wait.wait = options.wait;
        // The handler keeps references to err and options, which belong to the caller and to
        // parsed, and both outlive devices. It gives a person waiting at the terminal the reason
        // for the pause.
        backend->SetSaveLockWait(
            wait, [&err, &options](char letter, const std::optional<platform::S_LOCK_HOLDER>& who) {
                err << "halvern-drive: " << EscapeForTerminal(SettingsFileBusyText(letter, who))
                    << "; waiting up to " << FormatSeconds(options.wait) << " s\n"
                    << std::flush;
            });
    }
    CCliSession session(options, out, err, in, devices.Emulation().Backend(),
                        devices.Emulation().Replay());
    // Sees the attempts of the whole run, the scan for drives included, and counts each before it
    // is traced. Trace lines go to standard error, so --json output stays readable.
    platform::SetScsiObserver([&](const platform::ScsiAttempt& attempt) {
        session.NoteAttempt(attempt);
        if (options.trace) {
            err << FormatTraceLine(attempt) << "\n";
        }
    });
    int status = session.Run();
    // The observer refers to session, a local of this function, so it has to be taken off before
    // the function returns.
    platform::SetScsiObserver(nullptr);
    // A capture that could not be written fails the run, unless the command failed already.
    if (!devices.Finish() && status == kExitOk) {
        status = kExitUsage;
    }
    // A setting the drive could not keep across runs is a failure, however the command went.
    for (const emu::S_SAVE_FAILURE& failure :
         TakeDistinctSaveFailures(devices.Emulation().Backend())) {
        err << "halvern-drive: " << EscapeForTerminal(DescribeSaveFailure(failure)) << "\n";
        // The first failure that counts decides the status: an earlier error stays, else a locked
        // file gives kExitBusy and anything else kExitDrive. Later failures in the list are
        // printed but no longer change it.
        status = status != kExitOk ? status : failure.busy ? kExitBusy : kExitDrive;
    }
    return status;
}

}  // namespace cli
