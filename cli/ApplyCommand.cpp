// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ApplyCommand.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

#include "cli/CliJson.h"
#include "cli/CliMain.h"
#include "cli/CliOptions.h"
#include "cli/CommandSession.h"
#include "cli/DiagnoseCommand.h"
#include "cli/SetCommand.h"
#include "cli/SettingsSnapshot.h"
#include "drive/DriveSettings.h"
#include "drive/SelectedDrive.h"
#include "platform/ui/Prompt.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

enum class EValueKind { Word, Boolean, Code };

struct S_KEY {
    std::string_view name;
    EValueKind kind;
    std::vector<std::string_view> words;  // Word
    int highest = 0;                      // Code: 0 to highest
    bool readOnly = false;
    bool nullable = false;
};

// The keys of the settings object, in its order.
const std::vector<S_KEY>& Keys() {
    static const std::vector<S_KEY> keys = {
        {"readingMode",
         EValueKind::Word,
         {"off", "persistent-quiet", "quiet", "performance"},
         0,
         false,
         false},
        {"readingModeSelection",
         EValueKind::Word,
         {"off", "advanced-quiet", "high-speed"},
         0,
         false,
         false},
        {"ambrisa", EValueKind::Word, {"off", "master", "perfect"}, 0, false, false},
        {"realTimeAmbrisa", EValueKind::Boolean, {}, 0, false, true},
        {"realTimeAmbrisaSupported", EValueKind::Boolean, {}, 0, true, false},
        {"peakPowerReducer", EValueKind::Boolean, {}, 0, false, false},
        {"videoAudioMode", EValueKind::Boolean, {}, 0, false, false},
        {"ledOff", EValueKind::Boolean, {}, 0, false, false},
        {"smoothTrayLoading", EValueKind::Boolean, {}, 0, false, false},
        {"bdrHighSpeedRecording", EValueKind::Boolean, {}, 0, false, false},
        {"bdWriteMode", EValueKind::Code, {}, 4, false, false},
        {"dvdWriteMode", EValueKind::Code, {}, 4, false, false},
        {"speedLimitState", EValueKind::Code, {}, 255, true, false},
    };
    return keys;
}

const S_KEY* FindKey(std::string_view name) {
    const auto& keys = Keys();
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const S_KEY& key) { return key.name == name; });
    return found == keys.end() ? nullptr : &*found;
}

std::string KeyList() {
    std::string list;
    for (const S_KEY& key : Keys()) {
        list += (list.empty() ? "" : ", ") + std::string(key.name);
    }
    return list;
}

// Why value is no value of key; empty when it is one.
std::string CheckValue(const S_KEY& key, const json& value) {
    if (value.is_null()) {
        return key.nullable ? std::string() : "null is not a value of " + std::string(key.name);
    }
    switch (key.kind) {
        case EValueKind::Word: {
            std::string words;
            for (std::string_view word : key.words) {
                if (value.is_string() && value.get<std::string>() == word) {
                    return {};
                }
                words += (words.empty() ? "\"" : ", \"") + std::string(word) + "\"";
            }
            return std::string(key.name) + " takes " + words;
        }
        case EValueKind::Boolean:
            return value.is_boolean() ? std::string()
                                      : std::string(key.name) + " takes true or false" +
                                            (key.nullable ? " (or null)" : "");
        case EValueKind::Code:
            if ((value.is_number_integer() || value.is_number_unsigned()) &&
                value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= key.highest) {
                return {};
            }
            return std::string(key.name) + " takes a whole number from 0 to " +
                   std::to_string(key.highest);
    }
    return {};
}

// The Video and Audio preset is the combination of four settings: a file that names it and
// one of them differently asks for the impossible.
std::string CheckPreset(const json& values) {
    if (!values.contains("videoAudioMode")) {
        return {};
    }
    struct S_PART {
        const char* key;
        bool inPreset;
    };
    constexpr std::array<S_PART, 4> parts = {{{"peakPowerReducer", true},
                                              {"ledOff", true},
                                              {"smoothTrayLoading", true},
                                              {"bdrHighSpeedRecording", false}}};
    const bool preset = values["videoAudioMode"].get<bool>();
    int matching = 0;
    for (const S_PART& part : parts) {
        if (!values.contains(part.key)) {
            continue;
        }
        if (values[part.key].get<bool>() == part.inPreset) {
            ++matching;
        } else if (preset) {
            return std::string("videoAudioMode true contradicts ") + part.key + " " +
                   (part.inPreset ? "false" : "true") +
                   " (the Video and Audio Mode is Peak Power Reducer, LED off and smooth tray "
                   "loading on, BD-R high speed recording off)";
        }
    }
    if (!preset && matching == static_cast<int>(parts.size())) {
        return "videoAudioMode false contradicts peakPowerReducer, ledOff and smoothTrayLoading "
               "true with bdrHighSpeedRecording false (that is the Video and Audio Mode)";
    }
    return {};
}

std::string OnOffWord(bool on) {
    return on ? "on" : "off";
}

// The set request of a word or code from the file.
S_SET_REQUEST Request(ESetSetting setting, const json& value) {
    if (value.is_boolean()) {
        return {setting, OnOffWord(value.get<bool>())};
    }
    if (value.is_number()) {
        return {setting, std::to_string(value.get<int>())};
    }
    return {setting, value.get<std::string>()};
}

// One drive's apply: the file's targets against what the drive reports, and the order of the
// set requests that reach them.
class CApplyRun {
public:
    CApplyRun(CSelectedDrive& drive, const json& values, bool save)
        : m_drive(drive), m_values(values), m_save(save) {}

    // Which keys hold, which differ, and what cannot be written at all.
    void Compare(S_APPLY_REPORT& report) {
        m_start = ReadSettingsSnapshot(m_drive.Device());
        m_startJson = SettingsJson(m_start);
        for (const auto& [key, value] : m_values.items()) {
            if (Holds(key, m_startJson)) {
                report.unchanged.push_back(key);
            } else if (const std::optional<S_APPLY_REFUSAL> refusal = Unwritable(key, value)) {
                report.refused.push_back(*refusal);
                m_settled.insert(key);
            } else {
                m_differing.push_back(key);
            }
        }
    }
    const std::vector<std::string>& Differing() const { return m_differing; }

    // Changes what differs; the keys' outcomes go to report.
    void Change(S_APPLY_REPORT& report) {
        ComputeEndState();
        ui::CAlwaysOkPrompt ok;
        std::set<std::string> seen;
        m_now = m_start;
        m_nowJson = m_startJson;
        for (int step = 0; step < kMaxSteps; ++step) {
            // The same settings at the same point of the order again: the rest cannot be reached.
            const std::string point =
                m_nowJson.dump() + (m_bDetour ? "+" : "-") + (m_bRestoreBdr ? "+" : "-");
            if (!seen.insert(point).second) {
                break;
            }
            const std::optional<S_STEP> next = NextStep();
            if (!next) {
                break;
            }
            const S_SET_OUTCOME outcome = RunSetCommand(m_drive, next->request, m_save, ok);
            if (outcome.kind == S_SET_OUTCOME::Kind::NotAllowed) {
                report.refused.push_back({next->key, outcome.reasonCode, outcome.reason});
                m_settled.insert(next->key);
                if (next->auxiliary) {
                    break;  // a step on the way was refused: stop rather than guess
                }
            } else if (outcome.kind == S_SET_OUTCOME::Kind::NotTaken) {
                m_settled.insert(next->key);
            }
            m_bDetour = m_bDetour && !next->endsDetour;
            m_now = ReadSettingsSnapshot(m_drive.Device());
            m_nowJson = SettingsJson(m_now);
        }
        const json& endJson = m_nowJson;
        // A key that held at the start and was lost on the way is not taken either.
        std::erase_if(report.unchanged, [&](const std::string& key) {
            if (Holds(key, endJson)) {
                return false;
            }
            report.notTaken.push_back(key);
            return true;
        });
        for (const std::string& key : m_differing) {
            const bool refused =
                std::any_of(report.refused.begin(), report.refused.end(),
                            [&](const S_APPLY_REFUSAL& refusal) { return refusal.key == key; });
            if (refused) {
                continue;
            }
            (Holds(key, endJson) ? report.changed : report.notTaken).push_back(key);
        }
    }

private:
    static constexpr int kMaxSteps = 40;

    struct S_STEP {
        S_SET_REQUEST request;
        std::string key;         // the key a refusal is reported for
        bool auxiliary = false;  // a step on the way, for a key the file names or not
        bool endsDetour = false;
    };

    bool Named(std::string_view key) const { return m_values.contains(key); }
    std::optional<bool> NamedFlag(std::string_view key) const {
        if (!Named(key) || !m_values[key].is_boolean()) {
            return std::nullopt;
        }
        return m_values[key].get<bool>();
    }

    // The key holds on a drive that reports settings. With the selection off or high speed
    // the reading mode is not compared: the selection decides the mode then.
    bool Holds(const std::string& key, const json& settings) const {
        if (key == "readingMode" && Named("readingModeSelection")) {
            const std::string selection = m_values["readingModeSelection"];
            if (selection != "advanced-quiet") {
                return true;
            }
        }
        return settings[key] == m_values[key];
    }
    // Still to be reached: named, differing, neither refused nor given up.
    bool Pending(const std::string& key) const {
        return Named(key) && !m_settled.contains(key) && !Holds(key, m_nowJson);
    }

    std::optional<S_APPLY_REFUSAL> Unwritable(const std::string& key, const json& value) const {
        const S_KEY& info = *FindKey(key);
        if (info.readOnly) {
            return S_APPLY_REFUSAL{key, "read-only", key + " is the drive's own, not a setting"};
        }
        if (value.is_null()) {
            return S_APPLY_REFUSAL{key, "no-value", "the file gives no value to write (null)"};
        }
        if (key == "realTimeAmbrisa" && !m_start.realTimeSupported) {
            return S_APPLY_REFUSAL{key, "not-supported",
                                   "the drive does not support Real Time Ambrisa"};
        }
        return std::nullopt;
    }

    // The value of reading-mode that the reading keys ask for: the selection when it is off or
    // high speed, else the mode (Quiet Mode, the page's own choice, when the file names none).
    std::string ReadingTarget() const {
        std::string selection = Named("readingModeSelection")
                                    ? m_values["readingModeSelection"].get<std::string>()
                                    : std::string();
        if (selection == "off" || selection == "high-speed") {
            return selection;
        }
        return Named("readingMode") ? m_values["readingMode"].get<std::string>() : "quiet";
    }

    // Peak Power Reducer, LED off, smooth tray loading and BD-R high speed recording as they
    // are to end: as the file names them (the preset names all four), else as they were, with
    // what Peak Power Reducer switches off.
    void ComputeEndState() {
        const std::optional<bool> preset = NamedFlag("videoAudioMode");
        const bool peak = NamedFlag("peakPowerReducer")
                              .value_or(preset == true    ? true
                                        : preset == false ? m_start.peakPower && !m_start.preset
                                                          : m_start.peakPower);
        const bool led = NamedFlag("ledOff").value_or(preset == true || m_start.ledOff);
        const bool smooth =
            NamedFlag("smoothTrayLoading").value_or(preset == true || m_start.smoothTray);
        const bool bdr = NamedFlag("bdrHighSpeedRecording").value_or(!peak && m_start.bdrHighSpeed);
        m_bEndPeak = peak;
        m_bEndPreset = peak && led && smooth && !bdr;
        m_targetAmbrisa = Named("ambrisa") && !m_settled.contains("ambrisa")
                              ? m_values["ambrisa"].get<std::string>()
                              : std::string(AmbrisaModeName(m_start.ambrisa));
    }

    // The next set request, from what the drive reports now; none when everything is reached.
    std::optional<S_STEP> NextStep() {
        const bool pendingReading = Pending("readingMode") || Pending("readingModeSelection");
        const bool realTimeOnWithoutFeature = NamedFlag("realTimeAmbrisa").value_or(false) &&
                                              !m_settled.contains("realTimeAmbrisa") &&
                                              m_now.selection != kReadingSelectionQuietFeature;
        if (!m_bEndPeak && realTimeOnWithoutFeature && m_now.peakPower && !pendingReading) {
            // Peak Power Reducer is on already: the Ambrisa settings first, while it is.
            if (std::optional<S_STEP> reading = ReadingPageStep()) {
                return reading;
            }
        }
        if (!m_bDetour) {
            if (std::optional<S_STEP> lift = LiftStep(pendingReading)) {
                return lift;
            }
        }
        if (!m_bEndPeak) {
            if (std::optional<S_STEP> reading = AmbrisaStep(realTimeOnWithoutFeature)) {
                return reading;
            }
        }
        if (std::optional<S_STEP> plain = PlainStep()) {
            return plain;
        }
        return AddStep();
    }

    // Lift: the restrictions that go off, or that stand in the way until the end, then the
    // reading mode.
    std::optional<S_STEP> LiftStep(bool pendingReading) {
        const bool bdrPending = Pending("bdrHighSpeedRecording");
        // Peak Power Reducer stays off where it would undo what the file asks.
        const bool readingFits = !m_bEndPeak || ReadingTarget() != "high-speed";
        const bool bdrFits = !m_bEndPeak || NamedFlag("bdrHighSpeedRecording") == false;
        const bool needPeakOff = (pendingReading && readingFits) || (bdrPending && bdrFits) ||
                                 Pending("bdWriteMode") || Pending("dvdWriteMode");
        const bool systemPending = Pending("ledOff") || Pending("smoothTrayLoading");
        if (m_now.preset && (needPeakOff || systemPending || !m_bEndPreset)) {
            return Aux(ESetSetting::VideoAudio, "off", "videoAudioMode");
        }
        if (m_now.peakPower && (needPeakOff || !m_bEndPeak)) {
            return Aux(ESetSetting::PeakPowerReducer, "off", "peakPowerReducer");
        }
        if (pendingReading) {
            return Step(ESetSetting::ReadingMode, ReadingTarget(),
                        Named("readingModeSelection") ? "readingModeSelection" : "readingMode");
        }
        return std::nullopt;
    }

    // The Ambrisa settings of the reading page, through the detour over Peak Power Reducer
    // where the page asks for it, and the way back from the detour.
    std::optional<S_STEP> AmbrisaStep(bool realTimeOnWithoutFeature) {
        if (std::optional<S_STEP> reading = ReadingPageStep()) {
            // Real Time Ambrisa is to stay on with the list on "OFF": the page writes the
            // Ambrisa settings without asking only while Peak Power Reducer is on.
            if (realTimeOnWithoutFeature && !m_now.peakPower) {
                m_bDetour = true;
                m_bBdrBeforeDetour = m_now.bdrHighSpeed;
                return Aux(ESetSetting::PeakPowerReducer, "on", "realTimeAmbrisa");
            }
            return reading;
        }
        if (m_bDetour) {
            S_STEP back = m_now.preset
                              ? Aux(ESetSetting::VideoAudio, "off", "realTimeAmbrisa")
                              : Aux(ESetSetting::PeakPowerReducer, "off", "realTimeAmbrisa");
            back.endsDetour = true;
            m_bRestoreBdr = m_bBdrBeforeDetour && !Named("bdrHighSpeedRecording");
            return back;
        }
        return std::nullopt;
    }

    // The settings that depend on nothing else, in the pages' order.
    std::optional<S_STEP> PlainStep() {
        for (const auto& [key, setting] :
             {std::pair{"bdrHighSpeedRecording", ESetSetting::BdrHighSpeed},
              std::pair{"bdWriteMode", ESetSetting::BdWriteMode},
              std::pair{"dvdWriteMode", ESetSetting::DvdWriteMode},
              std::pair{"ledOff", ESetSetting::LedOff},
              std::pair{"smoothTrayLoading", ESetSetting::SmoothTray}}) {
            if (Pending(key)) {
                return S_STEP{Request(setting, m_values[key]), key};
            }
        }
        return std::nullopt;
    }

    // Add: BD-R high speed recording as the detour found it, then the restrictions that are to
    // be on at the end.
    std::optional<S_STEP> AddStep() {
        if (m_bRestoreBdr && !m_now.bdrHighSpeed && !m_now.peakPower) {
            m_bRestoreBdr = false;
            return Aux(ESetSetting::BdrHighSpeed, "on", "realTimeAmbrisa");
        }
        if (m_bEndPreset && !m_now.preset) {
            return Aux(ESetSetting::VideoAudio, "on", "videoAudioMode");
        }
        if (m_bEndPeak && !m_now.peakPower) {
            return Aux(ESetSetting::PeakPowerReducer, "on", "peakPowerReducer");
        }
        if (m_bEndPeak) {
            return ReadingPageStep();
        }
        return std::nullopt;
    }

    // Ambrisa and Real Time Ambrisa. Real Time Ambrisa can be changed only while Ambrisa is on,
    // and the page writes it with every Ambrisa change as its check box shows it (unticked
    // while Ambrisa is off).
    std::optional<S_STEP> ReadingPageStep() {
        const bool open = !m_settled.contains("realTimeAmbrisa");
        const bool wantOn = open && NamedFlag("realTimeAmbrisa").value_or(false);
        const bool wantOff = open && !NamedFlag("realTimeAmbrisa").value_or(true);
        const std::string ambrisa = AmbrisaModeName(m_now.ambrisa);
        const std::string target = m_targetAmbrisa;
        const auto setAmbrisa = [&](const std::string& value) {
            return value == target && Named("ambrisa")
                       ? Step(ESetSetting::Ambrisa, value, "ambrisa")
                       : Aux(ESetSetting::Ambrisa, value, "ambrisa");
        };
        if (wantOn) {
            if (m_now.realTimeOn && ambrisa == target) {
                return std::nullopt;
            }
            if (ambrisa == "off") {
                return setAmbrisa(target != "off" ? target : "master");
            }
            if (!m_now.realTimeOn) {
                return Step(ESetSetting::RealTimeAmbrisa, "on", "realTimeAmbrisa");
            }
            return setAmbrisa(target);
        }
        if (wantOff && m_now.realTimeOn) {
            if (ambrisa != "off") {
                return Step(ESetSetting::RealTimeAmbrisa, "off", "realTimeAmbrisa");
            }
            return Aux(ESetSetting::Ambrisa, "master", "realTimeAmbrisa");  // writes it off
        }
        if (ambrisa != target && !m_settled.contains("ambrisa")) {
            return setAmbrisa(target);
        }
        return std::nullopt;
    }

    static S_STEP Step(ESetSetting setting, const std::string& value, const std::string& key) {
        return {{setting, value}, key};
    }
    static S_STEP Aux(ESetSetting setting, const std::string& value, const std::string& key) {
        return {{setting, value}, key, true};
    }

    CSelectedDrive& m_drive;
    const json& m_values;
    bool m_save;
    S_SETTINGS_SNAPSHOT m_start;
    S_SETTINGS_SNAPSHOT m_now;
    json m_startJson;
    json m_nowJson;  // m_now as the settings object
    std::vector<std::string> m_differing;
    std::set<std::string> m_settled;  // refused or given up
    bool m_bEndPeak = false;
    bool m_bEndPreset = false;
    std::string m_targetAmbrisa;
    bool m_bDetour = false;  // Peak Power Reducer is on for Real Time Ambrisa's sake
    bool m_bBdrBeforeDetour = false;
    bool m_bRestoreBdr = false;
};

}  // namespace

std::optional<S_DESIRED_SETTINGS> ParseDesiredSettings(std::string_view text, std::string& error) {
    json values = json::parse(text.begin(), text.end(), nullptr, false);
    if (values.is_discarded()) {
        error = "the file is not JSON";
        return std::nullopt;
    }
    if (!values.is_object()) {
        error = "the file holds no JSON object";
        return std::nullopt;
    }
    for (const auto& [key, value] : values.items()) {
        const S_KEY* info = FindKey(key);
        if (info == nullptr) {
            error = "unknown key '" + key + "' (" + KeyList() + ")";
            return std::nullopt;
        }
        error = CheckValue(*info, value);
        if (!error.empty()) {
            return std::nullopt;
        }
    }
    error = CheckPreset(values);
    if (!error.empty()) {
        return std::nullopt;
    }
    return S_DESIRED_SETTINGS{std::move(values)};
}

S_APPLY_REPORT ApplyDesiredSettings(CSelectedDrive& drive, const S_DESIRED_SETTINGS& desired,
                                    bool save, bool check) {
    S_APPLY_REPORT report;
    const CDriveClaim claim =
        check ? CDriveClaim(drive.Device(), EClaimPurpose::Reading, drive.ChangeWait())
              : drive.ClaimForChange();
    if (!claim) {
        report.busy = claim.Busy();
        return report;
    }
    CApplyRun run(drive, desired.values, save);
    run.Compare(report);
    if (check) {
        report.changed = run.Differing();
        return report;
    }
    run.Change(report);
    return report;
}

int ApplyExitStatus(const S_APPLY_REPORT& report) {
    if (report.busy) {
        return kExitBusy;
    }
    if (!report.notTaken.empty()) {
        return kExitDrive;
    }
    return report.refused.empty() ? kExitOk : kExitNotAllowed;
}

namespace {

// A settings file is a few hundred bytes; reading stops well past that.
constexpr std::size_t kMaxSettingsFileSize = std::size_t{1024} * 1024;

// Why a drive's apply ended as it did: the code and message of its failure.
struct S_DRIVE_FAILURE {
    std::string code;
    std::string message;
};

std::optional<S_DRIVE_FAILURE> DriveFailure(char letter, int status, const S_APPLY_REPORT& report,
                                            std::chrono::milliseconds wait) {
    const std::string drive = std::string("drive ") + letter;
    auto keys = [](const std::vector<std::string>& names) {
        std::string list;
        for (const std::string& name : names) {
            list += (list.empty() ? "" : ", ") + name;
        }
        return list;
    };
    switch (status) {
        case kExitBusy: {
            std::string message = report.busy->Describe();
            if (report.busy->kind == S_DRIVE_BUSY::Kind::Locked && wait.count() > 0) {
                message += " (--wait changes how long apply waits)";
            }
            return S_DRIVE_FAILURE{"drive-busy", message + "; nothing was sent to it"};
        }
        case kExitNotAllowed: {
            std::vector<std::string> refused;
            for (const S_APPLY_REFUSAL& refusal : report.refused) {
                refused.push_back(refusal.key);
            }
            return S_DRIVE_FAILURE{"not-allowed", drive + " does not allow " + keys(refused)};
        }
        case kExitDrive:
            if (!report.notTaken.empty()) {
                return S_DRIVE_FAILURE{
                    "value-not-taken",
                    drive + " does not report " + keys(report.notTaken) + " as the file asks"};
            }
            return S_DRIVE_FAILURE{"command-refused",
                                   "the system refused drive commands of " + drive};
        default:
            return std::nullopt;
    }
}

// Busy first, then a drive failure, a refusal, success.
int Severity(int status) {
    switch (status) {
        case kExitBusy:
            return 3;
        case kExitDrive:
            return 2;
        case kExitNotAllowed:
            return 1;
        default:
            return 0;
    }
}

json ReportJson(char letter, int status, const S_APPLY_REPORT& report,
                const std::optional<S_DRIVE_FAILURE>& failure) {
    json refused = json::array();
    for (const S_APPLY_REFUSAL& refusal : report.refused) {
        refused.push_back(
            {{"key", refusal.key}, {"reason", refusal.reason}, {"message", refusal.message}});
    }
    json entry = {{"drive", std::string(1, letter)},
                  {"changed", report.changed},
                  {"unchanged", report.unchanged},
                  {"refused", refused},
                  {"notTaken", report.notTaken},
                  {"exitStatus", status},
                  {"error", failure ? json{{"code", failure->code}, {"message", failure->message}}
                                    : json(nullptr)}};
    if (report.busy) {
        entry["busy"] = BusyJson(*report.busy);
    }
    return entry;
}

void PrintReport(std::ostream& out, char letter, bool check, const S_APPLY_REPORT& report) {
    if (report.busy) {
        return;  // said on standard error
    }
    const std::string drive = std::string(1, letter) + ": ";
    auto list = [&](const char* what, const std::vector<std::string>& keys) {
        if (keys.empty()) {
            return;
        }
        out << drive << what << ":";
        for (const std::string& key : keys) {
            out << " " << key;
        }
        out << "\n";
    };
    list(check ? "would change" : "changed", report.changed);
    if (report.changed.empty() && report.refused.empty() && report.notTaken.empty()) {
        out << drive << "nothing to change\n";
    }
    for (const S_APPLY_REFUSAL& refusal : report.refused) {
        out << drive << "refused: " << refusal.key << " (" << refusal.message << ")\n";
    }
    list("not taken", report.notTaken);
    out << drive << report.unchanged.size() << " unchanged\n";
}

}  // namespace

namespace {

// The settings of FILE (or - for standard input); nullopt when it cannot be read or is not a
// settings file, with status the session's usage failure.
std::optional<S_DESIRED_SETTINGS> ReadSettingsFile(ICommandSession& session,
                                                   const std::string& path, std::istream& in,
                                                   int& status) {
    std::string text;
    const auto readBounded = [&text](std::istream& stream) {
        text.resize(kMaxSettingsFileSize + 1);
        stream.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(stream.gcount()));
    };
    if (path == "-") {
        readBounded(in);
    } else {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            readBounded(file);
        }
        if (!file && !file.eof()) {
            status = session.Fail(kExitUsage, "usage", "cannot read " + path, json::object());
            return std::nullopt;
        }
    }
    const std::string name = path == "-" ? "standard input" : path;
    if (text.size() > kMaxSettingsFileSize) {
        status = session.Fail(kExitUsage, "usage", name + ": larger than a settings file can be",
                              json::object());
        return std::nullopt;
    }
    std::string error;
    std::optional<S_DESIRED_SETTINGS> desired = ParseDesiredSettings(text, error);
    if (!desired) {
        status = session.Fail(kExitUsage, "usage", name + ": " + error, json::object());
    }
    return desired;
}

// What apply did to one drive.
struct S_DRIVE_APPLY {
    S_APPLY_REPORT report;
    std::optional<S_DRIVE_FAILURE> failure;
    int status = kExitOk;
};

S_DRIVE_APPLY ApplyToDrive(ICommandSession& session, const S_CLI_OPTIONS& options, char letter,
                           const S_DESIRED_SETTINGS& desired) {
    const int refusedBefore = session.RefusedCommands();
    CSelectedDrive drive;
    drive.SetChangeWait(options.wait);
    S_DRIVE_APPLY result;
    if (!drive.Select(letter)) {
        result.status = kExitDrive;
        result.failure = S_DRIVE_FAILURE{"cannot-open", std::string("cannot open drive ") + letter};
        return result;
    }
    result.report = ApplyDesiredSettings(drive, desired, options.save, options.check);
    CloseDrive(drive.Device());
    result.status = ApplyExitStatus(result.report);
    if (session.RefusedCommands() > refusedBefore && Severity(result.status) < 2) {
        result.status = kExitDrive;
        result.report.notTaken.clear();
    }
    result.failure = DriveFailure(letter, result.status, result.report, options.wait);
    return result;
}

}  // namespace

int RunApplyCommand(ICommandSession& session, const S_CLI_OPTIONS& options, std::ostream& out,
                    std::ostream& err, std::istream& in) {
    // The file first: nothing goes to a drive for a file that is not right.
    int status = kExitOk;
    const std::optional<S_DESIRED_SETTINGS> desired =
        ReadSettingsFile(session, options.operands.at(0), in, status);
    if (!desired) {
        return status;
    }
    const std::vector<S_SCANNED_DRIVE> drives = session.ChooseDrives(options.all, status);
    if (drives.empty()) {
        return status;
    }
    json entries = json::array();
    int worst = kExitOk;
    std::optional<S_DRIVE_FAILURE> worstFailure;
    std::optional<S_DRIVE_BUSY> worstBusy;
    for (const S_SCANNED_DRIVE& scanned : drives) {
        const auto [report, failure, driveStatus] =
            ApplyToDrive(session, options, scanned.letter, *desired);
        if (failure && drives.size() > 1) {
            err << "halvern-drive: " << EscapeForTerminal(failure->message) << "\n";
        }
        if (!options.json) {
            PrintReport(out, scanned.letter, options.check, report);
        }
        entries.push_back(ReportJson(scanned.letter, driveStatus, report, failure));
        if (Severity(driveStatus) > Severity(worst)) {
            worst = driveStatus;
            worstFailure = failure;
            worstBusy = report.busy;
        }
    }
    json result = {{"check", options.check}, {"saved", options.save}, {"drives", entries}};
    if (worst != kExitOk) {
        if (worstBusy) {
            result["busy"] = BusyJson(*worstBusy);
        }
        const std::string message =
            drives.size() > 1
                ? "apply did not reach every drive's settings (" + worstFailure->message + ")"
                : worstFailure->message;
        return session.Fail(worst, worstFailure->code, message, result);
    }
    if (options.json) {
        json object = {{"formatVersion", kJsonFormatVersion}, {"command", "apply"}};
        if (!options.all) {
            object["drive"] = std::string(1, drives.front().letter);
        }
        object.update(result);
        out << JsonLine(object) << std::flush;
    }
    return kExitOk;
}

}  // namespace cli
