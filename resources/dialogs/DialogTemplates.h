// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialog templates of the main program as plain data: every control with its id, kind,
// style, English and Japanese text and its rectangle in dialog units. Both languages share the
// ids and the geometry; only the texts differ. Texts are UTF-8.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/locale/Locale.h"

namespace resources {

// Id of controls that are never addressed (labels, unnamed group boxes, icons).
inline constexpr int kNoControlId = -1;

enum class ControlKind : std::uint8_t {
    PushButton,
    DefPushButton,
    AutoCheckBox,
    AutoRadioButton,
    GroupBox,
    StaticLeft,
    StaticRight,
    StaticCenter,
    StaticFrame,
    ComboDropDownList,
    TabControl,
    Edit,
    ProgressBar,
    RichEdit,
    Custom,
    Icon,
};

// Control style flags that change behaviour or look.
inline constexpr std::uint32_t kControlHidden = 1u << 0;       // not visible at start
inline constexpr std::uint32_t kControlDisabled = 1u << 1;     // disabled at start
inline constexpr std::uint32_t kControlGroup = 1u << 2;        // first control of a group
inline constexpr std::uint32_t kControlTabStop = 1u << 3;      // reached with the Tab key
inline constexpr std::uint32_t kControlSorted = 1u << 4;       // list keeps its entries sorted
inline constexpr std::uint32_t kControlVScroll = 1u << 5;      // vertical scroll bar
inline constexpr std::uint32_t kControlReadOnly = 1u << 6;     // edit the user cannot change
inline constexpr std::uint32_t kControlRight = 1u << 7;        // edit text right-aligned
inline constexpr std::uint32_t kControlNoBorder = 1u << 8;     // edit drawn without a border
inline constexpr std::uint32_t kControlAutoScroll = 1u << 9;   // edit scrolls with the caret
inline constexpr std::uint32_t kControlMultiline = 1u << 10;   // edit or tab strip of several lines
inline constexpr std::uint32_t kControlOwnerDraw = 1u << 11;   // tab labels drawn by the owner
inline constexpr std::uint32_t kControlFixedWidth = 1u << 12;  // tabs all of one width
inline constexpr std::uint32_t kControlFocusOnDown = 1u << 13;  // takes the focus on button down
// Our own: the text only completes its group box's caption (" ON" under "Ambrisa3+"), so
// assistive tools read the two together.
inline constexpr std::uint32_t kControlNamedWithGroup = 1u << 14;

// Dialog style flags.
inline constexpr std::uint32_t kDialogChild = 1u << 0;       // page inside another window
inline constexpr std::uint32_t kDialogPopup = 1u << 1;       // top-level window
inline constexpr std::uint32_t kDialogCaption = 1u << 2;     // title bar
inline constexpr std::uint32_t kDialogSysMenu = 1u << 3;     // system menu and close box
inline constexpr std::uint32_t kDialogModalFrame = 1u << 4;  // fixed-size dialog frame
inline constexpr std::uint32_t kDialogAppWindow = 1u << 5;   // shown in the task bar

// A rectangle in dialog units: x, y of the top-left corner, width cx and height cy.
struct S_DIALOG_RECT {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    friend constexpr bool operator==(const S_DIALOG_RECT&, const S_DIALOG_RECT&) = default;
};

struct S_DIALOG_CONTROL {
    int id = kNoControlId;
    ControlKind kind = ControlKind::StaticLeft;
    std::uint32_t style = 0;
    S_DIALOG_RECT rect;
    std::string_view textEnglish;
    std::string_view textJapanese;
    // Window class of a custom control; empty for every other kind.
    std::string_view className = {};
    // Icon resource shown by an icon control; 0 for every other kind.
    int iconId = 0;
};

struct S_DIALOG_TEMPLATE {
    int id = 0;
    std::uint32_t style = 0;
    std::string_view captionEnglish;
    std::string_view captionJapanese;
    int cx = 0;  // dialog units
    int cy = 0;
    std::string_view fontName;
    int fontPointSize = 9;
    std::span<const S_DIALOG_CONTROL> controls;

    // The control with id, or nullptr; ids of 0 and below name no control.
    const S_DIALOG_CONTROL* FindControl(int controlId) const;
};

// The template with id (100, 101, 102, 136, 138, 139, 140, 142), or nullptr.
const S_DIALOG_TEMPLATE* FindDialogTemplate(int id);

// Every template, ascending by id.
std::span<const S_DIALOG_TEMPLATE> GetDialogTemplates();

constexpr std::string_view ControlText(const S_DIALOG_CONTROL& control,
                                       platform::UiLanguage language) {
    return language == platform::UiLanguage::Japanese ? control.textJapanese : control.textEnglish;
}

constexpr std::string_view DialogCaption(const S_DIALOG_TEMPLATE& dialog,
                                         platform::UiLanguage language) {
    return language == platform::UiLanguage::Japanese ? dialog.captionJapanese
                                                      : dialog.captionEnglish;
}

}  // namespace resources
