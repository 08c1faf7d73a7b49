// SPDX-License-Identifier: GPL-3.0-or-later
// The window's one message box for settings an emulated drive could not keep.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "app/SaveFailureNotice.h"
#include "drive/DriveSettings.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"

namespace {

class SaveFailureNoticeTest : public ::testing::Test {
protected:
    // The order matters: the profile must name the settings file before the backend is created
    // from it, and the backend must be installed before the drive is opened.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "halvern-notice-XXXXXX").string();
        // mkdtemp() replaces the XXXXXX in place, so the string needs a writable buffer and holds
        // the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_file = m_folder / "drive-D.json";
        std::filesystem::create_directory(m_file);  // a folder where the file goes
        emu::S_EMULATOR_PROFILE profile = emu::BuiltInProfile();
        // Keeps the first drive alone, so that the failures can come from drive D and nowhere
        // else.
        profile.drives.resize(1);
        profile.drives[0].savedSettingsFile = m_file.string();
        profile.drives[0].timing.mode = emu::ETimingMode::Instant;
        m_pBackend = emu::CreateEmulatorBackend(profile);
        platform::SetScsiBackend(m_pBackend);
        ASSERT_TRUE(OpenDrive(m_device, 'D'));
    }
    void TearDown() override {
        // The drive is closed while its backend is still installed. remove_all() copes with the
        // settings path being a folder or, after a save that worked, a file.
        CloseDrive(m_device);
        platform::SetScsiBackend(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::shared_ptr<emu::CEmulatorBackend> m_pBackend;
    ScsiDevice m_device;
};

TEST_F(SaveFailureNoticeTest, OneBoxForTheFailedSavesOfOneAction) {
    std::vector<std::string> shown;
    // The callback takes the place of the message box and collects the texts, so the test can
    // count the boxes without a modal loop.
    app::CSaveFailureNotice notice(*m_pBackend,
                                   [&](const std::string& text) { shown.push_back(text); });
    // What the System Setting group sends with "Save setting to the drive" ticked.
    SetPeakPowerReducer(m_device, false, true);
    SetLedOff(m_device, true, true);
    SetSmoothTrayLoading(m_device, true, true);
    EXPECT_TRUE(shown.empty());  // not inside the drive commands
    QApplication::processEvents();
    // Three saves failed, but they were gathered until the event loop ran and came out as one
    // text.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Drive D: cannot save the settings to " + m_file.string()),
              std::string::npos)
        << shown[0];
    // The first and the last occurrence of the path are at the same position, so three equal
    // failures left one line.
    EXPECT_EQ(shown[0].find(m_file.string()), shown[0].rfind(m_file.string()));  // said once

    SetLedOff(m_device, false, false);  // nothing new to keep... but the old change is still unkept
    QApplication::processEvents();
    EXPECT_EQ(shown.size(), 2u);
    // Removing the empty folder frees the path, so the next save can write its file there. The
    // count then stays at 2.
    std::filesystem::remove(m_file);
    SetLedOff(m_device, true, true);
    QApplication::processEvents();
    EXPECT_EQ(shown.size(), 2u);  // kept now: no box
}

TEST_F(SaveFailureNoticeTest, TheBoxIsAnErrorBoxWithThePlainText) {
    app::CSaveFailureNotice notice(*m_pBackend);
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The timer must be running before the drive command, because the box is expected to appear
    // and be closed within the single processEvents() call below. Without it nothing would accept
    // the box.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    closer.start(5);
    SetLedOff(m_device, true, true);
    QApplication::processEvents();
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(text.contains(QString::fromStdString(m_file.string()))) << text.toStdString();
}

}  // namespace

namespace {

TEST(SaveFailureTextTest, OneLinePerDistinctFailureInTheInterfaceLanguage) {
    // The two equal entries for drive D must merge into one line, while drive E keeps its own.
    const std::vector<emu::S_SAVE_FAILURE> failures = {
        {'D', "cannot save the settings to /s/drive-D.json: Is a directory", std::nullopt},
        {'D', "cannot save the settings to /s/drive-D.json: Is a directory", std::nullopt},
        {'E', "cannot save the settings to /s/drive-E.json: No space left on device", std::nullopt},
    };
    EXPECT_EQ(app::SaveFailureText(failures, false),
              "The drive could not keep the saved setting.\n\n"
              "Drive D: cannot save the settings to /s/drive-D.json: Is a directory\n\n"
              "Drive E: cannot save the settings to /s/drive-E.json: No space left on device");
    const std::string japanese = app::SaveFailureText(failures, true);
    // rfind() with position 0 can match at the start alone, so this tests that the text begins
    // with the Japanese heading. The reason for the failure stays in English and just the word
    // before the drive letter is translated.
    EXPECT_EQ(japanese.rfind("ドライブは保存した設定を保持できませんでした。", 0), 0u) << japanese;
    EXPECT_NE(japanese.find("ドライブ E: cannot save"), std::string::npos) << japanese;
}

}  // namespace
