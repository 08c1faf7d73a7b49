// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ToolTips.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace ui {

// Measures the whole text first and, if it is too wide, has QTextLayout break each paragraph
// separately, then joins the pieces with '\n'.
QString WrapToolTipText(const QString& text, const QFont& font, int maxWidth) {
    if (maxWidth <= 0 || QFontMetricsF(font).horizontalAdvance(text) <= maxWidth) {
        return text;
    }
    QStringList lines;
    // Each paragraph of the text is laid out on its own.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width fixes where this line ends, and so where the next createLine starts.
            line.setLineWidth(maxWidth);
        }
        layout.endLayout();
        // A paragraph without layout lines still counts as one empty line.
        if (layout.lineCount() == 0) {
            lines.append(QString());
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Trimming drops the blanks at a break, and a paragraph's indentation too.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace ui
