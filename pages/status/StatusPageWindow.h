// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window of the " Status " page: template 139 with the CErrorIndicator at 1022, the page's
// timer and tool tips, and the indicator repainted on every tick.
#include "pages/common/PageFactory.h"

// Registers the "CErrorIndicator" class, then creates the page (hidden) as a child of parent.
// The logic is reached with window->LogicAs<CDialogStatusM07R>(). prompt must outlive the page.
pages::CPageWindow* CreateStatusPage(QWidget* parent, ui::IPrompt& prompt, CSelectedDrive& drive);
