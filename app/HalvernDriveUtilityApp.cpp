#include "app/HalvernDriveUtilityApp.h"

#include "app/AppFont.h"
#include "app/AppIcon.h"
#include "app/AppOptions.h"
#include "app/MainWindow.h"
#include "app/SaveFailureNotice.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulationScope.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>
#include <optional>
#include <ostream>

#ifndef HALVERN_VERSION
#define HALVERN_VERSION "0.0.0"
#endif

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool HasWindowPlatform() {
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

int CHalvernDriveUtilityApp::InitInstance(std::span<const std::string> args, std::ostream& out,
                                          std::ostream& err) {
    const S_APP_PARSE_RESULT parsed = ParseAppArguments(args);
    if (!parsed.error.empty()) {
        err << kAppProgramName << ": " << parsed.error << "\nTry '" << kAppProgramName
            << " --help'.\n";
        return kAppExitUsage;
    }
    const S_APP_OPTIONS& options = parsed.options;
    if (options.help) {
        out << kAppUsage;
        return kAppExitOk;
    }
    if (options.version) {
        out << kAppProgramName << " " << HALVERN_VERSION << "\n";
        return kAppExitOk;
    }

    emu::CDeviceScope devices;
    std::string error;
    if (!devices.Install({options.emulate, options.emulateProfile, options.capture, kAppProgramName,
                          HALVERN_VERSION},
                         err, error)) {
        err << kAppProgramName << ": " << error << "\n";
        return kAppExitUsage;
    }
    if (!HasWindowPlatform()) {
        err << kAppProgramName
            << ": no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set);"
               " the command line halvern-drive works without one\n";
        return kAppExitNoDisplay;
    }

    // Qt sees no arguments of ours: the program takes no options besides the ones above.
    int qtArgc = 1;
    char programName[] = "HalvernBDDriveUtility_VKD-M07";
    char* qtArgv[] = {programName, nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QString::fromLatin1(kAppProgramName));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(HALVERN_VERSION));
    QApplication::setWindowIcon(app::ThemedApplicationIcon());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(app::kApplicationId));
    app::PrepareApplicationFont(platform::CurrentUiLanguage());
    // Qt's own texts (the message boxes' standard buttons) in the interface's language, from
    // the system's Qt translations where they are installed.
    QTranslator qtTexts;
    if (platform::CurrentUiLanguage() == platform::UiLanguage::Japanese &&
        qtTexts.load(QStringLiteral("qtbase_ja"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    GetInspectionResult();
    std::optional<app::CSaveFailureNotice> saveFailures;
    if (emu::CEmulatorBackend* backend = devices.Emulation().Backend()) {
        saveFailures.emplace(*backend);
    }
    {
        CHalvernDriveUtilityWindow window;
        RunMainWindow(window);
    }
    GetInspectionResult().Reset();
    // The drive's handle belongs to the backend in use; give it back before that goes.
    CloseDrive();
    devices.Finish();
    return kAppExitOk;
}

void CHalvernDriveUtilityApp::RunMainWindow(CHalvernDriveUtilityWindow& window) {
    window.DoModal(nullptr);
}
