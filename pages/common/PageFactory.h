// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the page factories take and return, declared without the Qt headers: each creates its
// page (hidden) as a child of parent and returns it, or nullptr when it cannot be built (see
// CreatePageOrNothing). prompt and drive (the drive the page works on) must outlive the page.
class QWidget;
class CSelectedDrive;

namespace ui {
class IPrompt;
}

namespace pages {

class CPageWindow;

using PageWindowFactory = CPageWindow* (*)(QWidget* parent, ui::IPrompt& prompt,
                                           CSelectedDrive& drive);

}  // namespace pages
