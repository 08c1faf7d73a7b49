// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows of the three settings pages: each builds its template and makes its page logic
// with the window as its host. Every call returns the page created (hidden) as a
// child of parent, or nullptr when it cannot be built. prompt must outlive the page.
#include "pages/common/PageFactory.h"

// " Setting1 " (template 101): window->LogicAs<CDialogSettingM07R>().
pages::CPageWindow* CreateWritingSettingsPage(QWidget* parent, ui::IPrompt& prompt,
                                              CSelectedDrive& drive);
// " Setting2 " (template 138): window->LogicAs<CDialogSetting2M07R>().
pages::CPageWindow* CreateReadingSettingsPage(QWidget* parent, ui::IPrompt& prompt,
                                              CSelectedDrive& drive);
// " Utility " (template 136): window->LogicAs<CUtilityDialogTn4>().
pages::CPageWindow* CreateUtilityPage(QWidget* parent, ui::IPrompt& prompt, CSelectedDrive& drive);
