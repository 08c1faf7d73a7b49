// SPDX-License-Identifier: GPL-3.0-or-later
// Options of the windowed program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "app/HalvernDriveUtilityApp.h"

namespace {

// Two table-driven tests: the first gives argument lists to the parser alone, the second runs them
// through InitInstance with string streams in place of the console. Each row is independent of the
// others, so a new option or message needs only a new row. The lists hold the arguments without
// the program's name.
TEST(AppOptionsTest, ParsesTheThreeOptionsAndRefusesEverythingElse) {
    struct S_CASE {
        std::vector<std::string> args;
        bool emulate;
        // nullopt means that no profile was named, which is different from a profile with a name:
        // "--emulate" alone against "--emulate=drives.json".
        std::optional<std::string> profile;
        bool help;
        bool version;
        bool error;
    };
    const std::vector<S_CASE> cases = {
        {{}, false, std::nullopt, false, false, false},
        {{"--emulate"}, true, std::nullopt, false, false, false},
        {{"--emulate=drives.json"}, true, "drives.json", false, false, false},
        {{"--help"}, false, std::nullopt, true, false, false},
        {{"--version"}, false, std::nullopt, false, true, false},
        {{"--emulate="}, true, "", false, false, true},
        {{"--drive", "D"}, false, std::nullopt, false, false, true},
        {{"-platform", "xcb"}, false, std::nullopt, false, false, true},
        {{"settings"}, false, std::nullopt, false, false, true},
    };
    for (const S_CASE& test : cases) {
        const S_APP_PARSE_RESULT result = ParseAppArguments(test.args);
        // Rows are told apart in failure messages by their first argument.
        const std::string where = test.args.empty() ? "(none)" : test.args[0];
        EXPECT_EQ(!result.error.empty(), test.error) << where;
        // After an error the options are not compared, so the other columns of such a row have no
        // effect.
        if (test.error) {
            continue;
        }
        EXPECT_EQ(result.options.emulate, test.emulate) << where;
        EXPECT_EQ(result.options.emulateProfile, test.profile) << where;
        EXPECT_EQ(result.options.help, test.help) << where;
        EXPECT_EQ(result.options.version, test.version) << where;
    }
}

TEST(AppOptionsTest, HelpVersionAndErrorsNeedNoWindow) {
    struct S_CASE {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<S_CASE> cases = {
        {{"--help"}, kAppExitOk, "Usage: HalvernBDDriveUtility_VKD-M07 [--emulate[=PROFILE]]", ""},
        {{"--version"}, kAppExitOk, "HalvernBDDriveUtility_VKD-M07 " HALVERN_VERSION "\n", ""},
        {{"--bogus"}, kAppExitUsage, "", "HalvernBDDriveUtility_VKD-M07: unknown option '--bogus'"},
        {{"--emulate=/nonexistent/profile.json"},
         kAppExitUsage,
         "",
         "HalvernBDDriveUtility_VKD-M07: /nonexistent/profile.json: cannot read the file"},
        // A device that never ends: refused at once, not read into memory.
        {{"--emulate=/dev/zero"},
         kAppExitUsage,
         "",
         "HalvernBDDriveUtility_VKD-M07: /dev/zero: is not a regular file\n"},
    };
    for (const S_CASE& test : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // A new application for each row keeps state from one start out of the next.
        CHalvernDriveUtilityApp application;
        EXPECT_EQ(application.InitInstance(test.args, out, err), test.status) << test.args[0];
        // The expected text is compared as a prefix of the output. For "--help" only the start of
        // the usage line is fixed, so the option descriptions after it can change without touching
        // this table.
        EXPECT_EQ(out.str().substr(0, test.out.size()), test.out) << test.args[0];
        EXPECT_EQ(err.str().substr(0, test.err.size()), test.err) << test.args[0];
    }
}

}  // namespace
