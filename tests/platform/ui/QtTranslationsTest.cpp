// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts follow the program's language: a Japanese session gets Japanese buttons in
// the OK/Cancel prompts. A process of its own, since translations stay installed once loaded.
#include "platform/ui/QtTranslations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>

#include "platform/locale/Locale.h"
#include "platform/ui/QtPrompt.h"

namespace {

TEST(QtTranslations, LocaleFollowsTheProgramsLanguageThenTheEnvironment) {
    struct S_CASE {
        const char* lcAll;
        std::uint32_t overrideId;  // 0: none
        const char* expected;
    };
    const S_CASE cases[] = {
        {"ja_JP.UTF-8", 0, "ja_JP"},
        {"C.UTF-8", platform::kLocaleJapanese, "ja_JP"},
        {"de_DE.UTF-8", 0, "de_DE.UTF-8"},
        {"", 0, "C"},
    };
    for (const S_CASE& testCase : cases) {
        SCOPED_TRACE(testCase.lcAll);
        // NOLINTBEGIN(concurrency-mt-unsafe): Qt reads the locale on this thread only
        ::setenv("LC_ALL", testCase.lcAll, 1);
        ::unsetenv("LC_MESSAGES");
        ::unsetenv("LANG");
        // NOLINTEND(concurrency-mt-unsafe)
        platform::SetUserLocaleOverride(testCase.overrideId);
        EXPECT_EQ(ui::ToolkitTranslationLocale().toStdString(), testCase.expected);
    }
    platform::SetUserLocaleOverride(std::nullopt);
    ::setenv("LC_ALL", "C.UTF-8", 1);  // NOLINT(concurrency-mt-unsafe): as above
}

TEST(QtTranslations, JapanesePromptsSayCancelInJapanese) {
    const platform::CScopedLocaleOverride japanese(platform::kLocaleJapanese);
    ASSERT_TRUE(ui::InstallToolkitTranslations())
        << "Qt's Japanese translations (qt6-translations-l10n) are not installed";
    QString okText;
    QString cancelText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        okText = box->button(QMessageBox::Ok)->text();
        cancelText = box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Cancel)->click();
    });
    ui::CQtPrompt prompt;
    EXPECT_EQ(prompt.AskOkCancel("リアルタイム Ambrisa を無効にします。よろしいですか？"),
              ui::PromptAnswer::Cancel);
    EXPECT_EQ(cancelText.toStdString(), "キャンセル");
    EXPECT_EQ(okText.toStdString(), "OK");
}

}  // namespace
