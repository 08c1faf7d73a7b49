// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tool tips with a maximum width. Qt's tips have no such setting, so long texts are broken into
// lines no wider than the maximum (at the tip font's word and character break points) and shown
// as plain text; texts that fit stay on one line.
#include <QFont>
#include <QString>

namespace ui {

// text broken with '\n' so that no line is wider than maxWidth pixels in font; a maxWidth of
// zero or below leaves the text as it is. A single word wider than the maximum is broken
// inside the word.
QString WrapToolTipText(const QString& text, const QFont& font, int maxWidth);

}  // namespace ui
