// SPDX-License-Identifier: GPL-3.0-or-later
// English string table of the main program.
#include "resources/strings/StringTable.h"

namespace resources::detail {
namespace {

// clang-format off
constexpr S_STRING_ENTRY kEnglishStrings[] = {
    {101, "Version Information HalvernDriveUtility(&A)..."},
    {103, " "},
    {122, "\r\n  Track %02d \t: "},
    {123, "Checking was finished."},
    {124, "Track No. %d / %d"},
    {125, "OK"},
    {126, "Cancel"},
    {127, "D"},
    {128, "Checking was canceled."},
    {134, "Switches the \"Ambrisa\" On/Off."},
    {135, "At the read error after several retrys,  the error status is returned."},
    {136, "At the read error after several retrys,  the interpolate data is returned."},
    {137, "Disable the Real Time Ambrisa. OK?"},
    {139, "No disc is found."},
    {144, "C"},
    {145, " Reset all of the settings to the factory default. OK?"},
    {146, " Reset all of the settings to the factory default. "},
    {155, "Insert audio CD."},
    {156, "Reading disc information..."},
    {157, "(Remaining time %02d:%02d ...)"},
    {158, "Checking was canceled."},
    {159, "This disc is not available."},
    {161, "Bad condition. The disc might not be played back in some CD players.\r\n"
          "Ambrisa function can be helped to recover the ORIGINAL SOUND condition by duplicating the disc.\r\n"
          "Master mode:Some part might be incorporated during the disc duplication.\r\n"
          "Perfect mode:No incorporation and duplicate a disc with the complete ORIGINAL SOUND condition.\r\n"
          "Or Real Time Ambrisa function enable to play back the ORIGINAL SOUND without duplication.\r\n"},
    {163, "Low condition. The disc remains the condition that can be played in most CD players, though, its data may be incorporated.\r\n"
          "Ambrisa function can be helped to recover the ORIGINAL SOUND condition by duplicating the disc.\r\n"
          "Master mode:Some part might be incorporated during the disc duplication.\r\n"
          "Perfect mode:No incorporation and duplicate a disc with the complete ORIGINAL SOUND condition.\r\n"
          "Or Real Time Ambrisa function enable to play back the ORIGINAL SOUND without duplication.\r\n"},
    {164, "Normal condition. Some part is unable to read smoothly, though, the disc remains the condition that can be played the ORIGNAL SOUND in most CD players.\r\n"},
    {165, "Starts checking audio CD."},
    {166, "Perfect"},
    {167, "Better"},
    {168, "Good"},
    {169, "Not Good"},
    {170, "Bad"},
    {171, "Fatal"},
    {172, "Good condition.\r\n"},
    {173, "B"},
    {174, "A"},
    {175, "Checks entire disc."},
    {176, "Disc Type"},
    {177, "Number of session/border"},
    {178, "Number of track"},
    {179, "Disc Status"},
    {180, "CD-ROM"},
    {181, "CD-R"},
    {182, "CD-RW"},
    {183, "DVD-ROM Single"},
    {184, "DVD-ROM Dual"},
    {185, "DVD-RW"},
    {186, "DVD-R Single"},
    {187, "DVD-R 3.95GB Single"},
    {188, "DVD+RW"},
    {189, "DVD+R Single"},
    {190, "DVD-R Dual"},
    {191, "DVD+R Dual"},
    {192, "DVD-RAM"},
    {193, "BD-ROM Single"},
    {194, "BD-ROM Dual"},
    {195, "BD-RE Single"},
    {196, "BD-RE Triple"},
    {197, "BD-RE Dual"},
    {198, "BD-R Single"},
    {199, "BD-R Dual"},
    {200, "BD-R Triple"},
    {201, "BD-R Quadruple"},
    {202, "Unknown Disc"},
    {203, "Error Indicator"},
    {204, "Does not support Real Time Ambrisa."},
    {205, "This function is in order to reduce the peak power during the drive operations."},
    {206, "This function selects appropriate mode when watching movie and playing CD audio."},
    {207, "The drive turns off the LED when watching movie titles or playing audio CD."},
    {208, "The max write speed using supported disc will be BD-R (SL):16x, BD-R (SL):14x."},
    {209, "Write speed will be adjusted to ensure the write quality."},
    {210, "Write speed will be adjusted to prioritize the record surface quality."},
    {213, "Enable the Advanced Quiet Drive Feature. OK?"},
    {214, "Read Only"},
    {215, "Blank Disc"},
    {217, "Finalized Disc"},
    {218, "Writable Media"},
    {219, "Cannot Write"},
    {220, "Indicator of the quality of audio data is shown."},
    {221, "This feature optimally control not to interrupt the sound while streaming."},
    {222, "The number of the transferred audio sectors are shown."},
    {223, "The time code of the last transferred audio sector is shown."},
    {224, "The number of the sectors and Error Indicater will be cleared."},
    {225, "Checks disc quickly."},
    {227, "BD Write Setting"},
    {228, "DVD Write Setting"},
    {229, "Result : "},
    {230, "Level A"},
    {231, "Level B"},
    {232, "OFF"},
    {233, "Advanced Quiet Drive Feature"},
    {234, "High speed data read mode"},
    {235, "MID"},
    {236, "HELP"},
    {239, "The drive will write within a speed supported by the media manufacture."},
    {240, "The disc or temp, the drive limits the read/write speed."},
    {241, "Level C"},
    {242, "Level D"},
    {1003, "The drive will keep spinning in low speed to avoid operational and fan noise."},
    {1004, "Quietness priority mode(the drive adjusts disc speed by the situation)"},
    {1005, "Performance priority mode(The drive adjusts disc speed by the situation)"},
    {1012, " "},
    {2001, "family"},
    {2002, "CD check"},
    {2003, "yes"},
    {2004, "no"},
    {2101, "%d of %d"},
    {2102, "Disc picture"},
};
// clang-format on

static_assert(IsStrictlyAscending(kEnglishStrings), "string ids must ascend");

}  // namespace

// Gives code outside this source file its access to the array, which has internal linkage. The
// static_assert above guards the order that the binary search in LoadStringText needs: a new entry
// goes where its id belongs, and a duplicate id stops the build just as a misplaced one does. Gaps
// are fine, as between 128 and 134. An entry holding a single space, such as 103, still counts as
// found and differs from the empty view returned for 102. Equal texts may stand under different
// ids, as 128 and 158 do, so an entry is identified by its id alone.
std::span<const S_STRING_ENTRY> EnglishStringTable() {
    // The array converts to a span that takes its length from the array type, so an added or
    // removed entry needs no count changed elsewhere. Nothing is copied: the span and the views in
    // it point at constants that live for the whole run. Each view takes its length from a literal
    // up to the first null character, so a text cannot hold an embedded one. Adjacent literals are
    // joined into one text, as in 161 and 163, which is why their line breaks are written out as
    // \r\n.
    return kEnglishStrings;
}

}  // namespace resources::detail
