// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HalvernDriveUtilityApp.h"

#include "app/AppFont.h"
#include "app/AppIcon.h"
#include "app/AppOptions.h"
#include "app/MainWindow.h"
#include "app/SaveFailureNotice.h"
#include "cdcheck/model/CdCheckResult.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulationScope.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#ifndef HALVERN_VERSION
#define HALVERN_VERSION "0.0.0"
#endif

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt reports a window platform it cannot start (a DISPLAY without a server, say) with a fatal
// message and aborts. While the QApplication is made, its messages are held back here; a
// fatal one ends the program with the no-display status and one line instead.
std::ostream* g_pStartErrors = nullptr;
QtMessageHandler g_previousHandler = nullptr;
std::vector<std::pair<QtMsgType, QString>> g_heldMessages;

void PlatformStartMessageHandler(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    if (type != QtFatalMsg) {
        g_heldMessages.emplace_back(type, message);
        return;
    }
    std::ostream& err = *g_pStartErrors;
    err << kAppProgramName << ": no usable display";
    // The backend's first warning names the display it could not reach.
    if (!g_heldMessages.empty()) {
        err << " (" << g_heldMessages.front().second.toStdString() << ")";
    }
    err << "; the command line halvern-drive works without one\n";
    err.flush();
    std::fflush(nullptr);
    static_cast<void>(context);
    _exit(kAppExitNoDisplay);
}

class CPlatformStartGuard {
public:
    explicit CPlatformStartGuard(std::ostream& err) {
        g_pStartErrors = &err;
        g_heldMessages.clear();
        g_previousHandler = qInstallMessageHandler(PlatformStartMessageHandler);
    }
    // The platform started: its messages go where they would have gone.
    ~CPlatformStartGuard() {
        qInstallMessageHandler(g_previousHandler);
        for (const auto& [type, message] : g_heldMessages) {
            qt_message_output(type, QMessageLogContext(), message);
        }
        g_heldMessages.clear();
        g_pStartErrors = nullptr;
    }
    CPlatformStartGuard(const CPlatformStartGuard&) = delete;
    CPlatformStartGuard& operator=(const CPlatformStartGuard&) = delete;
};

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, std::ostream& err) {
    const CPlatformStartGuard guard(err);
    return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

bool HasWindowPlatform() {
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

void PrepareApplicationLook() {
    // No application display name: Qt's X11 and Wayland backends would append it to every
    // window title, and each window shows exactly its template's caption.
    ui::SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    // Qt's own texts (the message boxes' standard buttons, context menus) in the user's
    // language, from the system's Qt translations where they are installed.
    ui::InstallToolkitTranslations();
    QApplication::setWindowIcon(app::ThemedApplicationIcon());
    app::PrepareApplicationFont(platform::CurrentUiLanguage());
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
    const std::unique_ptr<QApplication> application = StartApplication(qtArgc, qtArgv, err);
    QApplication::setApplicationName(QString::fromLatin1(kAppProgramName));
    QApplication::setApplicationVersion(QStringLiteral(HALVERN_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(app::kApplicationId));
    PrepareApplicationLook();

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
    // A capture that could not be written to the end fails the run, as a bad one does.
    return devices.Finish() ? kAppExitOk : kAppExitUsage;
}

void CHalvernDriveUtilityApp::RunMainWindow(CHalvernDriveUtilityWindow& window) {
    window.DoModal(nullptr);
}
