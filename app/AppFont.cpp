// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppFont.h"

#include <QApplication>
#include <QFontInfo>

namespace app {

namespace {

// Swaps the application font for its proportional sibling when the interface is Japanese and the
// default font resolves to a listed fixed-pitch family. Both names of a pair are resolved through
// Qt before they are compared, so localised family names still match.
struct S_FONT_SIBLINGS {
    const char* fixedPitch;
    const char* proportional;
};

constexpr S_FONT_SIBLINGS kJapaneseFonts[] = {
    {"IPAGothic", "IPAPGothic"},
    {"TakaoGothic", "TakaoPGothic"},
    {"VL Gothic", "VL PGothic"},
};

// The family a name resolves to on this system (family names may come back localised).
QString ResolvedFamily(const QString& name) {
    return QFontInfo(QFont(name)).family();
}

}  // namespace

void PrepareApplicationFont(platform::UiLanguage language) {
    if (language != platform::UiLanguage::Japanese) {
        return;
    }
    QFont font = QApplication::font();
    const QString current = QFontInfo(font).family();
    for (const S_FONT_SIBLINGS& siblings : kJapaneseFonts) {
        const QString proportional = QString::fromLatin1(siblings.proportional);
        const QString proportionalFamily = ResolvedFamily(proportional);
        // Qt substitutes another family for a name that is not installed, so a missing sibling can
        // resolve to the current family; the second test then leaves the font alone.
        if (current == ResolvedFamily(QString::fromLatin1(siblings.fixedPitch)) &&
            proportionalFamily != current) {
            font.setFamily(proportional);
            QApplication::setFont(font);
            return;
        }
    }
}

}  // namespace app
