// SPDX-License-Identifier: GPL-3.0-or-later
// The window's icon: the installed theme icon where there is one, its own drawing elsewhere.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/AppIcon.h"

namespace {

namespace fs = std::filesystem;

// Asks for the application icon twice, first with a search path that leads nowhere and then with a
// small theme written to a temporary directory. The theme files are created between the two
// halves, so the first half cannot find them. Search path and theme name are global to the
// process, so both are saved at the start and restored at the end.
TEST(AppIconQtTest, TheInstalledThemeIconWinsAndTheOwnDrawingStandsIn) {
    const fs::path root =
        fs::temp_directory_path() /
        ("halvern-icon-theme-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The seed in the name can repeat from run to run, so leftovers are cleared first.
    fs::remove_all(root);
    const fs::path theme = root / "icons" / "hicolor";
    fs::create_directories(theme / "32x32" / "apps");
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("hicolor"));

    // No theme holds the icon: the window draws its own.
    QIcon::setThemeSearchPaths({QString::fromStdString((root / "none").string())});
    const QImage own = app::ThemedApplicationIcon().pixmap(32, 32).toImage();
    const QImage drawn = app::ApplicationIconPixmap(32).toImage();
    // The pixels read below must lie inside the image.
    ASSERT_EQ(own.size(), QSize(32, 32));
    EXPECT_EQ(own.pixelColor(16, 16), drawn.pixelColor(16, 16));
    // A second point near the corner catches a drawing that agrees only in the middle.
    EXPECT_EQ(own.pixelColor(2, 2), drawn.pixelColor(2, 2));

    // The installed theme icon (here a red square) is taken instead.
    std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=hicolor\nDirectories=32x32/apps\n"
                                            "\n[32x32/apps]\nSize=32\nType=Fixed\n";
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(
        (theme / "32x32" / "apps" / (std::string(app::kApplicationId) + ".png")).string())));
    // Set only after the index and picture are on disk, so the lookup finds a complete theme.
    QIcon::setThemeSearchPaths({QString::fromStdString((root / "icons").string())});
    const QIcon installed = app::ThemedApplicationIcon();
    EXPECT_EQ(installed.name().toStdString(), app::kApplicationId);
    EXPECT_EQ(installed.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));

    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
    fs::remove_all(root);
}

}  // namespace
