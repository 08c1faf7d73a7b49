// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtTranslations.h"

#include "platform/locale/Locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

QString ToolkitTranslationLocale() {
    if (platform::GetUserDefaultLCID() == platform::kLocaleJapanese) {
        return QStringLiteral("ja_JP");
    }
    const std::string_view name = platform::GetUserLocaleName();
    if (name.empty()) {
        // InstallToolkitTranslations takes "C" as a reason to load nothing.
        return QStringLiteral("C");
    }
    return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

bool InstallToolkitTranslations() {
    static bool s_bInstalled = false;
    // Without an application object the flag stays false, so a call made too early can be repeated
    // later. A failed load is not remembered either and is tried again.
    if (s_bInstalled || QCoreApplication::instance() == nullptr) {
        return s_bInstalled;
    }
    // "qt_xx" gathers the catalogues of every Qt module; the application object owns it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QLocale locale(ToolkitTranslationLocale());
    // Qt's built-in texts are English already, so these locales skip the search for a file.
    if (locale.language() == QLocale::C || locale.language() == QLocale::English ||
        !translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Deleting it also takes it off the application object's list of children.
        delete translator;
        return false;
    }
    s_bInstalled = QCoreApplication::installTranslator(translator);
    return s_bInstalled;
}

}  // namespace ui
