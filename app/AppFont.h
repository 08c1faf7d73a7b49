// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user-interface font of the application.
#include "resources/dialogs/DialogTemplates.h"

namespace app {

// The dialogs were laid out for a Japanese UI font with proportional Latin letters. Where the
// system's default font for Japanese sets Latin letters at a fixed pitch (IPAGothic, say) and
// its proportional sibling is installed, the application uses the sibling. Needs the
// QApplication; does nothing for English.
void PrepareApplicationFont(platform::UiLanguage language);

}  // namespace app
