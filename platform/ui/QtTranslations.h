// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (standard buttons, context menus) in the user's language.
#include <QString>

namespace ui {

// The locale whose Qt translations fit the user: Japanese whenever the program speaks
// Japanese, otherwise the user's locale name (LC_ALL, LC_MESSAGES, LANG); "C" when none is set.
QString ToolkitTranslationLocale();

// Loads Qt's translations for ToolkitTranslationLocale() from Qt's translations folder and
// installs them in the application; once per process (later calls do nothing). False when no
// translation was found (English, or the translations package is missing).
bool InstallToolkitTranslations();

}  // namespace ui
