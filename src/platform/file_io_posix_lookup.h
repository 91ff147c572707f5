// Finding a file by its path the way a program run by root for others must: one component at a
// time from a folder held open, following a symbolic link only where no one but root, or the owner
// of what it points to, could have put it there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// A name in a folder held open: what the folder's name now leads to no longer matters.
struct FileInFolder {
    FileDescriptor folder;
    std::string name;
};

// The system's description of an errno value.
std::string system_error_text(int error);

// Looks up the folder that holds the file `path` names, and the file's name in it. A symbolic link
// on the way, the file's own name included, is followed only where its folder may be written by
// no one but its owner, and that owner is root or the owner of what the link leads to: a link that
// another user could have planted or swapped in is refused, as sudoedit does. A name that does not
// exist (yet) is found all the same: whether it does is for the caller to see. On failure, why.
std::optional<std::string> find_file(const std::filesystem::path& path, FileInFolder& found);

// Whether two statuses are of one file.
bool same_file(const struct stat& a, const struct stat& b);

// Opens the regular file `place` names, never a link, with `flags` (O_RDONLY or O_WRONLY), and gives
// its status. A FIFO or a device given for a file is refused unopened.
std::optional<std::string> open_regular(const FileInFolder& place, int flags, FileDescriptor& fd, struct stat& status);
