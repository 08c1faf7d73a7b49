#pragma once
// " Setting1 " (template 101): the system settings (Peak Power Reducer, the Video and Audio
// Mode preset, LED off, smooth tray loading) and the writing settings (BD-R high speed
// recording, the BD and DVD write modes). Each click writes its group and reads everything
// back.
#include <cstdint>

#include "pages/settings/SettingsPageLogic.h"

// Control ids of template 101.
inline constexpr int IDC_SETTING1_SYSTEM_GROUP = 1058;
inline constexpr int IDC_SETTING1_PEAK_POWER = 1059;
inline constexpr int IDC_SETTING1_VIDEO_AUDIO = 1060;
inline constexpr int IDC_SETTING1_LED_OFF = 1067;
inline constexpr int IDC_SETTING1_SMOOTH_TRAY = 1081;
inline constexpr int IDC_SETTING1_WRITING_GROUP = 1052;
inline constexpr int IDC_SETTING1_MEDIUM_LIST = 1000;
inline constexpr int IDC_SETTING1_BDR_HIGH_SPEED = 1053;
inline constexpr int IDC_SETTING1_OPTIMUM_SPEED = 1055;
inline constexpr int IDC_SETTING1_WRITE_QUALITY = 1056;               // code 2, BD only
inline constexpr int IDC_SETTING1_SURFACE_QUALITY_HIGH_SPEED = 1062;  // code 4
inline constexpr int IDC_SETTING1_SURFACE_QUALITY = 1057;             // code 1
inline constexpr int IDC_SETTING1_OVER_SPEED_PROTECTION = 1083;       // code 3
inline constexpr int IDC_SETTING1_SAVE = IDC_SETTING_SAVE;

// Entries of the medium list.
inline constexpr int kMediumBd = 0;
inline constexpr int kMediumDvd = 1;

// The radio button of write mode code 1 to 4; 0 for any other code.
int WriteModeRadioButton(std::uint8_t code);

class CDialogSettingM07R : public CSettingsPageLogic {
public:
    // Stores itself in g_pWritingSettingsPage.
    CDialogSettingM07R(ui::IDialogControls& controls, ui::IPrompt& prompt,
                       S_TOOL_TIP_HOOKS hooks = {});
    ~CDialogSettingM07R() override;

    void OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnWindowPosChanged() override { RefreshWritingSettings(); }

    // Re-reads the drive and sets every control.
    void RefreshWritingSettings();
    // Writes the System Setting group.
    void ApplySystemSettings();
    // Writes the Writing Mode Setting group (nothing while Peak Power Reducer or the Video
    // and Audio Mode is ticked).
    void ApplyWritingSettings();
};

// The writing page of the main window (nullptr when there is none).
extern CDialogSettingM07R* g_pWritingSettingsPage;
