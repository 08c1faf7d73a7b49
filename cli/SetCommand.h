// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// halvern-drive set: changes one feature setting through the page that owns it, over in-memory
// controls: the page reads the drive, the controls change as the user would change them, and
// the page's own command handling runs once for the control changed last.
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class IPrompt;
}
class CSelectedDrive;
struct ScsiDevice;

namespace cli {

enum class ESetSetting {
    ReadingMode,
    Ambrisa,
    RealTimeAmbrisa,
    PeakPowerReducer,
    VideoAudio,
    LedOff,
    SmoothTray,
    BdrHighSpeed,
    BdWriteMode,
    DvdWriteMode,
};

struct S_SET_REQUEST {
    ESetSetting setting = ESetSetting::ReadingMode;
    std::string value;  // one of the setting's value words
};

// The request for SETTING VALUE; std::nullopt with a message when either is unknown.
std::optional<S_SET_REQUEST> ParseSetRequest(std::string_view setting, std::string_view value,
                                             std::string& error);

// The setting's command-line name ("reading-mode", ...).
std::string_view SetSettingName(ESetSetting setting);
// The setting as the drive reports it, in the words of the set command.
std::string ReadSetSetting(ScsiDevice& device, ESetSetting setting);

// How a set request ended.
struct S_SET_OUTCOME {
    enum class Kind {
        Done,        // the drive now reports the value (or already did)
        Cancelled,   // a confirmation was answered with Cancel; nothing was written
        NotAllowed,  // the page does not allow the change; nothing was written
        NotTaken,    // the drive does not report the value afterwards
    };
    Kind kind = Kind::Done;
    std::string value;   // the setting as the drive reports it at the end (Done, NotTaken)
    std::string reason;  // why the page does not allow the change (NotAllowed)
    // The same as a stable identifier: "peak-power-reducer-on", "video-audio-mode-on",
    // "ambrisa-off", "not-supported" or "not-offered-for-dvd".
    std::string reasonCode;
};

// Runs the request on drive, which the caller has claimed for the change; prints nothing.
S_SET_OUTCOME RunSetCommand(CSelectedDrive& drive, const S_SET_REQUEST& request, bool save,
                            ui::IPrompt& prompt);

// The settings and their values, for the usage text.
extern const char* const kSetUsage;

}  // namespace cli
