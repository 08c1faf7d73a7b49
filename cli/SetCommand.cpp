// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SetCommand.h"

#include <array>
#include <memory>
#include <vector>

#include "cli/SettingNames.h"
#include "drive/DriveSettings.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "platform/ui/MemoryDialogControls.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"

namespace cli {

// Turns a setting name and value from the command line into one change on the drive.
// ParseSetRequest checks both words against the table in Settings(), and RunSetCommand opens the
// page that owns the setting over in-memory controls, which ChangeReadingPage or ChangeWritingPage
// then alters through CUserHands. That helper keeps the last changed control and the first refused
// one, and these two facts decide whether the page's OnCommand runs. OnInitDialog must come before
// any change, since changes are judged against what the page shows. ReadSetSetting supplies the
// drive's own answer for the final comparison.
const char* const kSetUsage =
    "Settings of set:\n"
    "  reading-mode        off | persistent-quiet | quiet | performance | high-speed\n"
    "  ambrisa             off | master | perfect\n"
    "  real-time-ambrisa   on | off\n"
    "  peak-power-reducer  on | off\n"
    "  video-audio         on | off\n"
    "  led-off             on | off\n"
    "  smooth-tray         on | off\n"
    "  bdr-high-speed      on | off\n"
    "  bd-write-mode       0 to 4\n"
    "  dvd-write-mode      0, 1, 3 or 4 (DVD has no code 2)\n"
    "  Write mode codes: 0 off, 1 Disc Record Surface Quality Mode, 2 Write Quality Mode ON,\n"
    "  3 Over speed protection mode, 4 Disc Record Surface Quality Mode (High Speed).\n";

namespace {

// One row of the command's vocabulary. The name and values are views, so they must point at text
// that outlives the table, as string literals do.
struct S_SETTING_INFO {
    ESetSetting setting;
    std::string_view name;
    std::vector<std::string_view> values;
};

const std::vector<std::string_view> kOnOff = {"on", "off"};
// Both media share this list, so "dvd-write-mode 2" passes the parser; it is turned down later,
// when the page does not show that mode's radio button for DVD.
const std::vector<std::string_view> kWriteModes = {"0", "1", "2", "3", "4"};

// The single list behind name lookup and error texts. The array size must match the rows: a larger
// size would add value-initialized rows with an empty name and ReadingMode as their setting. A new
// setting also needs its case in ReadSetSetting and in the page function that changes it.
const std::array<S_SETTING_INFO, 10>& Settings() {
    static const std::array<S_SETTING_INFO, 10> settings = {{
        {ESetSetting::ReadingMode,
         "reading-mode",
         {"off", "persistent-quiet", "quiet", "performance", "high-speed"}},
        {ESetSetting::Ambrisa, "ambrisa", {"off", "master", "perfect"}},
        {ESetSetting::RealTimeAmbrisa, "real-time-ambrisa", kOnOff},
        {ESetSetting::PeakPowerReducer, "peak-power-reducer", kOnOff},
        {ESetSetting::VideoAudio, "video-audio", kOnOff},
        {ESetSetting::LedOff, "led-off", kOnOff},
        {ESetSetting::SmoothTray, "smooth-tray", kOnOff},
        {ESetSetting::BdrHighSpeed, "bdr-high-speed", kOnOff},
        {ESetSetting::BdWriteMode, "bd-write-mode", kWriteModes},
        {ESetSetting::DvdWriteMode, "dvd-write-mode", kWriteModes},
    }};
    return settings;
}

// Each enumerator has a row, so the first row is returned only for a value outside the
// enumeration.
const S_SETTING_INFO& Info(ESetSetting setting) {
    for (const S_SETTING_INFO& info : Settings()) {
        if (info.setting == setting) {
            return info;
        }
    }
    return Settings().front();
}

// The separator is added only once text holds something: {"on", "off"} gives "on, off", and an
// empty list gives an empty string.
std::string Join(const std::vector<std::string_view>& words) {
    std::string text;
    for (std::string_view word : words) {
        text += (text.empty() ? "" : ", ") + std::string(word);
    }
    return text;
}

// Decides which dialog is built and which Change function runs. A reading setting left out here
// would be handed to ChangeWritingPage, which ends by parsing its value as a number.
bool IsReadingPageSetting(ESetSetting setting) {
    return setting == ESetSetting::ReadingMode || setting == ESetSetting::Ambrisa ||
           setting == ESetSetting::RealTimeAmbrisa;
}

// Changes controls the way the user's clicks do, without the page hearing of it: the page's
// command handling runs once afterwards, for the control changed last. The first control the
// page would not let the user change (disabled or hidden) stops everything.
class CUserHands {
public:
    explicit CUserHands(ui::IDialogControls& controls) : m_controls(controls) {}

    // Ticks or unticks a check box, or selects a radio button (checked true).
    void SetCheck(int id, bool checked) {
        // A control already in the wanted state is left alone and not noted. A click on a ticked
        // check box would untick it, and noting an unchanged control would hide from RunSetCommand
        // that nothing had to change.
        if (Refused() || m_controls.IsChecked(id) == checked) {
            return;
        }
        if (Require(id)) {
            m_controls.Click(id);
            Note(id, ui::BN_CLICKED);
        }
    }
    void Choose(int listId, int index) {
        if (Refused() || m_controls.GetSelection(listId) == index) {
            return;
        }
        if (Require(listId)) {
            m_controls.Choose(listId, index);
            Note(listId, ui::CBN_SELCHANGE);
        }
    }
    // Refuses unless the user could use the control now.
    bool Require(int id) {
        // Once something is refused, later calls fail without touching the record, so RefusedId
        // names the first obstacle and not one that followed from it.
        if (Refused()) {
            return false;
        }
        if (!m_controls.IsShown(id) || !m_controls.IsEnabled(id)) {
            m_nRefusedId = id;
            // Kept apart from the disabled case because the two lead to different reasons and
            // codes. A control that is both hidden and disabled counts as hidden.
            m_bRefusedHidden = !m_controls.IsShown(id);
            return false;
        }
        return true;
    }

    // Zero stands for "none" here and in LastChanged, so no control passed to this class may have
    // the id 0.
    bool Refused() const { return m_nRefusedId != 0; }
    int RefusedId() const { return m_nRefusedId; }
    bool RefusedHidden() const { return m_bRefusedHidden; }
    int LastChanged() const { return m_nLastId; }
    int LastNotification() const { return m_nLastNotification; }

private:
    void Note(int id, int notification) {
        m_nLastId = id;
        m_nLastNotification = notification;
    }

    ui::IDialogControls& m_controls;
    int m_nLastId = 0;
    int m_nLastNotification = ui::BN_CLICKED;
    int m_nRefusedId = 0;
    bool m_bRefusedHidden = false;
};

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "'" + std::string&&.
std::string Quoted(std::string_view text, char quote = '"') {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += quote;
    quoted += text;
    quoted += quote;
    return quoted;
}

// Why the page does not let the user change control id (reading or writing page). Captions
// are the English ones, as every message of the command line is English.
std::string RefusalReason(bool readingPage, int id, bool hidden,
                          const resources::S_DIALOG_TEMPLATE& dialog) {
    // The caption comes from the dialog template. The reading mode list gets fixed words instead,
    // and an id that is absent from the template falls back to its number, such as "control 1234".
    const resources::S_DIALOG_CONTROL* control = dialog.FindControl(id);
    const std::string caption = id == IDC_SETTING2_MODE_LIST && readingPage
                                    ? "the reading mode list"
                                : control != nullptr ? Quoted(control->textEnglish)
                                                     : "control " + std::to_string(id);
    // The page is tested before the id: on the reading page only the Real Time control has a
    // separate wording for being hidden, while on the writing page hidden is settled first for any
    // control.
    if (readingPage) {
        if (id == IDC_SETTING2_REAL_TIME) {
            return hidden ? "the drive does not support Real Time Ambrisa"
                          : caption + " is disabled while Ambrisa is off";
        }
        return caption + " is disabled while Peak Power Reducer is on";
    }
    if (hidden) {
        return caption + " is not offered for DVD media (DVD has no write mode code 2)";
    }
    // For these three controls the message names Video and Audio Mode alone; the other writing
    // controls can also be held by Peak Power Reducer, so the default names both.
    switch (id) {
        case IDC_SETTING1_PEAK_POWER:
        case IDC_SETTING1_LED_OFF:
        case IDC_SETTING1_SMOOTH_TRAY:
            return caption + " is disabled while Video and Audio Mode is on";
        default:
            return caption + " is disabled while Peak Power Reducer or Video and Audio Mode is on";
    }
}

// The refusal of RefusalReason as an identifier for programs.
std::string RefusalCode(bool readingPage, int id, bool hidden) {
    // Follows the same branches as RefusalReason, so a condition changed in one must be changed in
    // the other, or the text and the code will disagree.
    if (readingPage) {
        if (id == IDC_SETTING2_REAL_TIME) {
            return hidden ? "not-supported" : "ambrisa-off";
        }
        return "peak-power-reducer-on";
    }
    if (hidden) {
        return "not-offered-for-dvd";
    }
    switch (id) {
        case IDC_SETTING1_PEAK_POWER:
        case IDC_SETTING1_LED_OFF:
        case IDC_SETTING1_SMOOTH_TRAY:
            return "video-audio-mode-on";
        default:
            return "peak-power-reducer-on";  // the preset includes Peak Power Reducer
    }
}

// Puts the controls of the reading page where the request wants them; the control the setting
// lives in.
int ChangeReadingPage(const S_SET_REQUEST& request, CDialogSetting2M07R& page,
                      ui::IDialogControls& controls, CUserHands& hands) {
    const std::string& value = request.value;
    switch (request.setting) {
        case ESetSetting::ReadingMode: {
            // These two values are entries of the list itself. The other three are radio buttons
            // beneath the quiet feature entry, so they take two steps: the entry first, then the
            // button.
            if (value == "off" || value == "high-speed") {
                const int entry =
                    value == "off" ? kReadingSelectionOff : kReadingSelectionHighSpeed;
                hands.Choose(IDC_SETTING2_MODE_LIST, entry);
                return IDC_SETTING2_MODE_LIST;
            }
            const int radio = value == "persistent-quiet" ? IDC_SETTING2_PERSISTENT_QUIET
                              : value == "quiet"          ? IDC_SETTING2_QUIET
                                                          : IDC_SETTING2_PERFORMANCE;
            // With the feature already selected the page has its options on show, and only the
            // radio button may need a change.
            if (controls.GetSelection(IDC_SETTING2_MODE_LIST) != kReadingSelectionQuietFeature) {
                hands.Choose(IDC_SETTING2_MODE_LIST, kReadingSelectionQuietFeature);
                // The options must be shown before the radio button is tried, because SetCheck
                // refuses a hidden or disabled control. After a refusal the page is left as it is.
                if (!hands.Refused()) {
                    page.ShowReadingModeOptions();  // what the page shows for the feature
                }
            }
            hands.SetCheck(radio, true);
            return radio;
        }
        case ESetSetting::Ambrisa: {
            if (value == "off") {
                hands.SetCheck(IDC_SETTING2_AMBRISA_ON, false);
                return IDC_SETTING2_AMBRISA_ON;
            }
            // Read before the tick, because afterwards the box is checked in either case and a
            // fresh switch-on could not be told from one that was already on.
            const bool wasOn = controls.IsChecked(IDC_SETTING2_AMBRISA_ON);
            hands.SetCheck(IDC_SETTING2_AMBRISA_ON, true);
            if (!wasOn && !hands.Refused()) {
                page.OnAmbrisaOnClicked();  // the page's own enable rule, writes nothing
            }
            const int radio =
                value == "master" ? IDC_SETTING2_MASTER_MODE : IDC_SETTING2_PERFECT_MODE;
            // From off to "master", the box is ticked, the page's enable rule runs, and then the
            // master button is selected. If that button was already selected, the check box
            // remains the last changed control and is the one reported to the page.
            hands.SetCheck(radio, true);
            return radio;
        }
        default:
            hands.SetCheck(IDC_SETTING2_REAL_TIME, value == "on");
            return IDC_SETTING2_REAL_TIME;
    }
}

int ChangeWritingPage(const S_SET_REQUEST& request, CDialogSettingM07R& page,
                      ui::IDialogControls& controls, CUserHands& hands) {
    // False for the write mode codes as well, which never use it.
    const bool on = request.value == "on";
    switch (request.setting) {
        case ESetSetting::PeakPowerReducer:
            hands.SetCheck(IDC_SETTING1_PEAK_POWER, on);
            return IDC_SETTING1_PEAK_POWER;
        case ESetSetting::VideoAudio:
            hands.SetCheck(IDC_SETTING1_VIDEO_AUDIO, on);
            return IDC_SETTING1_VIDEO_AUDIO;
        case ESetSetting::LedOff:
            hands.SetCheck(IDC_SETTING1_LED_OFF, on);
            return IDC_SETTING1_LED_OFF;
        case ESetSetting::SmoothTray:
            hands.SetCheck(IDC_SETTING1_SMOOTH_TRAY, on);
            return IDC_SETTING1_SMOOTH_TRAY;
        default:
            break;
    }

    // The writing group: show the medium the setting belongs to first (the list's handler
    // only re-reads the drive).
    const int medium = request.setting == ESetSetting::DvdWriteMode ? kMediumDvd : kMediumBd;
    // Select is called on the controls directly and not through CUserHands, so switching the
    // medium is not recorded as a change. The refresh must precede the comparisons below, or they
    // would judge the other medium's values.
    if (controls.GetSelection(IDC_SETTING1_MEDIUM_LIST) != medium) {
        controls.Select(IDC_SETTING1_MEDIUM_LIST, medium);
        page.RefreshWritingSettings();
    }
    // Handled before the number is parsed, since std::stoi throws on "on" or "off".
    if (request.setting == ESetSetting::BdrHighSpeed) {
        hands.SetCheck(IDC_SETTING1_BDR_HIGH_SPEED, on);
        return IDC_SETTING1_BDR_HIGH_SPEED;
    }
    // ParseSetRequest has limited the value to "0" through "4", so the conversion succeeds and the
    // result fits in a byte.
    const auto code = static_cast<std::uint8_t>(std::stoi(request.value));
    if (code == kWriteModeOff) {
        hands.SetCheck(IDC_SETTING1_OPTIMUM_SPEED, false);
        return IDC_SETTING1_OPTIMUM_SPEED;
    }
    // The four modes are enabled only when this call ticked the box. If it was ticked before, the
    // page has already set their state, and enabling them here would override it.
    const bool wasTicked = controls.IsChecked(IDC_SETTING1_OPTIMUM_SPEED);
    hands.SetCheck(IDC_SETTING1_OPTIMUM_SPEED, true);
    if (!wasTicked && !hands.Refused()) {
        // With the feature on the page offers the four modes (those its medium has).
        controls.Enable({IDC_SETTING1_WRITE_QUALITY, IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED,
                         IDC_SETTING1_SURFACE_QUALITY, IDC_SETTING1_OVER_SPEED_PROTECTION},
                        true);
    }
    const int radio = WriteModeRadioButton(code);
    // For "bd-write-mode 3" with the feature off, the box is ticked, the modes are enabled, and
    // the button for code 3 becomes the last changed control. A button the medium does not show is
    // refused here even though it was enabled.
    hands.SetCheck(radio, true);
    return radio;
}

}  // namespace

std::optional<S_SET_REQUEST> ParseSetRequest(std::string_view setting, std::string_view value,
                                             std::string& error) {
    std::vector<std::string_view> names;
    for (const S_SETTING_INFO& info : Settings()) {
        // Names are collected along the way for the unknown-setting message, which is reached only
        // after every row has been passed and the list is complete.
        names.push_back(info.name);
        if (info.name != setting) {
            continue;
        }
        // The match is exact and case-sensitive. "led-off maybe" gives: 'maybe' is not a value of
        // led-off (on, off).
        for (std::string_view known : info.values) {
            if (known == value) {
                return S_SET_REQUEST{info.setting, std::string(value)};
            }
        }
        error = Quoted(value, '\'');
        error += " is not a value of " + std::string(setting) + " (" + Join(info.values) + ")";
        return std::nullopt;
    }
    error = "unknown setting " + Quoted(setting, '\'') + " (" + Join(names) + ")";
    return std::nullopt;
}

std::string_view SetSettingName(ESetSetting setting) {
    return Info(setting).name;
}

std::string ReadSetSetting(ScsiDevice& device, ESetSetting setting) {
    switch (setting) {
        case ESetSetting::ReadingMode: {
            // The list's entry, and within the Advanced Quiet Drive Feature its mode.
            const int selection = GetReadingModeSelection(device);
            // High speed and off are decided by the list entry alone; the mode is queried only for
            // the remaining entry, so its words match those of the radio buttons.
            if (selection == kReadingSelectionHighSpeed || selection == kReadingSelectionOff) {
                return ReadingSelectionName(selection);
            }
            return ReadingModeName(GetReadingMode(device));
        }
        case ESetSetting::Ambrisa: {
            const std::uint16_t mode = GetAmbrisaMode(device);
            return mode == kAmbrisaOff ? "off" : mode == kAmbrisaMaster ? "master" : "perfect";
        }
        case ESetSetting::RealTimeAmbrisa:
            return OnOff(IsRealTimeAmbrisaOn(device));
        case ESetSetting::PeakPowerReducer:
            return OnOff(IsPeakPowerReducerOn(device));
        case ESetSetting::VideoAudio:
            return OnOff(IsVideoAudioPreset(device));
        case ESetSetting::LedOff:
            return OnOff(IsLedOffOn(device));
        case ESetSetting::SmoothTray:
            return OnOff(IsSmoothTrayLoadingOn(device));
        case ESetSetting::BdrHighSpeed:
            return OnOff(IsBdrHighSpeedRecordingOn(device));
        case ESetSetting::BdWriteMode:
            return std::to_string(GetBdWriteMode(device));
        case ESetSetting::DvdWriteMode:
            return std::to_string(GetDvdWriteMode(device));
    }
    return {};
}

S_SET_OUTCOME RunSetCommand(CSelectedDrive& drive, const S_SET_REQUEST& request, bool save,
                            ui::IPrompt& prompt) {
    ScsiDevice& device = drive.Device();
    const bool readingPage = IsReadingPageSetting(request.setting);
    const resources::S_DIALOG_TEMPLATE* dialog =
        resources::FindDialogTemplate(readingPage ? IDD_SETTING2 : IDD_SETTING1);
    // The controls and the prompt wrapper are declared before the pages that are constructed with
    // them, so they are destroyed after those pages.
    ui::CMemoryDialogControls controls(*dialog, platform::CurrentUiLanguage());
    ui::CWatchingPrompt watching(prompt);

    // The page as it opens: it reads the drive.
    std::unique_ptr<CDialogSetting2M07R> reading;
    std::unique_ptr<CDialogSettingM07R> writing;
    pages::CPageLogic* page = nullptr;
    if (readingPage) {
        reading = std::make_unique<CDialogSetting2M07R>(controls, watching, drive);
        page = reading.get();
    } else {
        writing = std::make_unique<CDialogSettingM07R>(controls, watching, drive);
        page = writing.get();
    }
    page->OnInitDialog();

    CUserHands hands(controls);
    if (save) {
        // Ticking the save box is noted as a change. If the setting already stands as wanted, the
        // save box stays the last changed control and the page still gets a command; otherwise the
        // setting's control replaces it.
        hands.SetCheck(IDC_SETTING_SAVE, true);
    }
    const int target = readingPage ? ChangeReadingPage(request, *reading, controls, hands)
                                   : ChangeWritingPage(request, *writing, controls, hands);
    // Saving writes the setting's control as the page shows it: only a usable control is.
    if (save) {
        // Needed because SetCheck and Choose skip the usability test when the value already
        // matches. Without it, a disabled control showing the wanted value would get through.
        hands.Require(target);
    }
    int changed = hands.LastChanged();
    int notification = hands.LastNotification();
    // Only reached without save or when the save box was already ticked. The drive is asked
    // because matching controls do not prove that it has the value.
    if (changed == 0 && !hands.Refused()) {
        const std::string current = ReadSetSetting(device, request.setting);
        if (current == request.value) {
            return {S_SET_OUTCOME::Kind::Done, current, {}, {}};
        }
        // The controls already show the value while the drive has another one (a code the
        // page cannot show, or Peak Power Reducer inside the Video and Audio preset): the
        // page writes its control as it stands, if the user could use it.
        if (hands.Require(target)) {
            changed = target;
            notification = target == IDC_SETTING2_MODE_LIST && readingPage ? ui::CBN_SELCHANGE
                                                                           : ui::BN_CLICKED;
        }
    }
    // This return comes before OnCommand, so changes made so far exist only in the in-memory
    // controls and are dropped with them.
    if (hands.Refused()) {
        return {S_SET_OUTCOME::Kind::NotAllowed,
                {},
                RefusalReason(readingPage, hands.RefusedId(), hands.RefusedHidden(), *dialog),
                RefusalCode(readingPage, hands.RefusedId(), hands.RefusedHidden())};
    }
    page->OnCommand(changed, notification);
    if (watching.Cancelled()) {
        return {S_SET_OUTCOME::Kind::Cancelled, {}, {}, {}};
    }
    // The result rests on a fresh query, not on the page: if "on" was requested and the drive
    // still reports "off", the outcome is NotTaken with "off" as its value.
    const std::string now = ReadSetSetting(device, request.setting);
    return {now == request.value ? S_SET_OUTCOME::Kind::Done : S_SET_OUTCOME::Kind::NotTaken,
            now,
            {},
            {}};
}

}  // namespace cli
