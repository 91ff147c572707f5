// Reading a file whole; replacing a file in one step: the file replaced is the one read, still as
// it was read, or, for a path not read, what stands there when the write comes; and no temporary
// file is ever left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/file_io.h"
#include "platform/file_io_posix_journal.h"

namespace fs = std::filesystem;

namespace {

TEST(ReadFileBytes, ReadsEveryByteWhetherOrNotTheSystemGivesTheSize) {
    const fs::path path = fs::temp_directory_path() / ("read_file_test_" + std::to_string(::getpid()));
    std::string large(300000, 'x');
    large[70000] = '\0';
    for (const std::string& text : {std::string(), std::string("a\0\r\nb", 5), large}) {
        std::ofstream(path, std::ios::binary) << text;
        std::string bytes = "left over";
        EXPECT_EQ(read_file_bytes(path, bytes), std::nullopt);
        EXPECT_EQ(bytes, text);
    }
    fs::remove(path);
    // A file of the proc file system, reached through the link /proc/self, has a size of 0 to stat,
    // and text all the same.
    std::string status;
    EXPECT_EQ(read_file_bytes("/proc/self/status", status), std::nullopt);
    EXPECT_TRUE(status.starts_with("Name:")) << status;
}

// A FIFO or a device given for a file is refused unopened: opening a FIFO would wait for a writer.
TEST(ReadFileBytes, OnlyARegularFileIsRead) {
    const fs::path fifo = fs::temp_directory_path() / ("read_file_fifo_" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes;
    EXPECT_EQ(read_file_bytes(fifo, bytes), "not a regular file");
    fs::remove(fifo);
    EXPECT_EQ(read_file_bytes("/dev/null", bytes), "not a regular file");
    EXPECT_EQ(read_file_bytes(fs::temp_directory_path(), bytes), "Is a directory");
}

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
    // The value of the file's extended attribute, or nothing where it has none.
    static std::optional<std::string> attribute(const fs::path& path, const char* name) {
        std::string value(4096, '\0');
        const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (size < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(size));
        return value;
    }
    // Sets the attribute, or skips the test where the file system under the temporary folder
    // takes none.
    static void set_attribute(const fs::path& path, const char* name, const std::string& value) {
        if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
            if (errno == ENOTSUP) GTEST_SKIP() << "no extended attributes on " << path;
            FAIL() << "setxattr " << name << ": " << std::strerror(errno);
        }
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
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

// A POSIX ACL as the kernel takes it in system.posix_acl_access (little-endian): the owner rw-,
// one named user r--, the owning group r--, the mask r--, others ---.
std::string acl_with_named_user(std::uint32_t user) {
    std::string value;
    auto put = [&](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>((number >> (8 * i)) & 0xff);
    };
    put(2, 4);  // version
    const struct {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{0x01, 6, ~0u}, {0x02, 4, user}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return value;
}

TEST_F(ReplaceFile, KeepsTheAclAndTheExtendedAttributes) {
    const fs::path file = folder_ / "uaa.yml";
    std::ofstream(file) << "old: text\n";
    ::chmod(file.c_str(), 0640);
    set_attribute(file, "user.note", std::string("kept\0with a NUL", 15));
    set_attribute(file, "system.posix_acl_access", acl_with_named_user(1));
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_FALSE(replace_file_contents(file, "new: text\n"));
    EXPECT_EQ(contents(file), "new: text\n");
    EXPECT_EQ(attribute(file, "user.note"), std::string("kept\0with a NUL", 15));
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl_with_named_user(1));
    struct stat status {};
    ::stat(file.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A new file inherits the folder's default ACL; the destination, made before it was set, had none.
TEST_F(ReplaceFile, TakesNoAclFromTheFolderThatTheFileDidNotHave) {
    const fs::path file = folder_ / "uaa.yml";
    std::ofstream(file) << "old: text\n";
    set_attribute(folder_, "system.posix_acl_default", acl_with_named_user(1));
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_FALSE(replace_file_contents(file, "new: text\n"));
    EXPECT_EQ(contents(file), "new: text\n");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), std::nullopt);
}

// One file under two names: the rename of a new file would give one name the new text and leave the
// other the old one.
TEST_F(ReplaceFile, AFileWithTwoNamesIsWrittenInPlace) {
    const fs::path file = folder_ / "uaa.yml";
    const fs::path other = folder_ / "other.yml";
    std::ofstream(file) << "old: text, longer than the new\n";
    fs::create_hard_link(file, other);
    struct stat before {};
    ::stat(file.c_str(), &before);
    EXPECT_FALSE(replace_file_contents(other, "new: text\n"));
    EXPECT_EQ(contents(file), "new: text\n");
    EXPECT_EQ(contents(other), "new: text\n");
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    expected_entries_ = 2;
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

// A file read, then saved: whatever took its place or changed its text meanwhile is left as it is.
TEST_F(ReplaceFile, AFileReadIsReplacedOnlyWhileItIsAsItWasRead) {
    const fs::path file = folder_ / "uaa.yml";
    const fs::path other = folder_ / "other.yml";
    const struct {
        const char* what;
        void (*meanwhile)(const fs::path& file, const fs::path& other);
        const char* file_after;  // nullptr: no file there
    } cases[] = {
        {"another file renamed over it",
         [](const fs::path& file, const fs::path& other) {
             write(other, "another: file\n");
             fs::rename(other, file);
         },
         "another: file\n"},
        {"its text changed in place, to one of the same length",
         [](const fs::path& file, const fs::path&) { write(file, "old: TEXT\n"); }, "old: TEXT\n"},
        {"a symbolic link put in its place",
         [](const fs::path& file, const fs::path& other) {
             write(other, "root: only\n");
             fs::remove(file);
             fs::create_symlink(other, file);
         },
         "root: only\n"},
        {"removed", [](const fs::path& file, const fs::path&) { fs::remove(file); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(other);
        fs::remove(file);
        write(file, "old: text\n");
        std::string bytes;
        ASSERT_EQ(read_file_bytes(file, bytes), std::nullopt);
        c.meanwhile(file, other);
        EXPECT_EQ(replace_file_contents(file, "new: text\n"), "the file has changed since it was loaded");
        if (c.file_after == nullptr) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(contents(file), c.file_after);
        }
    }
    // Read again, it is replaced.
    std::string bytes;
    write(file, "old: text\n");
    ASSERT_EQ(read_file_bytes(file, bytes), std::nullopt);
    EXPECT_EQ(replace_file_contents(file, "new: text\n"), std::nullopt);
    EXPECT_EQ(contents(file), "new: text\n");
    expected_entries_ = fs::exists(other) ? 2 : 1;
}

// A symbolic link is followed where no one but root, or the owner of what it leads to, may have
// put it there; the file system's own, such as /proc/self, among them.
TEST_F(ReplaceFile, ASymbolicLinkIsFollowedOnlyFromAFolderNoOtherUserMayWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users takes root";
    const uid_t user = 4321;
    const fs::path shared = folder_ / "shared";
    const fs::path own = folder_ / "own";
    fs::create_directories(shared);
    fs::create_directories(own);
    ::chmod(shared.c_str(), 01777);
    ASSERT_EQ(::chown(own.c_str(), user, user), 0);
    write(folder_ / "root.yml", "root: only\n");
    write(folder_ / "users.yml", "user: file\n");
    ASSERT_EQ(::chown((folder_ / "users.yml").c_str(), user, user), 0);
    const struct {
        fs::path link;
        const char* target;
        std::optional<std::string> failure;
    } cases[] = {
        {shared / "link.yml", "../root.yml",
         "the symbolic link link.yml is not followed: others than root and the owner of what it leads to may write "
         "its folder"},
        {own / "to_root.yml", "../root.yml",
         "the symbolic link to_root.yml is not followed: others than root and the owner of what it leads to may "
         "write its folder"},
        {own / "to_users.yml", "../users.yml", std::nullopt},
        {folder_ / "link.yml", "users.yml", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.string());
        fs::create_symlink(c.target, c.link);
        std::string bytes;
        EXPECT_EQ(read_file_bytes(c.link, bytes), c.failure);
        EXPECT_EQ(replace_file_contents(c.link, "new: text\n"), c.failure);
        EXPECT_TRUE(fs::is_symlink(c.link));
    }
    EXPECT_EQ(contents(folder_ / "root.yml"), "root: only\n");
    EXPECT_EQ(contents(folder_ / "users.yml"), "new: text\n");
    expected_entries_ = 5;
}

// What a run killed before its rename left: removed by the next save, unless a run still holds it.
TEST_F(ReplaceFile, NewFilesThatNoRunHoldsAreRemoved) {
    const fs::path file = folder_ / "uaa.yml";
    write(file, "old: text\n");
    write(folder_ / ".uaa-restore.left01", "new: text\n");
    write(folder_ / ".uaa-restore.held01", "new: text\n");
    write(folder_ / ".uaa-restore.other-name", "not ours\n");
    const int held = ::open((folder_ / ".uaa-restore.held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(replace_file_contents(file, "new: text\n"), std::nullopt);
    ::close(held);
    EXPECT_EQ(contents(file), "new: text\n");
    EXPECT_FALSE(fs::exists(folder_ / ".uaa-restore.left01"));
    EXPECT_TRUE(fs::exists(folder_ / ".uaa-restore.held01"));
    EXPECT_TRUE(fs::exists(folder_ / ".uaa-restore.other-name"));
    expected_entries_ = 3;
}

// A save stopped while it wrote a file in place leaves its journal beside it. The next load finishes
// that write where the journal is the process's own, whole, no run holds it and it is for the file
// loaded, and the file holds what the write may have left; one that is not whole, or is for no file
// of the folder, or whose file was written since, goes; the rest are left alone.
TEST_F(ReplaceFile, ALoadFinishesTheWriteThatAStoppedSaveLeftAJournalOf) {
    const fs::path file = folder_ / "uaa.yml";
    const fs::path other = folder_ / "other.yml";
    const fs::path gone = folder_ / "gone.yml";
    const fs::path journal = folder_ / ".uaa-restore.journal.abc123";
    const std::string old_text = "old: text, the longer of the two\n";
    const std::string new_text = "new: text\n";
    // What the save had written when it stopped: the new text over the start of the old one.
    const std::string torn = new_text + old_text.substr(new_text.size());
    const std::string written_since = new_text + "edited: since\n";
    enum class For { file, other, gone };
    const struct {
        const char* what;
        const std::string& file_text;  // what the file holds at the load
        std::size_t cut;  // bytes missing from the journal's end
        For journal_for;
        mode_t mode;
        bool held;
        bool finished;  // the load finishes the write: the file holds the new text
        bool journal_stays;
    } cases[] = {
        {"the file's own journal", torn, 0, For::file, 0600, false, true, false},
        {"a journal cut short", torn, 1, For::file, 0600, false, false, false},
        {"a journal others may read: not the process's", torn, 0, For::file, 0644, false, false, true},
        {"a journal that a run holds", torn, 0, For::file, 0600, true, false, true},
        {"the journal of another file of the folder", torn, 0, For::other, 0600, false, false, true},
        {"the journal of a file no longer there", torn, 0, For::gone, 0600, false, false, false},
        {"a journal whose file was written since", written_since, 0, For::file, 0600, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(journal);
        write(file, old_text);
        write(other, "other: file\n");
        write(gone, "gone: file\n");
        const fs::path& journal_for = c.journal_for == For::file ? file : c.journal_for == For::other ? other : gone;
        struct stat status {};
        ASSERT_EQ(::stat(journal_for.c_str(), &status), 0);
        const std::string text = journal_text(status, new_text);
        write(file, c.file_text);
        write(journal, text.substr(0, text.size() - c.cut));
        fs::remove(gone);
        ::chmod(journal.c_str(), c.mode);
        const int held = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (c.held) {
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        }
        std::string bytes;
        EXPECT_EQ(read_file_bytes(file, bytes), std::nullopt);
        ::close(held);
        EXPECT_EQ(bytes, c.finished ? new_text : c.file_text);
        EXPECT_EQ(contents(file), bytes);
        EXPECT_EQ(fs::exists(journal), c.journal_stays);
    }
    expected_entries_ = 2;
    fs::remove(journal);
}

// A file written in place keeps no journal once written.
TEST_F(ReplaceFile, AWriteInPlaceLeavesNoJournal) {
    const fs::path file = folder_ / "uaa.yml";
    const fs::path other = folder_ / "other.yml";
    for (const std::string& text : {std::string("new: a longer text than the old one\n"), std::string("n: 1\n")}) {
        SCOPED_TRACE(text);
        write(file, "old: text, of some length\n");
        fs::remove(other);
        fs::create_hard_link(file, other);
        std::string bytes;
        ASSERT_EQ(read_file_bytes(file, bytes), std::nullopt);
        EXPECT_EQ(replace_file_contents(file, text), std::nullopt);
        EXPECT_EQ(contents(other), text);
    }
    expected_entries_ = 2;
}

}  // namespace
