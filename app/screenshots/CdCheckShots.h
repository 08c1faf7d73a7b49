// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD check pictures of the screenshot program: the progress dialog while a Full check on
// drive D passes 60 %, and the " CD Check " page after that check finished.
#include <QString>

class QWidget;

namespace shots {

// Saves a picture of a widget as PREFIX-NAME.png in the output folder.
class IPictureSaver {
public:
    virtual ~IPictureSaver() = default;
    virtual bool Save(QWidget& widget, const QString& name) = 0;
};

// Runs one Full check on the built-in drive D (on a manual program clock, so the emulated
// drive's timing costs no real time) and saves "d-cdcheck-progress" and "d-cdcheck-result".
// False when the check did not reach both pictures.
bool ShootCdCheck(IPictureSaver& saver);

}  // namespace shots
