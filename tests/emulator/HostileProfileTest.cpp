// SPDX-License-Identifier: GPL-3.0-or-later
// The profile loader against hostile files: things that are not regular files, messages that
// would echo control bytes, and ATIP times that a scanf would have taken.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "EmulatorTestSupport.h"
#include "emulator/EmulatorProfile.h"

namespace {

using namespace emu_test;

// Feeds the profile loader input it has to refuse and checks both the refusal and the wording of
// the message. LoadProfile gets paths on disk, while ParseProfile gets the text itself, with a
// name to put in front of messages and a base folder. A refused load tests false and carries its
// reason in error; a good one carries the profile.
TEST(HostileProfileTest, OnlyRegularFilesOfASensibleSizeAreRead) {
    CTempFolder folder;
    const std::filesystem::path fifo = folder.Path() / "pipe.json";
    // Nothing opens the other end of this pipe, so a plain open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path huge = folder.Path() / "huge.json";
    {
        std::ofstream file(huge, std::ios::binary);
        // 5 MiB of filler is above the 4096 KiB (4 MiB) limit, and the JSON around it is well
        // formed, so the size is what gets it refused.
        file << "{\"drives\": [], \"comment\": \"" << std::string(std::size_t{5} * 1024 * 1024, 'x')
             << "\"}";
    }
    struct S_CASE {
        std::filesystem::path path;
        std::string reason;
    };
    const S_CASE cases[] = {
        {"/dev/zero", "/dev/zero: is not a regular file"},  // never ends
        {fifo, fifo.string() + ": is not a regular file"},  // would block for ever
        {huge, huge.string() + ": is larger than a profile can be (4096 KiB)"},
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(item.path.string());
        const emu::S_PROFILE_LOAD loaded = emu::LoadProfile(item.path);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loaded.error, item.reason);
    }
}

TEST(HostileProfileTest, MessagesShowControlBytesEscaped) {
    struct S_CASE {
        std::string text;
        std::string error;
    };
    // The first and third texts are valid JSON whose escapes decode to control bytes inside a key,
    // so the unknown-key message has to escape them again. The other two fail in the JSON parser.
    const S_CASE cases[] = {
        {"{\"drives\": [], \"a\\u001b[31m\\nb\": 1}", "p.json: a\\x1B[31m\\x0Ab: unknown key"},
        {"{\"drives\": [], \"a\x1b[31m\nb\": 1}", "p.json: not valid JSON: "},  // raw bytes
        {"{\"drives\": [], \"\\u001b]0;title\\u0007\": 1}",
         "p.json: \\x1B]0;title\\x07: unknown key"},
        {"{\"drives\": [\xff]}", "p.json: not valid JSON: "},
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(item.error);
        const emu::S_PROFILE_LOAD loaded = emu::ParseProfile(item.text, "p.json", "/tmp");
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error.substr(0, item.error.size()), item.error);
        for (const char c : loaded.error) {
            // The casts matter where char is signed: there 0xFF would be -1 and compare below
            // 0x20.
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                << static_cast<int>(static_cast<unsigned char>(c));
            EXPECT_NE(static_cast<unsigned char>(c), 0xFF);
        }
    }
    // A file name is shown the same way.
    const emu::S_PROFILE_LOAD missing = emu::LoadProfile("/nonexistent/\x1b[2Jx.json");
    EXPECT_EQ(missing.error.rfind("/nonexistent/\\x1B[2Jx.json: cannot read the file", 0), 0u)
        << missing.error;
}

TEST(HostileProfileTest, AtipTimesTakeExactlyTwoDigitsPerField) {
    const auto load = [](const std::string& time) {
        return emu::ParseProfile(
            R"({"drives": [{"letter": "D", "disc": {"type": "CD-R", "atip": {"leadIn": ")" + time +
                R"("}}}]})",
            "p.json", "/tmp");
    };
    for (const char* bad : {"-1:-0:00", "+1:00:00", " 1:00:00", "1 :00:00", "00:+5:00", "00:00:-1",
                            "0x:00:00", "00:00:7a", "00-00-00", "00:00:000"}) {
        SCOPED_TRACE(bad);
        const emu::S_PROFILE_LOAD loaded = load(bad);
        EXPECT_FALSE(loaded);
        EXPECT_NE(loaded.error.find("drives[0].disc.atip.leadIn: must be a time"),
                  std::string::npos)
            << loaded.error;
    }
    const emu::S_PROFILE_LOAD good = load("97:59:74");
    ASSERT_TRUE(good) << good.error;
    // A CD second has 75 frames, so 59 and 74 are the last values these two fields can take.
    EXPECT_EQ(good.profile->drives[0].disc->atipLeadIn, (emu::S_MSF{97, 59, 74}));
    EXPECT_FALSE(load("97:60:00"));  // seconds and frames keep their limits
    EXPECT_FALSE(load("97:59:75"));
}

}  // namespace
