// Replacing a file in one step: what stands at the path when the write comes decides the outcome,
// and no temporary file is ever left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_io.h"

namespace fs = std::filesystem;

namespace {

class ReplaceFile : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("replace_file_test_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}), expected_entries_)
            << "something beside the destination was left in " << folder_;
        fs::remove_all(folder_);
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path folder_;
    long expected_entries_ = 1;
};

TEST_F(ReplaceFile, ReplacesTheContentsAndKeepsThePermissions) {
    const fs::path file = folder_ / "uaa.yml";
    std::ofstream(file) << "old: text\n";
    ::chmod(file.c_str(), 0640);
    EXPECT_FALSE(replace_file_contents(file, "new: text\n"));
    EXPECT_EQ(contents(file), "new: text\n");
    struct stat status {};
    ::stat(file.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(ReplaceFile, ADirectoryWhereTheFileWasIsLeftAlone) {
    const fs::path file = folder_ / "uaa.yml";
    fs::create_directory(file);
    const auto failure = replace_file_contents(file, "new: text\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "Is a directory");
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(ReplaceFile, AFileThatTookTheDestinationsPlaceIsReplacedWhole) {
    const fs::path file = folder_ / "uaa.yml";
    std::ofstream(file) << "what another program wrote meanwhile\n";
    EXPECT_FALSE(replace_file_contents(file, "new: text\n"));
    EXPECT_EQ(contents(file), "new: text\n");
}

TEST_F(ReplaceFile, AMissingFileIsCreated) {
    const fs::path file = folder_ / "uaa.yml";
    EXPECT_FALSE(replace_file_contents(file, "new: text\n"));
    EXPECT_EQ(contents(file), "new: text\n");
}

TEST_F(ReplaceFile, AMissingFolderIsAFailure) {
    const auto failure = replace_file_contents(folder_ / "no-such-folder" / "uaa.yml", "new: text\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "No such file or directory");
    expected_entries_ = 0;
}

}  // namespace
