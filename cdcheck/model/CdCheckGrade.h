// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grading vocabulary of a CD check report: per defect level its name, its track letter,
// its report colour, its dot colour on the picture and its condition text. Texts are string
// table ids; a level other than 1, 2 or 3 reads the row of level A.
#include <cstdint>

// One row of the vocabulary.
struct S_LEVEL_GRADE {
    int level;
    std::uint32_t nameId;        // "Level A" ...
    std::uint32_t letterId;      // "A" ...
    std::uint32_t reportColour;  // 0x00RRGGBB
    std::uint32_t dotColour;     // 0xAARRGGBB; 0 for level A, which is not drawn
    std::uint32_t conditionId;   // condition text
};

const S_LEVEL_GRADE& GetLevelGrade(int level);

inline std::uint32_t LevelNameId(int level) {
    return GetLevelGrade(level).nameId;
}
inline std::uint32_t LevelLetterId(int level) {
    return GetLevelGrade(level).letterId;
}
inline std::uint32_t LevelReportColour(int level) {
    return GetLevelGrade(level).reportColour;
}
inline std::uint32_t LevelDotColour(int level) {
    return GetLevelGrade(level).dotColour;
}
inline std::uint32_t LevelConditionId(int level) {
    return GetLevelGrade(level).conditionId;
}
