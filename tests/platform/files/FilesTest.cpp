// SPDX-License-Identifier: GPL-3.0-or-later
// Files a user names, as hostile surroundings give them: FIFOs, devices, folders and links are
// neither read nor replaced, and a failed write removes nothing but its own temporary file.
#include "platform/files/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("halvern-files-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    // The names in the test's folder.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Content(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path m_folder;
};

// A FIFO, a device node, a folder and a link: each is refused by name, left where it was, and
// no temporary file stays behind. Nothing blocks on the FIFO, although no one reads it.
TEST_F(FilesTest, OnlyANewOrARegularFileIsReplaced) {
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(PathOf("folder"));
    std::ofstream(PathOf("target")) << "kept";
    std::filesystem::create_symlink(PathOf("target"), PathOf("link"));
    // The zero device, made here; a test run without the right to make nodes checks the rest.
    const bool device = ::mknod(PathOf("device").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    const int mknodError = errno;
    struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"fifo", "it is a FIFO (named pipe); only a new file or a regular file is written"},
        {"folder", "it is a folder; only a new file or a regular file is written"},
        {"link", "it is a symbolic link; only a new file or a regular file is written"},
        {"device", "it is a device; only a new file or a regular file is written"},
    };
    const std::vector<std::string> before = Names();
    for (const auto& c : cases) {
        if (c.name == "device" && !device) {
            continue;
        }
        std::string error;
        EXPECT_FALSE(platform::ReplaceFile(PathOf(c.name), "new", 0644, error)) << c.name;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Content(PathOf("target")), "kept");
    if (!device) {
        GTEST_SKIP() << "cannot make a device node here (mknod: " << platform::ErrorText(mknodError)
                     << "); the other kinds were checked";
    }
}

TEST_F(FilesTest, ARegularFileIsReplacedWholeAndKeepsItsPermissions) {
    const std::string path = PathOf("picture.png");
    std::string error;
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(platform::ReplaceFile(path, "first", 0666, error)) << error;
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              static_cast<std::filesystem::perms>(0644));
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::ReplaceFile(path, "second", 0666, error)) << error;
    ::umask(mask);
    EXPECT_EQ(Content(path), "second");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              static_cast<std::filesystem::perms>(0640));
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

// A write that cannot be made (here: the temporary file's name would be too long) leaves the
// old file as it was, and nothing else behind.
TEST_F(FilesTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const std::string path = PathOf(std::string(250, 'p'));
    std::ofstream(path) << "old";
    std::string error;
    EXPECT_FALSE(platform::ReplaceFile(path, "new", 0644, error));
    EXPECT_NE(error.find("cannot create a temporary file in " + m_folder.string()),
              std::string::npos)
        << error;
    EXPECT_EQ(Content(path), "old");
    EXPECT_EQ(Names().size(), 1U);
    EXPECT_FALSE(platform::ReplaceFile(PathOf("missing/x.png"), "new", 0644, error));
    EXPECT_NE(error.find("(No such file or directory)"), std::string::npos) << error;
}

TEST_F(FilesTest, OnlyARegularFileIsOpenedForReading) {
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(PathOf("folder"));
    std::ofstream(PathOf("file")) << "text";
    std::string reason;
    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
             {"fifo", "is a FIFO (named pipe), not a regular file"},
             {"folder", "is a folder, not a regular file"},
             {"absent", "No such file or directory"}}) {
        EXPECT_EQ(platform::OpenRegularFile(PathOf(name), reason), -1) << name;
        EXPECT_EQ(reason, expected);
    }
    const int fd = platform::OpenRegularFile(PathOf("file"), reason);
    ASSERT_GE(fd, 0) << reason;
    char buffer[8];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 4);
    ::close(fd);
}

}  // namespace
