// Reading and replacing files on Linux and other POSIX systems.
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io_posix_attributes.h"
#include "platform/file_io_posix_journal.h"
#include "platform/file_io_posix_lookup.h"
#include "platform/file_io_posix_temporary.h"

namespace fs = std::filesystem;

namespace {

const std::string changed_since_loaded = "the file has changed since it was loaded";

// What a load saw of a file, kept until the file is saved: the folder it was found in, held open,
// and what tells the file from another one, and its text from a later one.
struct LoadedFile {
    FileInFolder place;
    struct stat status {};
    std::size_t digest = 0;
};

// The files this run has read, by the path they were read by.
std::map<std::string, LoadedFile>& loaded_files() {
    static std::map<std::string, LoadedFile> files;
    return files;
}

bool same_text_time(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::size_t digest(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The whole text of the open file, whose status before reading is `before`. A file whose size the
// system tells (one of /proc's it does not) must give that many bytes and keep its size and time
// while it is read: a file cut short or written meanwhile is not taken for what it held.
std::optional<std::string> read_whole(int fd, const struct stat& before, std::string& bytes) {
    bytes.clear();
    if (before.st_size > 0) bytes.reserve(static_cast<std::size_t>(before.st_size));
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error_text(errno);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0) return system_error_text(errno);
    if ((before.st_size != 0 || after.st_size != 0) &&
        (bytes.size() != static_cast<std::size_t>(before.st_size) || !same_text_time(before, after))) {
        return "the file could not be read whole: it changed while it was read";
    }
    return std::nullopt;
}

// Takes the file's lock: each run saving it holds it alone from its last look at the file to the
// end of its write, so that two runs at once write one after the other and the second finds the
// file changed; a load shares it, so that it never reads a write in place half done. Another run
// holds it for a moment; a lock held for long is another program's.
std::optional<std::string> lock_file(int fd, int kind) {
    long waited_ms = 0;
    long pause_ms = 10;
    while (::flock(fd, kind | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks leaves the save unserialised, as it leaves every other program.
        if (errno == ENOLCK || errno == EOPNOTSUPP) return std::nullopt;
        if (errno != EWOULDBLOCK) return system_error_text(errno);
        if (waited_ms >= 2000) return "the file is locked by another program";
        const timespec pause{0, pause_ms * 1000000};
        ::nanosleep(&pause, nullptr);
        waited_ms += pause_ms;
        pause_ms = std::min(pause_ms * 2, 500L);
    }
    return std::nullopt;
}

// The file `place` names, whose status is `status` and whole text `old_text`, written over in place.
std::optional<std::string> replace_in_place(const FileInFolder& place, const struct stat& status,
                                            const std::string& old_text, const std::string& bytes) {
    FileDescriptor fd;
    struct stat opened {};
    if (auto failure = open_regular(place, O_WRONLY, fd, opened)) return failure;
    if (!same_file(opened, status)) return changed_since_loaded;
    return write_in_place_with_journal(place, fd.get(), status, old_text, bytes);
}

bool takes_no_new_file(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The file `place` names, open as `old_fd`, replaced by a new file with its owner, permissions and
// extended attributes, renamed over it. Where none of these can be had, the file is written in place.
std::optional<std::string> replace_by_rename(const FileInFolder& place, int old_fd, const struct stat& status,
                                             const std::string& old_text, const std::string& bytes) {
    remove_stale_temporaries(place.folder.get(), place.name, status.st_uid);
    Temporary temporary(place.folder.get());
    if (const int error = temporary.create(); error != 0) {
        if (takes_no_new_file(error)) return replace_in_place(place, status, old_text, bytes);
        return system_error_text(error);
    }
    if (!write_all(temporary.fd(), bytes)) return system_error_text(errno);
    // The owner first: a change of owner may clear the set-user-ID and set-group-ID bits and a
    // file's capabilities, which the mode and the extended attributes then give back. A file system
    // that gives root no right to give files away (NFS mapping root to nobody) has the file written
    // in place, which keeps its owner.
    if (::fchown(temporary.fd(), status.st_uid, status.st_gid) != 0) {
        if (errno == EPERM || errno == EINVAL) return replace_in_place(place, status, old_text, bytes);
        return system_error_text(errno);
    }
    if (::fchmod(temporary.fd(), status.st_mode & 07777) != 0) return system_error_text(errno);
    // Before the rename: a new file that cannot have them never takes the old one's place.
    if (auto failure = pass_on_extended_attributes(old_fd, temporary.fd())) return failure;
    // The text and what the file keeps reach the disk before the new file takes the old one's place.
    if (::fsync(temporary.fd()) != 0) return system_error_text(errno);
    if (const int error = temporary.name(); error != 0) return system_error_text(error);
    // The last look: the name still leads to the file loaded. A name swapped after it is replaced,
    // not followed: rename never follows a link.
    struct stat now {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, status)) {
        return changed_since_loaded;
    }
    if (::renameat(place.folder.get(), temporary.name_in_folder().c_str(), place.folder.get(), place.name.c_str()) !=
        0) {
        return system_error_text(errno);
    }
    temporary.keep();
    // The rename itself reaches the disk with the folder.
    ::fsync(place.folder.get());
    return std::nullopt;
}

// A file where there was none: made whole, then given its name, which fails where a file has
// taken the name meanwhile.
std::optional<std::string> create_file(const FileInFolder& place, const std::string& bytes) {
    remove_stale_temporaries(place.folder.get(), place.name, ::geteuid());
    Temporary temporary(place.folder.get());
    if (const int error = temporary.create(); error != 0) return system_error_text(error);
    if (!write_all(temporary.fd(), bytes)) return system_error_text(errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(temporary.fd(), 0666 & ~mask) != 0) return system_error_text(errno);
    if (::fsync(temporary.fd()) != 0) return system_error_text(errno);
    if (const int error = temporary.link_as(place.name); error != 0) return system_error_text(error);
    ::fsync(place.folder.get());
    return std::nullopt;
}

// A write past the process's file size limit fails with EFBIG, which is reported, rather than end
// the run with SIGXFSZ and no word.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &before_);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &before_, nullptr); }

private:
    struct sigaction before_ {};
};

}  // namespace

std::string display_path(const fs::path& path) { return path.string(); }

std::optional<std::string> read_file_bytes(const fs::path& path, std::string& bytes, const SizeCheck& refuse_size) {
    FileInFolder place;
    if (auto failure = find_file(path, place)) return failure;
    FileDescriptor fd;
    struct stat status {};
    if (auto failure = open_regular(place, O_RDONLY, fd, status)) return failure;
    if (auto failure = lock_file(fd.get(), LOCK_SH)) return failure;
    // A save stopped while it wrote a file of this folder in place left its journal: its write is
    // finished first, under the lock that a save holds alone.
    if (has_journals(place.folder.get())) {
        if (auto failure = lock_file(fd.get(), LOCK_EX)) return failure;
        if (auto failure = finish_stopped_writes(place, status)) return failure;
    }
    // Under the lock, the file as it is now: a run that wrote it meanwhile has finished.
    if (::fstat(fd.get(), &status) != 0) return system_error_text(errno);
    if (refuse_size) {
        if (auto refused = refuse_size(static_cast<std::uint64_t>(status.st_size))) return refused;
    }
    if (auto failure = read_whole(fd.get(), status, bytes)) return failure;
    loaded_files().insert_or_assign(path.native(), LoadedFile{std::move(place), status, digest(bytes)});
    return std::nullopt;
}

std::optional<std::string> replace_file_contents(const fs::path& path, const std::string& bytes) {
    const FileSizeSignalIgnored file_size_signal_ignored;
    // The file loaded by this path, in the folder it was found in; or, for a path not loaded, what
    // the path leads to now. The load is for this save only: once saved, the file is another.
    std::optional<LoadedFile> loaded;
    FileInFolder found;
    if (const auto record = loaded_files().find(path.native()); record != loaded_files().end()) {
        loaded = std::move(record->second);
        loaded_files().erase(record);
    } else if (auto failure = find_file(path, found)) {
        return failure;
    }
    const FileInFolder& place = loaded ? loaded->place : found;
    struct stat status {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only a file that is not there is missing: any other failure to look says nothing of it.
        if (errno != ENOENT) return system_error_text(errno);
        if (loaded) return changed_since_loaded;
        return create_file(place, bytes);
    }
    // A number of a file removed meanwhile may be given to what took its place: a link, say.
    if (loaded && (!same_file(status, loaded->status) || !S_ISREG(status.st_mode))) return changed_since_loaded;
    FileDescriptor old_fd;
    if (auto failure = open_regular(place, O_RDONLY, old_fd, status)) return failure;
    if (auto failure = lock_file(old_fd.get(), LOCK_EX)) return failure;
    // Under the lock, the file as it is now: a run that saved it meanwhile has finished.
    std::string old_text;
    if (::fstat(old_fd.get(), &status) != 0) return system_error_text(errno);
    if (auto failure = read_whole(old_fd.get(), status, old_text)) return failure;
    struct stat named {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(named, status)) {
        return changed_since_loaded;
    }
    if (loaded && (!same_text_time(loaded->status, status) || digest(old_text) != loaded->digest)) {
        return changed_since_loaded;
    }
    // A read-only file is not replaced, whatever rights the process has.
    if ((status.st_mode & 0222) == 0) return system_error_text(EACCES);
    // A file with more than one name (hard links) is one inode: a new file renamed over one name
    // would leave the others with the old text. It is written in place, which keeps the inode and
    // with it everything the file has.
    if (status.st_nlink > 1) return replace_in_place(place, status, old_text, bytes);
    return replace_by_rename(place, old_fd.get(), status, old_text, bytes);
}
