#include "platform/file_io_posix_journal.h"

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file_io_posix_in_place.h"
#include "platform/file_io_posix_temporary.h"
#include "platform/save_journal.h"

namespace {

// The whole text of the open file `fd`, from its start. False with errno on failure.
bool read_from_start(int fd, std::string& text) {
    text.clear();
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Makes the journal, whole and flushed, under its name. 0 or errno.
int make_journal(Temporary& journal, int folder, const struct stat& status, const std::string& bytes) {
    if (const int error = journal.create(); error != 0) return error;
    if (!write_all(journal.fd(), journal_text(status, bytes))) return errno;
    if (::fsync(journal.fd()) != 0) return errno;
    if (const int error = journal.name_as_own(journal_prefix); error != 0) return error;
    if (::fsync(folder) != 0) return errno;
    return 0;
}

bool takes_no_new_file(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::vector<std::string> journal_names(int folder) {
    std::vector<std::string> names;
    const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return names;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (is_journal_name(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

// Whether a file of the folder, under any name, is the file of that device and number.
bool folder_holds(int folder, std::uint64_t device, std::uint64_t inode) {
    const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return true;  // what cannot be looked at is not taken to be gone
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return true;
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_dev == device && status.st_ino == inode) {
            holds = true;
            break;
        }
    }
    ::closedir(listing);
    return holds;
}

// The text of the journal `name`, open and locked as `fd`, where it is the process's own and no run
// holds it. Nothing where it is another's, or held.
std::optional<std::string> read_own_journal(int folder, const std::string& name, FileDescriptor& fd) {
    fd = FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.is_open() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        status.st_uid != ::geteuid() || (status.st_mode & 077) != 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    std::string text;
    if (!read_from_start(fd.get(), text)) return std::nullopt;
    return text;
}

// Finishes the write the entry tells of, over the file `place` names, whose status is `status`.
std::optional<std::string> finish_write(const FileInFolder& place, const struct stat& status,
                                        const JournalEntry& entry) {
    FileDescriptor file;
    struct stat opened {};
    if (auto failure = open_regular(place, O_RDWR, file, opened)) return failure;
    if (!same_file(opened, status)) return "the file changed while it was opened";
    std::string text;
    if (!read_from_start(file.get(), text)) return system_error_text(errno);
    if (!is_stopped_write(entry, text)) return std::nullopt;
    if (const int error = write_whole(file.get(), entry.text); error != 0) {
        return "a save stopped before its end could not be finished: " + system_error_text(error);
    }
    return std::nullopt;
}

// Removes the journal `name`, open as `fd`, while the name still leads to it.
void remove_journal(int folder, const std::string& name, int fd) {
    struct stat named {};
    struct stat held {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
        same_file(named, held)) {
        ::unlinkat(folder, name.c_str(), 0);
        ::fsync(folder);
    }
}

}  // namespace

std::string journal_text(const struct stat& status, const std::string& bytes) {
    return journal_text(JournalEntry{status.st_dev, status.st_ino, static_cast<std::uint64_t>(status.st_size), bytes});
}

std::optional<std::string> write_in_place_with_journal(const FileInFolder& place, int fd, const struct stat& status,
                                                       const std::string& old_text, const std::string& bytes) {
    Temporary journal(place.folder.get());
    if (const int error = make_journal(journal, place.folder.get(), status, bytes);
        error != 0 && !takes_no_new_file(error)) {
        return system_error_text(error);
    }
    bool torn = false;
    auto failure = write_in_place(fd, old_text, bytes, torn);
    if (torn) journal.keep();
    return failure;
}

bool has_journals(int folder) { return !journal_names(folder).empty(); }

std::optional<std::string> finish_stopped_writes(const FileInFolder& place, const struct stat& status) {
    const int folder = place.folder.get();
    for (const std::string& name : journal_names(folder)) {
        FileDescriptor fd;
        const std::optional<std::string> text = read_own_journal(folder, name, fd);
        if (!text) continue;
        const std::optional<JournalEntry> entry = parse_journal(*text);
        if (entry && entry->volume == status.st_dev && entry->file == status.st_ino) {
            if (auto failure = finish_write(place, status, *entry)) return failure;
        } else if (entry && folder_holds(folder, entry->volume, entry->file)) {
            continue;
        }
        remove_journal(folder, name, fd.get());
    }
    return std::nullopt;
}
