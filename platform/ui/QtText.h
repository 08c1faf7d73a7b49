// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 texts of the tables and templates to and from Qt strings.
#include <string>
#include <string_view>

#include <QString>

namespace ui {

QString ToQString(std::string_view text);
std::string ToStdString(const QString& text);

}  // namespace ui
