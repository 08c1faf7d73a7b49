// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window's pages on the built-in emulated drives into PNG files, in the
// language of the user's locale: halvern_app_screenshots OUTPUT_FOLDER PREFIX.
// Files: PREFIX-d-setting1.png ... PREFIX-d-cdcheck.png (drive D), PREFIX-d-cdcheck-progress.png
// and PREFIX-d-cdcheck-result.png (a Full check on drive D), PREFIX-e-setting1.png,
// PREFIX-e-status.png (drive E), PREFIX-about.png, PREFIX-no-drive.png. On a real X server
// (the xcb platform) each picture is the window as the screen shows it, title bar included.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <string>

#include "app/AboutDlg.h"
#include "app/AppFont.h"
#include "app/AppIcon.h"
#include "app/HalvernDriveUtilityApp.h"
#include "app/MainWindow.h"
#include "app/screenshots/CdCheckShots.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "pages/status/DialogStatusM07R.h"
#include "resources/dialogs/ControlIds.h"

namespace {

constexpr const char* kPageNames[app::kPageSlots] = {"setting1", "setting2", "status", "utility",
                                                     "cdcheck"};

class CShooter final : public shots::IPictureSaver {
public:
    CShooter(QString folder, QString prefix)
        : m_folder(std::move(folder)), m_prefix(std::move(prefix)) {}

    bool Save(QWidget& widget, const QString& name) override {
        QApplication::processEvents();
        const QString path = QDir(m_folder).filePath(m_prefix + "-" + name + ".png");
        if (!Picture(widget).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            m_bFailed = true;
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    bool Failed() const { return m_bFailed; }
    void SetFailed() { m_bFailed = true; }

private:
    // Off screen the widget's own rendering; on a real X server the screen's pixels of the
    // window with the window manager's frame, once the window manager has framed it.
    static QPixmap Picture(QWidget& widget) {
        QWidget* window = widget.window();
        if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
            window->windowHandle() == nullptr) {
            return widget.grab();
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000 && (!window->windowHandle()->isExposed() ||
                                           window->frameGeometry() == window->geometry())) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        // A few more frames for the window manager and the window to finish painting.
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        const QRect frame = window->frameGeometry();
        return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }

    QString m_folder;
    QString m_prefix;
    bool m_bFailed = false;
};

// The built-in drives without saved settings, ready at once, with counters to show.
std::shared_ptr<emu::CEmulatorBackend> InstallDrives(const emu::S_EMULATOR_PROFILE& profile) {
    auto backend = emu::CreateEmulatorBackend(profile);
    for (std::size_t i = 0; i < backend->DriveCount(); ++i) {
        backend->DriveAt(i).ClearPendingAttention();
    }
    platform::SetScsiBackend(backend);
    return backend;
}

emu::S_EMULATOR_PROFILE ScreenshotProfile() {
    emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
    for (auto& drive : profile.drives) {
        drive.timing.playback = false;
    }
    // Two of the eight segments lit ("Good"): some read errors on a played audio CD.
    profile.drives[0].counters = {42, 187'650, 75 * (17 * 60 + 42) + 31};
    profile.drives[0].settings[wire::kSettingRealTimeAmbrisa] = 1;
    return profile;
}

void ShowTab(CHalvernDriveUtilityWindow& window, int index) {
    window.Controls().Choose(IDC_PAGE_TABS, index);
    if (index == app::kPageStatus && g_pStatusPage != nullptr) {
        g_pStatusPage->OnTimer(kStatusTimerId);  // the first poll without waiting a second
    }
}

void ShootDrives(CShooter& shooter) {
    const auto backend = InstallDrives(ScreenshotProfile());
    CHalvernDriveUtilityWindow window;
    window.Create(nullptr);
    window.show();
    const int tabs = window.Controls().GetEntryCount(IDC_PAGE_TABS);
    for (int index = 0; index < tabs; ++index) {
        ShowTab(window, index);
        shooter.Save(window, QString("d-") + kPageNames[index]);
    }

    window.Controls().Choose(IDC_DRIVE_COMBO, 1);
    for (const int index : {app::kPageSetting1, app::kPageStatus}) {
        ShowTab(window, index);
        shooter.Save(window, QString("e-") + kPageNames[index]);
    }

    CAboutDlg about;
    QTimer::singleShot(0, &about, [&shooter, &about] {
        shooter.Save(about, "about");
        about.EndDialog(ui::IDOK);
    });
    about.DoModal(&window);

    window.hide();
    platform::SetScsiBackend(nullptr);
}

void ShootNoDrive(CShooter& shooter) {
    const auto backend = InstallDrives(emu::S_EMULATOR_PROFILE{});
    CHalvernDriveUtilityWindow window;
    window.Create(nullptr);
    window.show();
    shooter.Save(window, "no-drive");
    platform::SetScsiBackend(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: halvern_app_screenshots OUTPUT_FOLDER PREFIX\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    PrepareApplicationLook();
    CShooter shooter(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    ShootDrives(shooter);
    if (!shots::ShootCdCheck(shooter)) {
        shooter.SetFailed();
    }
    ShootNoDrive(shooter);
    return shooter.Failed() ? 1 : 0;
}
