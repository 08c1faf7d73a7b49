// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtText.h"

namespace ui {

// Passes the length along, since a string_view need not end in a null character.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace ui
