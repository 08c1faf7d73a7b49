#pragma once
// The " CD Check " page until the CD check arrives: template 140 with a logic that does
// nothing but clear the report when another drive is selected. The main window creates it in
// one place (MainPages.cpp: MakePageLogic and CreatePageWindow), where the real page goes.
#include "pages/common/PageLogic.h"

class CCdCheckPlaceholderPage final : public pages::CPageLogic {
public:
    using CPageLogic::CPageLogic;
    // Report text <- string 103 (a blank).
    void ClearInspectionReport();
};
