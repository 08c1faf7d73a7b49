// SPDX-License-Identifier: GPL-3.0-or-later
// The settings pages' windows: real widgets reach the page logic and the drive.
#include "pages/settings/SettingsPageWindows.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "SettingsPageFixture.h"
#include "pages/common/PageWindow.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/settings/UtilityDialogTn4.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringTable.h"

namespace {

using namespace settings_test;

// Runs the settings pages as real Qt widgets, to show that clicks, show, hide and move events get
// through to the page logic and on to the emulated drive. Each test creates its pages as children
// of one visible host widget, which owns them, so the tests hold plain pointers. Pages are checked
// through their widgets and through the command log of the base fixture. One scripted prompt
// serves all pages of a test, so its questions add up across clicks. Setup opens the drive before
// the host exists, and teardown goes the other way round.
class SettingsWindowsTest : public CSettingsPageFixture {
protected:
    void SetUp() override {
        CSettingsPageFixture::SetUp();
        // The host is shown because a child widget becomes visible, and gets its show event, only
        // under a visible parent.
        m_pHost = std::make_unique<QWidget>();
        m_pHost->resize(500, 600);
        m_pHost->show();
    }
    void TearDown() override {
        // Deletes the host and with it every child page while the drive they were built on is
        // still selected; the base teardown then closes the drive and removes the backend.
        m_pHost.reset();
        CSettingsPageFixture::TearDown();
    }

    // A failed assertion here leaves only this helper, so the calling test carries on after it.
    template <class T>
    static void ClickWidget(T* widget) {
        ASSERT_NE(widget, nullptr);
        // Clicks near the left edge at half height, where the indicator is. The centre of a wide
        // check box or radio button can lie beyond its label, where Qt ignores the click.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
    }

    std::unique_ptr<QWidget> m_pHost;
    // Pages keep using this prompt, yet as the later member it is destroyed before m_pHost. That
    // is harmless only because TearDown has already deleted the pages.
    ui::CScriptedPrompt m_prompt;
};

// Each factory must return a window with the right logic class, parented to the host and not yet
// shown.
TEST_F(SettingsWindowsTest, FactoriesMakeHiddenPagesWithTheirLogic) {
    pages::CPageWindow* writing =
        CreateWritingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    pages::CPageWindow* reading =
        CreateReadingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    pages::CPageWindow* utility = CreateUtilityPage(m_pHost.get(), m_prompt, SelectedDrive());
    ASSERT_TRUE(writing && reading && utility);
    EXPECT_NE(writing->LogicAs<CDialogSettingM07R>(), nullptr);
    EXPECT_NE(reading->LogicAs<CDialogSetting2M07R>(), nullptr);
    EXPECT_NE(utility->LogicAs<CUtilityDialogTn4>(), nullptr);
    for (pages::CPageWindow* page : {writing, reading, utility}) {
        EXPECT_TRUE(page->isHidden());
        EXPECT_EQ(page->parentWidget(), m_pHost.get());
    }
    EXPECT_EQ(writing->GetTemplateId(), 101);
    EXPECT_EQ(reading->GetTemplateId(), 138);
    EXPECT_EQ(utility->GetTemplateId(), 136);
    // The pages show the drive from the start.
    EXPECT_EQ(reading->Controls().GetText(IDC_SETTING2_AMBRISA_GROUP), "Ambrisa3+");
    EXPECT_TRUE(writing->QtControls().GetControl<QCheckBox>(IDC_SETTING1_SMOOTH_TRAY)->isChecked());
    // The log has not been cleared since setup, so this covers selecting the drive and creating
    // all three pages: none of it writes.
    EXPECT_TRUE(Writes().empty());
}

// The rule every page factory follows: a window that cannot be built is deleted, not returned.
TEST_F(SettingsWindowsTest, AFailedCreationYieldsNoPage) {
    bool logicMade = false;
    // Records whether the logic was ever built, which tells a failure at the template from one
    // further on.
    auto factory = [&logicMade, this](ui::IDialogControls& controls, pages::IPageHost& host) {
        logicMade = true;
        return std::make_unique<CUtilityDialogTn4>(controls, m_prompt, SelectedDrive(), host);
    };
    EXPECT_EQ(pages::CreatePageOrNothing(new pages::CPageWindow(999, factory), m_pHost.get()),
              nullptr);  // no template 999
    // The template is looked up first; when it is missing the factory is never called.
    EXPECT_FALSE(logicMade);
    // The rejected window must not linger as a child of the host either.
    EXPECT_TRUE(m_pHost->findChildren<pages::CPageWindow*>().isEmpty());

    // The same factory with an existing template succeeds, so the failure above came from the
    // template number alone.
    pages::CPageWindow* built =
        pages::CreatePageOrNothing(new pages::CPageWindow(IDD_UTILITY, factory), m_pHost.get());
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(logicMade);
    EXPECT_EQ(built->parentWidget(), m_pHost.get());
    EXPECT_TRUE(built->isHidden());
}

TEST_F(SettingsWindowsTest, ToolTipsReachTheWidgets) {
    pages::CPageWindow* reading =
        CreateReadingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    pages::CPageWindow* writing =
        CreateWritingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    pages::CPageWindow* utility = CreateUtilityPage(m_pHost.get(), m_prompt, SelectedDrive());
    // Tool tips may be wrapped with line breaks; turning them into spaces makes the comparison
    // independent of where the text wraps. The text is taken by value because replace() edits it
    // in place.
    auto plain = [](QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    for (int id : {1003, 1004, 1005, 1007, 1008, 1009, 1010}) {
        EXPECT_FALSE(reading->QtControls().GetWidget(id)->toolTip().isEmpty()) << id;
    }
    EXPECT_EQ(plain(reading->QtControls().GetWidget(IDC_SETTING2_AMBRISA_ON)->toolTip()),
              QStringLiteral("Switches the \"Ambrisa\" On/Off."));
    for (int id : {1059, 1060, 1067, 1053, 1056, 1057, 1083}) {
        EXPECT_FALSE(writing->QtControls().GetWidget(id)->toolTip().isEmpty()) << id;
    }
    // These controls of the writing page must stay without a tip.
    for (int id : {1062, 1081, 1055}) {
        EXPECT_TRUE(writing->QtControls().GetWidget(id)->toolTip().isEmpty()) << id;
    }
    EXPECT_FALSE(
        utility->QtControls().GetWidget(IDC_UTILITY_RESTORE_DEFAULTS)->toolTip().isEmpty());
}

TEST_F(SettingsWindowsTest, AClickOnAWidgetWritesToTheDrive) {
    pages::CPageWindow* writing =
        CreateWritingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    pages::CPageWindow* reading =
        CreateReadingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    writing->show();
    // Cleared after show(), so that the log holds just what the click causes.
    ClearLog();
    ClickWidget(writing->QtControls().GetControl<QCheckBox>(IDC_SETTING1_LED_OFF));
    // One tick sends three pages, each after its own zero block, so the list has six entries, in
    // the order 0A, 0C, 0B.
    EXPECT_EQ(Writes(), Concat({Page("0A 00 00 00"), Page("0C 00 01 00"), Page("0B 00 01 00")}));
    EXPECT_EQ(Setting(wire::kSettingLedOff), 1);
    EXPECT_TRUE(writing->QtControls().GetControl<QCheckBox>(IDC_SETTING1_LED_OFF)->isChecked());

    writing->hide();
    reading->show();
    ClearLog();
    ClickWidget(reading->QtControls().GetControl<QRadioButton>(IDC_SETTING2_PERFECT_MODE));
    ASSERT_FALSE(Writes().empty());
    // Checks the last write alone: page 0x01 for Perfect Mode, which follows the reading mode
    // writes.
    EXPECT_EQ(Writes().back(), "01 80 01 FE 01 00 00");
    EXPECT_TRUE(
        reading->QtControls().GetControl<QRadioButton>(IDC_SETTING2_PERFECT_MODE)->isChecked());
    EXPECT_FALSE(
        reading->QtControls().GetControl<QRadioButton>(IDC_SETTING2_MASTER_MODE)->isChecked());
}

// Changes the drive behind the pages twice, in opposite directions, so that each new tick state
// can only come from a fresh read.
TEST_F(SettingsWindowsTest, ShowingHidingAndMovingReReadTheDrive) {
    pages::CPageWindow* writing =
        CreateWritingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    pages::CPageWindow* reading =
        CreateReadingSettingsPage(m_pHost.get(), m_prompt, SelectedDrive());
    auto* led = writing->QtControls().GetControl<QCheckBox>(IDC_SETTING1_LED_OFF);
    auto* realTime = reading->QtControls().GetControl<QCheckBox>(IDC_SETTING2_REAL_TIME);
    ASSERT_FALSE(led->isChecked());

    SetSettings({{wire::kSettingLedOff, 1}, {wire::kSettingRealTimeAmbrisa, 1}});
    writing->show();
    reading->show();
    EXPECT_TRUE(led->isChecked());
    EXPECT_TRUE(realTime->isChecked());

    SetSettings({{wire::kSettingLedOff, 0}, {wire::kSettingRealTimeAmbrisa, 0}});
    // Hiding refreshes the writing page while moving refreshes the reading page, so one change of
    // the drive tests both events.
    writing->hide();
    reading->MoveWindow(QRect(3, 4, 300, 400));
    EXPECT_FALSE(led->isChecked());
    EXPECT_FALSE(realTime->isChecked());
    // Covers the whole test, as the log was never cleared: creating, showing, hiding and moving
    // the pages only read.
    EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingsWindowsTest, UtilityButtonAsksThenResets) {
    pages::CPageWindow* utility = CreateUtilityPage(m_pHost.get(), m_prompt, SelectedDrive());
    utility->show();
    auto* button = utility->QtControls().GetControl<QPushButton>(IDC_UTILITY_RESTORE_DEFAULTS);
    // Removes what creating and showing the page sent, so the checks below count from the first
    // click.
    ClearLog();
    m_prompt.QueueAnswer(ui::PromptAnswer::Cancel);
    ClickWidget(button);
    // Cancel must send no command at all, not even a read.
    EXPECT_TRUE(Sent().empty());
    m_prompt.QueueAnswer(ui::PromptAnswer::Ok);
    ClickWidget(button);
    // Counts every command, reads included. Cancel left the log empty, so all 16 belong to the
    // confirmed reset.
    EXPECT_EQ(Sent().size(), 16u);
    // Both clicks asked through the shared prompt, so index 1 is the question of the second click.
    ASSERT_EQ(m_prompt.Questions().size(), 2u);
    EXPECT_EQ(m_prompt.Questions()[1].text, resources::LoadStringText(145));
}

}  // namespace
